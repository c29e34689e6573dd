/*
 * Reads hexadecimal digits into one number and splits its low 24 bits into three colour channels.
 */
#include "HexColor.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Platform {

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

Color colorFromHexString(std::string_view text) {
    std::uint64_t value = 0;
    for (std::size_t at = 1; at < text.size(); ++at) {
        const int digit = hexDigit(text[at]);
        if (digit < 0)
            break;
        // Capping after each digit keeps the 64-bit product from overflowing however long the text
        // is.
        value = std::min<std::uint64_t>(value * 16 + digit, std::numeric_limits<std::uint32_t>::max());
    }
    // "#FF8000" gives 1, 128/255 and 0. Short forms are not expanded: "#FFF" is 0x000FFF, so red
    // is 0.
    return {double((value >> 16) & 255) / 255, double((value >> 8) & 255) / 255,
            double(value & 255) / 255, 1};
}

} // namespace Platform
