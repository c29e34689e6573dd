#include "Platform/Base64.hpp"

#include <gtest/gtest.h>

namespace {

using Platform::Bytes;
namespace Base64 = Platform::Base64;

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

struct Vector {
    std::string_view bytes;
    std::string_view text;
};

// RFC 4648 section 10, which covers every padding length.
constexpr Vector kVectors[] = {{"", ""},
                               {"f", "Zg=="},
                               {"fo", "Zm8="},
                               {"foo", "Zm9v"},
                               {"foob", "Zm9vYg=="},
                               {"fooba", "Zm9vYmE="},
                               {"foobar", "Zm9vYmFy"}};

TEST(Base64Test, EncodesAndDecodesTheStandardVectors) {
    for (const auto& [bytes, text] : kVectors) {
        EXPECT_EQ(Base64::encode(bytesOf(bytes)), text);
        EXPECT_EQ(Base64::encodedLength(bytes.size()), text.size());
        EXPECT_EQ(Base64::decode(text), bytesOf(bytes)) << text;
    }
}

TEST(Base64Test, EveryByteValueRoundTripsThroughTheStandardAlphabet) {
    Bytes all(256 * 3 + 1);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::uint8_t>(i * 7);
    const std::string text = Base64::encode(all);
    EXPECT_EQ(
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
        std::string::npos);
    EXPECT_EQ(Base64::decode(text), all);
    EXPECT_EQ(Base64::encode(Bytes{0xFB, 0xFF}), "+/8=");
}

TEST(Base64Test, EncodeAppendKeepsWhatIsAlreadyThere) {
    std::string out = "data:";
    Base64::encodeAppend(out, bytesOf("foobar"));
    Base64::encodeAppend(out, bytesOf("f"));
    EXPECT_EQ(out, "data:Zm9vYmFyZg==");
}

TEST(Base64Test, RefusesAnythingButPaddedStandardBase64) {
    using namespace std::string_view_literals;
    const std::string_view refused[] = {
        "Zg",             // missing padding
        "Zg=",            // length not a multiple of 4
        "Z===",           // three padding characters
        "====",           // padding only
        "Z=9v",           // padding inside the text
        "Zg==Zm9v",       // padding before the end
        " Zm9",           // leading white space
        "Zm9 ",           // trailing white space
        "Zm9v\n",         // line break
        "Zm\tv",          // white space inside
        "Zm*v",           // a character outside the alphabet
        "Zm9-",           // URL-safe alphabet
        "Zm9_",           // URL-safe alphabet
        "Zm\xC3\xA9",     // non-ASCII
        "Zm\0v"sv,        // NUL inside
        "Zm9v\0\0\0\0"sv, // NULs after the text
    };
    for (const auto text : refused)
        EXPECT_EQ(Base64::decode(text), std::nullopt) << '"' << text << '"';
}

TEST(Base64Test, EmptyTextIsEmptyBytes) {
    const auto decoded = Base64::decode("");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(decoded->empty());
}

} // namespace
