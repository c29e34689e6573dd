#include "Platform/OAuthPkce.hpp"

#include <gtest/gtest.h>
#include <set>

namespace {

using namespace Platform::OAuthPkce;

TEST(OAuthPkceTest, S256ChallengeIsTheURLSafeSHA256OfTheVerifier) {
    // Worked out with Python's hashlib and base64.
    EXPECT_EQ(s256Challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r7wW1gFWFOEjXk"),
              "bwWFMyPfdG9qreDhH2lmftFx_dFeLDalzcT1gb_j68g");
    EXPECT_EQ(s256Challenge(std::string(128, 'a')), "aDbPE7rEAOkQUHHNavRwhN-srU5eMCyUv-0k4BOvtz4");
}

TEST(OAuthPkceTest, Base64URLWithoutPadding) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg"},
        {"fo", "Zm8"},
        {"foo", "Zm9v"},
        // Bytes whose standard form holds "+" and "/".
        {"\xfb\xff\xbf", "-_-_"},
        {std::string("\0\x10\x83", 3), "ABCD"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64URLEncode({reinterpret_cast<const unsigned char*>(bytes.data()),
                                   bytes.size()}),
                  text);
        EXPECT_EQ(base64URLDecode(text), bytes) << text;
    }
    // The standard alphabet's own characters, padding and impossible lengths are refused.
    for (const char* refused : {"+/", "Zg==", "Zm9vY", "Zm9v!", "Z g"})
        EXPECT_EQ(base64URLDecode(refused), std::nullopt) << refused;
}

TEST(OAuthPkceTest, RandomTokensAreLongURLSafeAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const auto token = randomToken();
        // 43 characters: the shortest verifier the standard allows, from 256 random bits.
        ASSERT_EQ(token.size(), 43u);
        EXPECT_EQ(token.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << token;
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 64u);
}

} // namespace
