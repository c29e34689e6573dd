/*
 * Checks how response bodies become text and how parameters become a form body.
 * ResponseText::decode gets raw bytes with an optional charset, charsetOf finds that charset in a
 * content type, and formURLEncoded writes a JSON object as key=value pairs. Expected texts are
 * spelled as UTF-8 bytes, so the encoding of this source does not matter.
 */
#include "FormURLEncoding.hpp"
#include "ResponseText.hpp"

#include <gtest/gtest.h>

namespace {

Platform::Bytes bytes(std::string_view text) {
    return Platform::Bytes(text.begin(), text.end());
}

TEST(ResponseTextTest, DecodesByTheNamedCharsetOrTheFirstCandidateThatFits) {
    struct Case {
        std::string body;
        std::optional<std::string> charset;
        std::optional<std::string> text;
    };
    // A named charset that is known but does not fit gives no text instead of trying the
    // candidates, as 0xE9 under us-ascii shows. UTF-16 follows its byte order mark and is read as
    // big-endian without one. Those bodies contain NULs, so they need an explicit length.
    const std::vector<Case> cases{
        {"caf\xc3\xa9", std::nullopt, "caf\xc3\xa9"},
        {"caf\xc3\xa9", "utf-8", "caf\xc3\xa9"},
        {"caf\xe9", "ISO-8859-1", "caf\xc3\xa9"},
        {"caf\xe9", "latin1", "caf\xc3\xa9"},
        // Not UTF-8: Windows-1252 reads 0x80 as the euro sign.
        {"\x80", std::nullopt, "\xe2\x82\xac"},
        // 0x81 is no Windows-1252 character: ISO-8859-1 takes it.
        {"\x81", std::nullopt, "\xc2\x81"},
        {"\xb1", "iso-8859-2", "\xc4\x85"},
        {"abc", "us-ascii", "abc"},
        {"\xe9", "us-ascii", std::nullopt},
        {std::string("\xff\xfeh\0i\0", 6), "utf-16", "hi"},
        {std::string("\xfe\xff\0h\0i", 6), "utf-16", "hi"},
        {std::string("\0h\0i", 4), "UTF-16", "hi"},
        // Known to the system but none of the six: no text.
        {"abc", "koi8-r", std::nullopt},
        // Unknown to the system: the candidates in order.
        {"caf\xe9", "x-no-such-charset", "caf\xc3\xa9"},
        {"", "utf-8", ""},
        {"", "ISO-8859-1", ""},
        {"", "utf-16", ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResponseText::decode(bytes(c.body), c.charset), c.text)
            << c.body << " as " << c.charset.value_or("(none)");
}

TEST(ResponseTextTest, FindsTheCharsetParameter) {
    EXPECT_EQ(ResponseText::charsetOf("text/html; charset=ISO-8859-1"), "ISO-8859-1");
    // The parameter's name matches in any case, and the quotes are not part of the value.
    EXPECT_EQ(ResponseText::charsetOf("text/html;Charset=\"utf-8\"; x=y"), "utf-8");
    EXPECT_EQ(ResponseText::charsetOf("text/html"), std::nullopt);
    // An empty value counts as no charset.
    EXPECT_EQ(ResponseText::charsetOf("text/html; charset="), std::nullopt);
}

TEST(FormURLEncodingTest, WritesNestedValuesInKeyOrderWithTheReservedCharactersEscaped) {
    using Platform::JsonValue;
    EXPECT_EQ(formURLEncoded(JsonValue{{"b", JsonValue::array({"x", "y"})}, {"a", 1}}),
              "a=1&b%5B%5D=x&b%5B%5D=y");
    // A null writes its key without "=", and true is written as 1.
    EXPECT_EQ(formURLEncoded(JsonValue{{"o", {{"z", true}, {"k", nullptr}}}}),
              "o%5Bk%5D&o%5Bz%5D=1");
    // "/" and "?" stay as they are, while other characters are escaped byte by byte in UTF-8.
    EXPECT_EQ(formURLEncoded(JsonValue{{"q", ":#[]@!$&'()*+,;= /?\xc3\xa9"}}),
              "q=%3A%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%20/?%C3%A9");
    EXPECT_EQ(formURLEncoded(JsonValue("not an object")), "");
    EXPECT_EQ(formURLEncoded(JsonValue{{"", nullptr}, {"d", "x"}}), "&d=x") << "an empty pair";
    EXPECT_EQ(formURLEncoded(JsonValue{{"a", JsonValue::array({nullptr, nullptr})}}),
              "a%5B%5D&a%5B%5D");
    using namespace std::string_literals;
    // The s suffix keeps the embedded NUL; a plain literal would end there.
    EXPECT_EQ(formURLEncoded(JsonValue{{"k\0x"s, "a\0b"s}}), "k%00x=a%00b") << "NUL ends nothing";
}

} // namespace
