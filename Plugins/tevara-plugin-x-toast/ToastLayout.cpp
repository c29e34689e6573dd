/*
 * Works out a toast's style, box, position and duration from plain values, without touching a
 * view. Text is measured elsewhere within toastTextConstraint, layoutToast builds the box around
 * the measured sizes, and centerPointForPosition places a box of that height in the host.
 */
#include "ToastLayout.hpp"

#include "Platform/HexColor.hpp"
#include "Platform/Log.hpp"
#include "Platform/Text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A missing key or a value of another type leaves the default in place; readColor does the same.
void readNumber(const Platform::JsonValue& styling, const char* key, double& into) {
    const auto found = styling.find(key);
    if (found != styling.end() && found->is_number())
        into = static_cast<float>(found->get<double>());
}

void readColor(const Platform::JsonValue& styling, const char* key, Platform::Color& into) {
    const auto found = styling.find(key);
    if (found != styling.end() && found->is_string())
        into = Platform::colorFromHexString(found->get_ref<const std::string&>());
}

} // namespace

ToastStyle ToastStyle::fromStyling(const Platform::JsonValue& styling) {
    ToastStyle style;
    if (!styling.is_object())
        return style;
    readNumber(styling, "opacity", style.opacity);
    readNumber(styling, "cornerRadius", style.cornerRadius);
    readColor(styling, "backgroundColor", style.backgroundColor);
    readNumber(styling, "horizontalPadding", style.horizontalPadding);
    readNumber(styling, "verticalPadding", style.verticalPadding);
    readNumber(styling, "textSize", style.textSize);
    readColor(styling, "textColor", style.textColor);
    return style;
}

// Coordinates are relative to the box. With default padding, a message of 100 x 16 alone sits at
// (16, 12) in a box of 132 x 40. An image moves the text's left edge from 16 to 16 + 80 + 16 =
// 112.
ToastLayout layoutToast(const ToastContent& content, const ToastStyle& style) {
    const double h = style.horizontalPadding;
    const double v = style.verticalPadding;
    ToastLayout layout;
    if (content.image)
        layout.image = {h, v, kToastImageSize, kToastImageSize};
    const double imageLeft = content.image ? h : 0;
    const double imageWidth = layout.image.width;
    const double imageHeight = layout.image.height;
    if (content.title)
        layout.title = {imageLeft + imageWidth + h, v, content.title->width, content.title->height};
    // An absent title has y and height 0, so the message starts one padding from the top. A title
    // 20 high moves it to 12 + 20 + 12 = 44.
    if (content.message)
        layout.message = {imageLeft + imageWidth + h, layout.title.y + layout.title.height + v,
                          content.message->width, content.message->height};
    const double longerWidth = std::max(layout.title.width, layout.message.width);
    const double longerLeft = std::max(layout.title.x, layout.message.x);
    // Each side takes the larger need, so the box holds the image even when the text is smaller or
    // absent.
    layout.wrapper = {std::max(2 * h + imageWidth, longerLeft + longerWidth + h),
                      std::max(layout.message.y + layout.message.height + v, 2 * v + imageHeight)};
    return layout;
}

// Text gets 80 percent of the host each way, less the image's width: a host 400 wide leaves 320,
// or 240 beside an image of 80.
Platform::Size toastTextConstraint(Platform::Size hostSize, double imageWidth) {
    return {hostSize.width * 0.8 - imageWidth, hostSize.height * 0.8};
}

ToastPoint centerPointForPosition(std::string_view position, Platform::Size hostSize,
                                  double toastHeight, double addedPixelsY) {
    const std::string lower = Platform::lowercased(position);
    const double x = hostSize.width / 2;
    // A toast 40 high has its centre at 20 + 32 = 52, which puts its top edge 32 below the host's.
    // At the bottom of a host 600 high the centre is at 548.
    if (lower == "top")
        return {x, toastHeight / 2 + addedPixelsY + kToastEdgeMargin};
    if (lower == "center")
        return {x, hostSize.height / 2 + addedPixelsY};
    if (lower != "bottom")
        Platform::log("Warning: Invalid position for toast.");
    return {x, hostSize.height - toastHeight / 2 - kToastEdgeMargin + addedPixelsY};
}

long long integerReading(const Platform::JsonValue& value) {
    if (value.is_number()) {
        const double number = value.get<double>();
        // Converting a double outside the range of long long is undefined, hence the clamp just
        // inside it; infinities and NaN give 0.
        return std::isfinite(number) ? static_cast<long long>(std::clamp(number, -9e18, 9e18)) : 0;
    }
    // Reads "12px" as 12, and a text without leading digits as 0.
    if (value.is_string())
        return std::strtoll(value.get_ref<const std::string&>().c_str(), nullptr, 10);
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    return 0;
}

long long toastDurationMilliseconds(const Platform::JsonValue& duration) {
    if (duration.is_string()) {
        const std::string lower = Platform::lowercased(duration.get_ref<const std::string&>());
        if (lower == "short")
            return 2000;
        if (lower == "long")
            return 4000;
    }
    // Reached by numbers and by texts other than the two words, so "1500" gives 1500 and an
    // unknown word gives 0.
    return integerReading(duration);
}
