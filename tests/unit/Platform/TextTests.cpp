/*
 * Checks the repair of UTF-8, lower-casing and the encoding of a query value, with non-ASCII text
 * written as byte escapes so that the exact bytes are compared.
 */
#include "Platform/Text.hpp"
#include "Platform/URL.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(TextTest, ValidUTF8ReplacesEachBadByteAndKeepsTheRest) {
    // The replacement character U+FFFD in UTF-8. One is expected per bad byte, not per broken
    // sequence, so the two bytes "\xE2\x82" before "z" turn into two of them.
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string text;
        std::string valid;
    };
    // NULs are added as single characters to a std::string, since a plain literal converted to a
    // string would end at the first one.
    const Case cases[] = {
        {"empty", "", ""},
        {"well-formed text stays", "a\xC3\xA9\xF0\x9F\x98\x80", "a\xC3\xA9\xF0\x9F\x98\x80"},
        {"NUL stays", "a"s + '\0' + "b", "a"s + '\0' + "b"},
        {"NUL after a bad byte", "\xFF"s + '\0' + "b", fffd + '\0' + "b"},
        {"stray continuation", "a\x80z", "a" + fffd + "z"},
        {"truncated sequence", "a\xE2\x82z", "a" + fffd + fffd + "z"},
        {"truncated at the end", "a\xF0\x9F", "a" + fffd + fffd},
        {"overlong form", "\xC0\xAF", fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::validUTF8(c.text), c.valid) << c.name;
}

TEST(TextTest, LowercasesFullyAndBadTextByteByByte) {
    const struct {
        std::string_view text;
        std::string lowered;
    } cases[] = {
        {"DisallowOverScroll", "disallowoverscroll"},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},
        {"AB\xFF", "ab\xFF"},
        {"", ""},
        // An empty view that points nowhere, as trimming an empty text may leave.
        {std::string_view(), ""},
    };
    for (const auto& [text, lowered] : cases)
        EXPECT_EQ(Platform::lowercased(text), lowered) << text;
}

TEST(TextTest, AQueryValueSurvivesTheRoundTripThroughAURL) {
    const std::string message = "Failed: 100% sure? a&b=c+d #1 'x' /path \xC3\xA9";
    const std::string encoded = Platform::percentEncodedForQueryValue(message);
    // "%", "&", "=", "+" and "#" are encoded because they would otherwise start an escape, split
    // the value, read as a space or begin a fragment. "?", "/", ":" and the apostrophe may stand
    // in a query and stay.
    EXPECT_EQ(encoded, "Failed:%20100%25%20sure?%20a%26b%3Dc%2Bd%20%231%20'x'%20/path%20%C3%A9");
    const auto url = Platform::URL::parse("file:///www/error.html")->resolve("?error=" + encoded);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->query(), "error=" + encoded);
    EXPECT_EQ(url->fragment(), std::nullopt);
}

} // namespace
