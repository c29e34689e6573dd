/*
 * Parses hexadecimal colour text into channels from 0 to 1 with full alpha.
 */
#include "Geometry.hpp"

#include <charconv>

namespace Platform {

std::optional<Color> Color::fromHexText(std::string_view text) {
    if (text.size() != 7 || text.front() != '#')
        return std::nullopt;
    unsigned value = 0;
    const auto digits = text.substr(1);
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // The end check catches "#12345G", where parsing stops early without an error.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    // For "#FF8000" this gives red 1, green 128/255 and blue 0.
    return Color{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
                 (value & 0xFF) / 255.0, 1.0};
}

} // namespace Platform
