#pragma once

#include "Platform/Json.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace Platform {

class Image;

// An image operation's outcome: the value, or why there is none.
template <class T> using ImageOutcome = std::variant<T, std::string>;

// A raster image on libvips: its stored pixel grid, and the EXIF orientation (1 to 8) and EXIF
// block it came with. Images are immutable values; every operation answers a new one. Pixels are
// decoded lazily, when an encoding asks for them, and an image still straight from its file is
// decoded shrunk when it is resized (shrink-on-load), so a large photo fitted into a small box
// never lives in memory at full size.
//
// Input is untrusted: only the common photo formats are read (JPEG, PNG, WebP, HEIF, GIF, TIFF),
// an image declaring more than kMaxPixels pixels is refused before any pixel is decoded, and a
// truncated or damaged file is an error, not a partial picture. Safe from any thread; one image
// is used by one thread at a time.
class Image {
public:
    // About 100 megapixels: more than any phone or camera takes, less than a decompression bomb
    // needs.
    static constexpr std::uint64_t kMaxPixels = 100'000'000;

    static ImageOutcome<Image> load(const std::filesystem::path& path);
    static ImageOutcome<Image> load(std::span<const std::uint8_t> bytes);
    // 8-bit pixels, `bands` (1 to 4) interleaved values per pixel, rows top to bottom.
    static Image fromPixels(int width, int height, int bands, std::span<const std::uint8_t> pixels);

    Image(const Image&);
    Image& operator=(const Image&);
    Image(Image&&) noexcept;
    Image& operator=(Image&&) noexcept;
    ~Image();

    // The stored grid, before any orientation is applied.
    int width() const;
    int height() const;
    int bands() const;
    // The EXIF orientation the image is shown with; 1 when it has none.
    int orientation() const;
    // A copy marked with another orientation; the pixels stay as they are.
    Image withOrientation(int orientation) const;
    // The image's EXIF block, "Exif\0\0" header included whether the file has it or not; none
    // when the file has none or its block is not EXIF.
    std::optional<Bytes> exifData() const;

    // Pixel work. Sizes are exact: the result has the size asked for, whatever rounding the
    // resampler does. Resizing uses a Lanczos kernel.
    ImageOutcome<Image> resized(int width, int height) const;
    // Quarter turns clockwise (1 to 3).
    ImageOutcome<Image> rotatedClockwise(int quarterTurns) const;
    ImageOutcome<Image> mirroredLeftToRight() const;

    // Encodings without metadata: quality 1 to 100.
    ImageOutcome<Bytes> jpeg(int quality) const;
    ImageOutcome<Bytes> png() const;
    // The decoded 8-bit pixels, interleaved, rows top to bottom (bands() values per pixel).
    ImageOutcome<Bytes> pixels() const;

private:
    struct Source;
    static ImageOutcome<Image> loaded(std::shared_ptr<const Source> source);
    Image(void* vipsImage, std::shared_ptr<const Source> source);
    ImageOutcome<Image> derived(void* vipsImageOrNull) const;

    void* image_; // VipsImage*, one reference owned
    // What the image was read from while no pixel operation has touched it yet.
    std::shared_ptr<const Source> source_;
};

} // namespace Platform
