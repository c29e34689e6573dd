#include "CallURL.hpp"

#include <gtest/gtest.h>

namespace {

struct CallCase {
    const char* number;
    std::optional<std::string> url;
};

TEST(CallURLTest, NumbersBecomeTelURLsOrAreRefused) {
    const CallCase cases[] = {
        {"+15550100", "tel:+15550100"},
        {"0800 555 0100", "tel:0800%20555%200100"},
        // Already a tel: URL: not prefixed twice.
        {"tel:+15550100", "tel:+15550100"},
        {"tel:0800 555", "tel:0800%20555"},
        // Only the exact prefix counts; anything else is the number.
        {"TEL:123", "tel:TEL:123"},
        // Separators and extensions a dialer reads stay as they are.
        {"(030) 1234-56", "tel:(030)%201234-56"},
        {"+1-555-0100;ext=22", "tel:+1-555-0100;ext=22"},
        // A '%' is the number's own character, not the start of an escape.
        {"100%20", "tel:100%2520"},
        // Non-ASCII text is encoded as UTF-8.
        {"\u0665\u0665", "tel:%D9%A5%D9%A5"},
        {"\"<1>\"", "tel:%22%3C1%3E%22"},
        // Characters that would end the number and start another part of the URL.
        {"5550100?body=x", std::nullopt},
        {"5550100#frag", std::nullopt},
        // Service codes too: the '#' is refused rather than guessed at.
        {"*31#", std::nullopt},
        {"//evil.example/5550100", std::nullopt},
        {"555\\0100", std::nullopt},
        // Nothing to dial.
        {"", std::nullopt},
        {"tel:", std::nullopt},
    };
    for (const auto& [number, url] : cases)
        EXPECT_EQ(callURLFor(number), url) << number;
}

} // namespace
