#pragma once

#include <optional>
#include <string_view>

namespace Platform {

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    Size size() const { return {width, height}; }
    bool operator==(const Rect&) const = default;
};

struct Color {
    double red = 1;
    double green = 1;
    double blue = 1;
    double alpha = 1;
    bool operator==(const Color&) const = default;

    // "#RRGGBB": the six digits after "#" read as one hexadecimal number; nullopt otherwise.
    static std::optional<Color> fromHexText(std::string_view text);
};

} // namespace Platform
