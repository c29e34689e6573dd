#include "CropScaleOrientation.hpp"
#include "LogCapture.hpp"

#include <array>
#include <gtest/gtest.h>
#include <variant>

namespace {

using Platform::Bytes;
using Platform::Image;

struct FitCase {
    Platform::Size displayed;
    Platform::Size target;
    PixelSize expected;
};

TEST(CropScaleOrientationTest, FittingKeepsTheShapeInsideTheTargetWithSidesTruncated) {
    const FitCase cases[] = {
        {{3000, 2000}, {1000, 1000}, {1000, 666}},
        {{2000, 3000}, {1000, 1000}, {666, 1000}},
        {{3000, 2000}, {3000, 2000}, {3000, 2000}}, // its own size
        {{4000, 3000}, {640, 480}, {640, 480}},
        {{3000, 4000}, {640, 480}, {360, 480}},
        {{100, 50}, {1000, 1000}, {1000, 500}},     // smaller pictures grow
        {{1000, 10}, {100, 100}, {100, 1}},
        {{3000, 10}, {100, 100}, {100, 0}},          // no pixels left: the caller refuses it
        {{1920, 1080}, {1024, 1024}, {1024, 576}},
    };
    for (const auto& [displayed, target, expected] : cases)
        EXPECT_EQ(sizeFittingInside(displayed, target), expected)
            << displayed.width << "x" << displayed.height << " into " << target.width << "x"
            << target.height;
}

TEST(CropScaleOrientationTest, OurOrientationNumbersMatchExifBothWays) {
    const std::array<std::pair<int, ImageOrientation>, 8> pairs = {{
        {1, ImageOrientation::Up},
        {2, ImageOrientation::UpMirrored},
        {3, ImageOrientation::Down},
        {4, ImageOrientation::DownMirrored},
        {5, ImageOrientation::LeftMirrored},
        {6, ImageOrientation::Right},
        {7, ImageOrientation::RightMirrored},
        {8, ImageOrientation::Left},
    }};
    for (const auto& [exif, ours] : pairs) {
        EXPECT_EQ(orientationFromExif(exif), ours) << exif;
        EXPECT_EQ(exifOrientation(ours), exif) << exif;
    }
    EXPECT_EQ(orientationFromExif(0), ImageOrientation::Up);
    EXPECT_EQ(orientationFromExif(9), ImageOrientation::Up);
}

// A reference picture as it should be seen: every pixel different.
constexpr int kWidth = 5;
constexpr int kHeight = 3;

std::array<std::uint8_t, 3> referencePixel(int x, int y) {
    return {std::uint8_t(40 * x), std::uint8_t(100 * y), std::uint8_t(7 + x + 10 * y)};
}

Bytes referencePixels() {
    Bytes pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (const auto value : referencePixel(x, y))
                pixels.push_back(value);
    return pixels;
}

// Where the stored pixel (x, y) of a grid W x H appears on screen under each EXIF orientation,
// written from the standard's own wording: which side of the picture the grid's first row and
// first column show.
std::pair<int, int> shownAt(int exif, int x, int y, int W, int H) {
    switch (exif) {
    case 2: return {W - 1 - x, y};         // row 0 top, column 0 right
    case 3: return {W - 1 - x, H - 1 - y}; // row 0 bottom, column 0 right
    case 4: return {x, H - 1 - y};         // row 0 bottom, column 0 left
    case 5: return {y, x};                 // row 0 left, column 0 top
    case 6: return {H - 1 - y, x};         // row 0 right, column 0 top
    case 7: return {H - 1 - y, W - 1 - x}; // row 0 right, column 0 bottom
    case 8: return {y, W - 1 - x};         // row 0 left, column 0 bottom
    default: return {x, y};
    }
}

// The grid a camera would store for the reference under `exif`.
Image storedFor(int exif) {
    const bool swapped = exif >= 5;
    const int W = swapped ? kHeight : kWidth;
    const int H = swapped ? kWidth : kHeight;
    Bytes stored;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const auto [shownX, shownY] = shownAt(exif, x, y, W, H);
            for (const auto value : referencePixel(shownX, shownY))
                stored.push_back(value);
        }
    return Image::fromPixels(W, H, 3, stored).withOrientation(exif);
}

Bytes pixelsOf(const Image& image) {
    auto pixels = image.pixels();
    if (auto* failure = std::get_if<std::string>(&pixels)) {
        ADD_FAILURE() << *failure;
        return {};
    }
    return std::get<Bytes>(pixels);
}

TEST(CropScaleOrientationTest, EveryOrientationComesOutLookingLikeTheReferenceUpright) {
    for (int exif = 1; exif <= 8; ++exif) {
        const Image stored = storedFor(exif);
        const auto corrected = imageCorrectedForCaptureOrientation(stored);
        ASSERT_TRUE(corrected) << exif;
        EXPECT_EQ(corrected->width(), kWidth) << exif;
        EXPECT_EQ(corrected->height(), kHeight) << exif;
        EXPECT_EQ(corrected->orientation(), 1) << exif;
        EXPECT_EQ(pixelsOf(*corrected), referencePixels()) << "orientation " << exif;

        // Fitting into the size it is shown at draws it upright too, pixel for pixel.
        const auto fitted = imageByScalingNotCroppingForSize(stored, {kWidth, kHeight});
        ASSERT_TRUE(fitted) << exif;
        EXPECT_EQ(pixelsOf(*fitted), referencePixels()) << "fitted, orientation " << exif;
    }
}

TEST(CropScaleOrientationTest, AnExplicitOrientationOverridesTheImagesOwn) {
    const auto corrected =
        imageCorrectedForCaptureOrientation(storedFor(6).withOrientation(1), ImageOrientation::Right);
    ASSERT_TRUE(corrected);
    EXPECT_EQ(pixelsOf(*corrected), referencePixels());
}

// A 40x30 grid of four coloured quarters.
Image quarters(int exif) {
    Bytes pixels;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool right = x >= 20, bottom = y >= 15;
            pixels.push_back(right ? 255 : 0);
            pixels.push_back(bottom ? 255 : 0);
            pixels.push_back(0);
        }
    return Image::fromPixels(40, 30, 3, pixels).withOrientation(exif);
}

std::array<std::uint8_t, 2> redGreenAt(const Image& image, int x, int y) {
    const Bytes pixels = pixelsOf(image);
    const std::size_t at = (std::size_t(y) * image.width() + x) * image.bands();
    return {pixels.at(at), pixels.at(at + 1)};
}

TEST(CropScaleOrientationTest, FittingATurnedPictureUsesItsShownSizeAndTurnsIt) {
    // Orientation 6 shows the 40x30 grid as 30x40, its first row down the right side.
    const auto fitted = imageByScalingNotCroppingForSize(quarters(6), {15, 15});
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->width(), 11);
    EXPECT_EQ(fitted->height(), 15);
    EXPECT_EQ(fitted->orientation(), 1);
    // The grid's top-left quarter (black) is now top right, its top-right (red) bottom right.
    EXPECT_EQ(redGreenAt(*fitted, 9, 2), (std::array<std::uint8_t, 2>{0, 0}));
    EXPECT_EQ(redGreenAt(*fitted, 9, 12), (std::array<std::uint8_t, 2>{255, 0}));
    EXPECT_EQ(redGreenAt(*fitted, 1, 2), (std::array<std::uint8_t, 2>{0, 255}));
    EXPECT_EQ(redGreenAt(*fitted, 1, 12), (std::array<std::uint8_t, 2>{255, 255}));

    // Mirrored orientation 7 is the same grid mirrored: sides swap, nothing is stretched.
    const auto mirrored = imageByScalingNotCroppingForSize(quarters(7), {15, 15});
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(mirrored->width(), 11);
    EXPECT_EQ(mirrored->height(), 15);
    EXPECT_EQ(redGreenAt(*mirrored, 9, 2), (std::array<std::uint8_t, 2>{255, 0}));
    EXPECT_EQ(redGreenAt(*mirrored, 9, 12), (std::array<std::uint8_t, 2>{0, 0}));
    EXPECT_EQ(redGreenAt(*mirrored, 1, 2), (std::array<std::uint8_t, 2>{255, 255}));
    EXPECT_EQ(redGreenAt(*mirrored, 1, 12), (std::array<std::uint8_t, 2>{0, 255}));
}

TEST(CropScaleOrientationTest, AFitWithoutPixelsIsRefusedAndLogged) {
    LogCapture log;
    EXPECT_FALSE(imageByScalingNotCroppingForSize(quarters(1), {1000, 0.5}));
    EXPECT_TRUE(log.contains("could not scale image"));
}

} // namespace
