/*
 * Fits pictures into a target size and makes their pixels upright. An EXIF number becomes an
 * ImageOrientation, which becomes a number of quarter turns plus a mirror, and upright() applies
 * these to the pixels. The scaling path works out the size as the viewer sees the picture, resizes
 * the stored grid to match, and only then turns it. Image operations report failure as a text,
 * which is logged here and reaches the caller as an empty optional.
 */
#include "CropScaleOrientation.hpp"

#include "Platform/Log.hpp"

#include <array>
#include <cstdint>
#include <variant>

namespace {

// EXIF's number for each of ours, in our order.
constexpr std::array<int, 8> kExifNumbers = {1, 3, 8, 6, 2, 4, 5, 7};

std::optional<Platform::Image> failed(const std::string& reason) {
    Platform::log("image operation failed: " + reason);
    return std::nullopt;
}

// Writes two log lines, the general one and then the reason through failed().
std::optional<Platform::Image> scalingFailed(const std::string& reason) {
    Platform::log("could not scale image");
    return failed(reason);
}

// Applies the turn and mirror that make the grid upright, and marks the result upright.
Platform::ImageOutcome<Platform::Image> upright(Platform::Image image,
                                                ImageOrientation orientation) {
    // The turn has to come before the mirror. Mirroring first and then turning once clockwise
    // would give LeftMirrored the picture that belongs to RightMirrored.
    const UprightTransform transform = uprightTransform(orientation);
    if (transform.clockwiseQuarterTurns != 0) {
        auto turned = image.rotatedClockwise(transform.clockwiseQuarterTurns);
        if (auto* failure = std::get_if<std::string>(&turned))
            return *failure;
        image = std::get<Platform::Image>(std::move(turned));
    }
    if (transform.mirrored) {
        auto mirrored = image.mirroredLeftToRight();
        if (auto* failure = std::get_if<std::string>(&mirrored))
            return *failure;
        image = std::get<Platform::Image>(std::move(mirrored));
    }
    // The pixels are upright now, so the tag must say 1; with the old tag kept, a later reader
    // would turn the picture a second time.
    return image.withOrientation(1);
}

std::optional<Platform::Image> drawn(Platform::ImageOutcome<Platform::Image> outcome,
                                     bool scaling) {
    if (auto* failure = std::get_if<std::string>(&outcome))
        return scaling ? scalingFailed(*failure) : failed(*failure);
    return std::get<Platform::Image>(std::move(outcome));
}

} // namespace

ImageOrientation orientationFromExif(int exifOrientation) {
    // The position in the table is the enum value: 6 is found at index 3, which is Right. Numbers
    // outside 1 to 8, such as 0, match nothing and count as Up.
    for (std::size_t i = 0; i < kExifNumbers.size(); ++i)
        if (kExifNumbers[i] == exifOrientation)
            return ImageOrientation(i);
    return ImageOrientation::Up;
}

int exifOrientation(ImageOrientation orientation) {
    // at() throws std::out_of_range for a value cast from outside the enum.
    return kExifNumbers.at(std::size_t(orientation));
}

UprightTransform uprightTransform(ImageOrientation orientation) {
    switch (orientation) {
    case ImageOrientation::Up:
        return {0, false};
    case ImageOrientation::Down:
        return {2, false};
    case ImageOrientation::Left:
        return {3, false};
    case ImageOrientation::Right:
        return {1, false};
    case ImageOrientation::UpMirrored:
        return {0, true};
    case ImageOrientation::DownMirrored:
        // A half turn followed by a left-right mirror equals a top-bottom flip.
        return {2, true};
    case ImageOrientation::LeftMirrored:
        return {1, true};
    case ImageOrientation::RightMirrored:
        return {3, true};
    }
    return {};
}

bool swapsSides(ImageOrientation orientation) {
    // An odd number of quarter turns exchanges width and height; a mirror never does.
    return uprightTransform(orientation).clockwiseQuarterTurns % 2 == 1;
}

PixelSize sizeFittingInside(Platform::Size displayed, Platform::Size target) {
    double width = target.width;
    double height = target.height;
    // Equal sizes skip the division and keep the target's exact values.
    if (displayed != target) {
        const double widthFactor = target.width / displayed.width;
        const double heightFactor = target.height / displayed.height;
        // The factor may be above 1, so small pictures grow: 100x50 into 400x400 has factors 4 and
        // 8, takes 4 and gives 400x200.
        const double factor = widthFactor > heightFactor ? heightFactor : widthFactor;
        width = displayed.width * factor;
        height = displayed.height * factor;
        if (width >= target.width)
            width = target.width;
        if (height >= target.height)
            height = target.height;
    }
    // A very thin picture can lose a side here: 3000x2 into 100x100 gives 100x0, which the scaling
    // function below refuses.
    return {std::int32_t(width), std::int32_t(height)};
}

std::optional<Platform::Image> imageByScalingNotCroppingForSize(const Platform::Image& image,
                                                                Platform::Size target) {
    const ImageOrientation orientation = orientationFromExif(image.orientation());
    const bool swapped = swapsSides(orientation);
    // The target is meant for the picture as seen. A 4000x3000 grid tagged 6 is seen as 3000x4000;
    // fitted into 1000x1000 that is 750x1000, so the grid is resized to 1000x750 and then turned.
    const Platform::Size displayed = swapped ? Platform::Size{double(image.height()),
                                                              double(image.width())}
                                             : Platform::Size{double(image.width()),
                                                              double(image.height())};
    const PixelSize size = sizeFittingInside(displayed, target);
    if (size.width <= 0 || size.height <= 0)
        return scalingFailed("no pixels in " + std::to_string(size.width) + "x" +
                      std::to_string(size.height));
    // Scaling before turning is the same picture as turning before scaling, and the turn then
    // moves the fitted pixels only.
    const PixelSize stored = swapped ? PixelSize{size.height, size.width} : size;
    // With the size already right the resize is skipped, but the grid may still need its turn.
    if (stored == PixelSize{image.width(), image.height()})
        return drawn(upright(image, orientation), true);
    auto scaled = image.resized(stored.width, stored.height);
    if (auto* failure = std::get_if<std::string>(&scaled))
        return scalingFailed(*failure);
    return drawn(upright(std::get<Platform::Image>(std::move(scaled)), orientation), true);
}

std::optional<Platform::Image> imageCorrectedForCaptureOrientation(const Platform::Image& image,
                                                                   ImageOrientation orientation) {
    // The orientation passed in decides; the image's own tag is not consulted.
    return drawn(upright(image, orientation), false);
}

std::optional<Platform::Image> imageCorrectedForCaptureOrientation(const Platform::Image& image) {
    return imageCorrectedForCaptureOrientation(image, orientationFromExif(image.orientation()));
}
