#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/Json.hpp"

#include <optional>
#include <string_view>

// The toast's pure rules: its style, the layout of its box, where it stands and how long.

struct ToastStyle {
    double opacity = 0.8;
    double cornerRadius = 20;
    Platform::Color backgroundColor{0, 0, 0, 1};
    double horizontalPadding = 16;
    double verticalPadding = 12;
    double textSize = 13;
    Platform::Color textColor{1, 1, 1, 1};

    // The page's "styling" dictionary over the defaults; numbers are read as single-precision
    // floats, colours as a hash sign and six hexadecimal digits. Anything else is ignored.
    static ToastStyle fromStyling(const Platform::JsonValue& styling);
};

// The measured sizes of what the toast holds; absent parts take no room.
struct ToastContent {
    std::optional<Platform::Size> title;
    std::optional<Platform::Size> message;
    std::optional<Platform::Size> image; // drawn at 80 x 80
};

struct ToastLayout {
    Platform::Size wrapper;
    Platform::Rect title;
    Platform::Rect message;
    Platform::Rect image;
};

inline constexpr double kToastImageSize = 80;
// Room kept between a toast at the top or bottom and the host's edge.
inline constexpr double kToastEdgeMargin = 12 + 20;

ToastLayout layoutToast(const ToastContent& content, const ToastStyle& style);

// The largest size the text of a toast may take in a host of `hostSize`.
Platform::Size toastTextConstraint(Platform::Size hostSize, double imageWidth);

// The centre of a toast of height `toastHeight` for "top", "center" or "bottom" (any letter
// case), shifted down by `addedPixelsY`. Any other position logs
// "Warning: Invalid position for toast." and stands at the bottom.
struct ToastPoint {
    double x = 0;
    double y = 0;
    bool operator==(const ToastPoint&) const = default;
};
ToastPoint centerPointForPosition(std::string_view position, Platform::Size hostSize,
                                  double toastHeight, double addedPixelsY);

// "short" 2000, "long" 4000 (any letter case), otherwise the value's integer reading.
long long toastDurationMilliseconds(const Platform::JsonValue& duration);
// The integer reading of a page value: a number truncated, a text by its leading integer, else 0.
long long integerReading(const Platform::JsonValue& value);
