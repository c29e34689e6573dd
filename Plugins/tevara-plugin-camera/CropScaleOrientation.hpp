#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/Image.hpp"

#include <optional>

// How a picture's stored pixel grid is meant to be shown, in the host's own numbering (EXIF
// numbers them 1 to 8 in another order: exifOrientation() and orientationFromExif() convert).
enum class ImageOrientation {
    Up = 0,
    Down = 1,
    Left = 2,  // the grid is turned a quarter counter-clockwise: shown turned clockwise back
    Right = 3, // the usual portrait photo: shown turned a quarter clockwise
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};

ImageOrientation orientationFromExif(int exifOrientation);
int exifOrientation(ImageOrientation orientation);

// Whole pixels, as the canvas of a scaled picture has them.
struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// What makes a stored grid upright: quarter turns clockwise, then a left-right mirror.
struct UprightTransform {
    int clockwiseQuarterTurns = 0;
    bool mirrored = false;
    bool operator==(const UprightTransform&) const = default;
};
UprightTransform uprightTransform(ImageOrientation orientation);
// Whether the orientation shows the grid with its sides swapped.
bool swapsSides(ImageOrientation orientation);

// The size an image shown at `displayed` gets when fitted inside `target` without cropping: the
// smaller of the two scale factors, a side that reaches its target taking the target's value,
// both truncated toward zero. 3000x2000 into 1000x1000 gives 1000x666.
PixelSize sizeFittingInside(Platform::Size displayed, Platform::Size target);

// The image as shown (its own orientation applied), fitted inside `target`, upright. None, with
// the log line "could not scale image", when the fitted size has no pixels or the pixels could
// not be made.
std::optional<Platform::Image> imageByScalingNotCroppingForSize(const Platform::Image& image,
                                                                Platform::Size target);
// The image upright as `orientation` shows its grid: turned, and mirrored where the orientation
// is a mirrored one (a mirrored picture is mirrored back, never stretched into the other shape).
std::optional<Platform::Image> imageCorrectedForCaptureOrientation(const Platform::Image& image,
                                                                   ImageOrientation orientation);
// The same with the image's own orientation.
std::optional<Platform::Image> imageCorrectedForCaptureOrientation(const Platform::Image& image);
