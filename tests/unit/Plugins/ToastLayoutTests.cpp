/*
 * Checks the arithmetic behind a toast: reading colours, style options, durations and shifts from
 * loose values, wrapping title, message and image in a box, and placing that box in its host. Most
 * tests walk a table of inputs and expected results and stream the input into the failure message,
 * so a broken row names itself. Sizes are passed in as plain numbers, so only the text measurement
 * test depends on Pango and its fonts. That test therefore compares measurements with each other
 * or with the constraint, not with fixed font sizes.
 */
#include "LogCapture.hpp"
#include "Platform/HexColor.hpp"
#include "Platform/TextMeasurement.hpp"
#include "ToastLayout.hpp"

#include <gtest/gtest.h>

namespace {

using Platform::Color;

// The digits form one hexadecimal number whose low 24 bits give the channels. "#FFF" is thus red
// 0x00, green 0x0F and blue 0xFF, not white.
TEST(HexColorTest, ColoursReadFromTheDigitsAfterTheFirstCharacter) {
    const std::pair<const char*, Color> cases[] = {
        {"#FF0000", {1, 0, 0, 1}},
        {"#00ff00", {0, 1, 0, 1}},
        {"#0000FF", {0, 0, 1, 1}},
        {"#336699", {0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1}},
        {"#FFF", {0, 0x0f / 255.0, 1, 1}},                 // three digits are 0x000FFF
        {"#ff0000zz", {1, 0, 0, 1}},                       // stops at the first other character
        {"ff0000", {0x0f / 255.0, 0, 0, 1}},               // the first digit is skipped
        {"#", {0, 0, 0, 1}},                               // no digits: black
        {"", {0, 0, 0, 1}},
        {"red", {0, 0, 0xed / 255.0, 1}},                  // "ed" are hexadecimal digits
        {"#FFFFFFFFFF", {1, 1, 1, 1}},                     // overflow reads as 0xFFFFFFFF
    };
    for (const auto& [text, expected] : cases) {
        const Color color = Platform::colorFromHexString(text);
        // The channels are quotients by 255, so they are compared with a small tolerance. Alpha
        // does not come from the digits and must be exactly 1.
        EXPECT_NEAR(color.red, expected.red, 1e-9) << text;
        EXPECT_NEAR(color.green, expected.green, 1e-9) << text;
        EXPECT_NEAR(color.blue, expected.blue, 1e-9) << text;
        EXPECT_EQ(color.alpha, 1) << text;
    }
}

TEST(ToastStyleTest, StylingOverridesTheDefaults) {
    // Null styling is accepted and gives the full set of defaults.
    const ToastStyle defaults = ToastStyle::fromStyling(nullptr);
    EXPECT_DOUBLE_EQ(defaults.opacity, 0.8);
    EXPECT_EQ(defaults.cornerRadius, 20);
    EXPECT_EQ(defaults.backgroundColor, (Color{0, 0, 0, 1}));
    EXPECT_EQ(defaults.textColor, (Color{1, 1, 1, 1}));
    EXPECT_EQ(defaults.horizontalPadding, 16);
    EXPECT_EQ(defaults.verticalPadding, 12);
    EXPECT_EQ(defaults.textSize, 13);

    // Each option falls back by itself: the text "7" is no number, so the radius stays 20, and the
    // absent vertical padding stays 12, while the valid options beside them apply.
    const ToastStyle styled = ToastStyle::fromStyling({{"backgroundColor", "#FF0000"},
                                                       {"textColor", "#000000"},
                                                       {"textSize", 20},
                                                       {"opacity", 0.5},
                                                       {"cornerRadius", "7"}, // not a number
                                                       {"horizontalPadding", 4}});
    EXPECT_EQ(styled.backgroundColor, (Color{1, 0, 0, 1}));
    EXPECT_EQ(styled.textColor, (Color{0, 0, 0, 1}));
    EXPECT_EQ(styled.textSize, 20);
    EXPECT_EQ(styled.opacity, 0.5);
    EXPECT_EQ(styled.cornerRadius, 20);
    EXPECT_EQ(styled.horizontalPadding, 4);
    EXPECT_EQ(styled.verticalPadding, 12);
}

TEST(ToastLayoutTest, TheBoxWrapsItsPartsWithThePaddings) {
    struct Case {
        const char* name;
        ToastContent content;
        ToastLayout expected;
    };
    const ToastStyle style;
    // With paddings 16 and 12, a message of 100 by 30 gives 100 + 2 * 16 = 132 by 30 + 2 * 12 =
    // 54. Below a title 20 high the message starts at 12 + 20 + 12 = 44. An image is laid out at
    // 80 by 80 whatever its own size, here 1 by 1, and pushes the message to x = 16 + 80 + 16 =
    // 112. Empty content leaves just the paddings.
    const Case cases[] = {
        {"message only", {std::nullopt, Platform::Size{100, 30}, std::nullopt},
         {{132, 54}, {}, {16, 12, 100, 30}, {}}},
        {"title and message", {Platform::Size{60, 20}, Platform::Size{100, 30}, std::nullopt},
         {{132, 86}, {16, 12, 60, 20}, {16, 44, 100, 30}, {}}},
        {"image and a short message",
         {std::nullopt, Platform::Size{10, 15}, Platform::Size{1, 1}},
         {{138, 104}, {}, {112, 12, 10, 15}, {16, 12, 80, 80}}},
        {"nothing", {}, {{32, 24}, {}, {}, {}}},
    };
    for (const auto& [name, content, expected] : cases) {
        const ToastLayout layout = layoutToast(content, style);
        EXPECT_EQ(layout.wrapper, expected.wrapper) << name;
        EXPECT_EQ(layout.title, expected.title) << name;
        EXPECT_EQ(layout.message, expected.message) << name;
        EXPECT_EQ(layout.image, expected.image) << name;
    }
}

TEST(ToastLayoutTest, ToastsStandByPosition) {
    LogCapture log;
    const Platform::Size host{400, 800};
    struct Case {
        const char* position;
        double shift;
        ToastPoint expected;
    };
    // The expected point is the toast's centre. With a height of 50, "top" gives half the height
    // plus a margin of 32, so y = 57, and "bottom" gives 800 - 25 - 32 = 743. The shift is added
    // to y, so a negative one moves the toast up.
    const Case cases[] = {
        {"top", 0, {200, 25 + 32}},        {"Top", 10, {200, 25 + 10 + 32}},
        {"center", 0, {200, 400}},         {"CENTER", -40, {200, 360}},
        {"bottom", 0, {200, 800 - 25 - 32}}, {"bottom", -40, {200, 800 - 25 - 32 - 40}},
    };
    for (const auto& [position, shift, expected] : cases)
        EXPECT_EQ(centerPointForPosition(position, host, 50, shift), expected) << position;
    // This must be checked before the next call, because an unknown position falls back to the
    // bottom and logs a warning.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(centerPointForPosition("middle", host, 50, 0), (ToastPoint{200, 800 - 25 - 32}));
    EXPECT_TRUE(log.contains("Warning: Invalid position for toast."));
}

TEST(ToastLayoutTest, DurationsAndShiftsReadAsIntegers) {
    // Fractions are cut off, not rounded, so 1500.9 gives 1500. Values that cannot be read give 0,
    // and negative numbers pass through unchanged.
    const std::pair<Platform::JsonValue, long long> durations[] = {
        {"short", 2000}, {"SHORT", 2000}, {"Long", 4000}, {1500, 1500}, {"1500", 1500},
        {1500.9, 1500},  {"soon", 0},     {nullptr, 0},   {"-20", -20},
    };
    for (const auto& [value, expected] : durations)
        EXPECT_EQ(toastDurationMilliseconds(value), expected) << value.dump();
    EXPECT_EQ(integerReading(-40), -40);
    // Reading stops at the first character that does not belong to the number.
    EXPECT_EQ(integerReading("-40px"), -40);
    EXPECT_EQ(integerReading(Platform::JsonValue::object()), 0);
}

TEST(TextMeasurementTest, PangoMeasuresWithinTheConstraintRoundedUp) {
    const Platform::Size one = Platform::measureText("Hi", 13, false, {1000, 1000});
    EXPECT_GT(one.width, 0);
    EXPECT_GT(one.height, 0);
    EXPECT_EQ(one.width, std::ceil(one.width));
    const Platform::Size larger = Platform::measureText("Hi", 26, false, {1000, 1000});
    EXPECT_GT(larger.height, one.height);
    // The text has no spaces, so it can fit a width of 100 only by breaking inside the word.
    const std::string longText(400, 'w');
    const Platform::Size wrapped = Platform::measureText(longText, 13, false, {100, 1000});
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GT(wrapped.height, 3 * one.height);
    // The same text needs more height than 40, so the result is cut to the constraint's height.
    const Platform::Size cut = Platform::measureText(longText, 13, false, {100, 40});
    EXPECT_EQ(cut.height, 40);
    const Platform::Size bold = Platform::measureText("Hello world", 13, true, {1000, 1000});
    EXPECT_GE(bold.width, Platform::measureText("Hello world", 13, false, {1000, 1000}).width);
}

} // namespace
