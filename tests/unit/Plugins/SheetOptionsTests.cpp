/*
 * Checks how the options for a web sheet are read and how colour texts become colours.
 * SheetOptions::from returns either an error text or the finished options, so the tests look at
 * which of the two came back before they read it. The tint cases build on the hex parser, whose
 * treatment of odd input is pinned by the last test.
 */
#include "Platform/HexColor.hpp"
#include "SheetOptions.hpp"

#include <gtest/gtest.h>

namespace {

using Platform::Color;
using Platform::JsonValue;

TEST(SheetOptionsTest, OnlyHttpAndHttpsURLsAreShown) {
    const std::pair<JsonValue, std::string> refused[] = {
        {JsonValue::object(), "url can't be empty"},
        {nullptr, "url can't be empty"},
        {JsonValue::array({"https://example.org/"}), "url can't be empty"},
        {{{"url", ""}}, "url can't be empty"},
        {{{"url", 42}}, "url can't be empty"},
        {{{"url", "ftp://example.org/"}}, "url must start with http or https"},
        {{{"url", "javascript:alert(1)"}}, "url must start with http or https"},
        {{{"url", "file:///etc/passwd"}}, "url must start with http or https"},
        // Begins with "http" but is another scheme.
        {{{"url", "httpx://example.org/"}}, "url must start with http or https"},
        {{{"url", "http://"}}, "bad url"},
        {{{"url", "http://[oops/"}}, "bad url"},
        {{{"url", "http://example.org:99999/"}}, "bad url"},
    };
    for (const auto& [options, error] : refused) {
        const auto parsed = SheetOptions::from(options);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << options.dump();
        EXPECT_EQ(std::get<std::string>(parsed), error) << options.dump();
    }
    // The scheme is accepted in capitals too, and a numeric host with a port is fine.
    for (const char* url :
         {"https://example.org/a?b#c", "HTTPS://EXAMPLE.ORG/", "http://127.0.0.1:8080/"}) {
        const auto parsed = SheetOptions::from({{"url", url}, {"hidden", true}});
        ASSERT_TRUE(std::holds_alternative<SheetOptions>(parsed)) << url;
        EXPECT_TRUE(std::get<SheetOptions>(parsed).hidden) << url;
    }
}

TEST(SheetOptionsTest, TintNamesStandInForEachOther) {
    const Color red{1, 0, 0, 1};
    const Color blue{0, 0, 1, 1};
    struct Case {
        // Only the colour keys; the loop adds the url.
        JsonValue colours;
        std::optional<Color> controlTint;
        std::optional<Color> bar;
    };
    const Case cases[] = {
        {JsonValue::object(), std::nullopt, std::nullopt},
        {{{"tintColor", "#ff0000"}}, red, std::nullopt},
        {{{"controlTintColor", "#ff0000"}}, red, std::nullopt},
        {{{"tintColor", "#0000ff"}, {"controlTintColor", "#ff0000"}}, red, std::nullopt},
        // A bar colour with tintColor colours the bar only.
        {{{"tintColor", "#ff0000"}, {"barColor", "#0000ff"}}, std::nullopt, blue},
        {{{"controlTintColor", "#ff0000"}, {"barColor", "#0000ff"}}, red, blue},
        {{{"barColor", "#0000ff"}}, std::nullopt, blue},
        // Colours that are not texts are absent.
        {{{"tintColor", 255}, {"barColor", true}}, std::nullopt, std::nullopt},
    };
    // The row is copied because a url is added to it: without one, from would return an error text
    // and std::get would throw.
    for (auto [colours, controlTint, bar] : cases) {
        colours["url"] = "https://example.org/";
        const auto options = std::get<SheetOptions>(SheetOptions::from(colours));
        EXPECT_EQ(options.style.controlTintColor, controlTint) << colours.dump();
        EXPECT_EQ(options.style.barColor, bar) << colours.dump();
    }
}

TEST(SheetOptionsTest, HexColoursReadTheDigitsAfterTheFirstCharacter) {
    // The digits read form one number whose low three bytes are red, green and blue, with alpha
    // fixed at 1. "#12" is 0x000012, so only blue is set; 0xff00 puts 0xff in the middle byte and
    // gives green. No digits at all give black.
    const std::pair<const char*, Color> cases[] = {
        {"#336699", {0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1}},
        {"#FFffFF", {1, 1, 1, 1}},
        {"336699", {0x03 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1}}, // the first digit is skipped
        {"#12", {0, 0, 0x12 / 255.0, 1}},
        {"#ff00zz00", {0, 1, 0, 1}}, // the digits up to the first other character: 0xff00
        {"#nothex", {0, 0, 0, 1}},
        {"", {0, 0, 0, 1}},
        {"#ff0000ff", {0, 0, 1, 1}},     // eight digits: the low three bytes
        {"#123456789abc", {1, 1, 1, 1}}, // past 32 bits: 0xFFFFFFFF
    };
    for (const auto& [text, colour] : cases)
        EXPECT_EQ(Platform::colorFromHexString(text), colour) << text;
}

} // namespace
