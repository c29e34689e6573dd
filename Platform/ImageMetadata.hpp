#pragma once

#include "Platform/Json.hpp"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace Platform {

// Where and when a picture was taken, as a location service reports it.
struct GPSFix {
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive
    std::optional<double> altitude; // meters above sea level
    std::int64_t timestampMicroseconds = 0; // since 1970-01-01 UTC
};

// The EXIF, TIFF and GPS dictionaries of a picture, on libexif. The TIFF dictionary is the
// first IFD of the EXIF block (make, model, orientation, dates); the EXIF dictionary holds the
// exposure and the pixel size; GPS the location. The second IFD (the embedded thumbnail) is never
// kept: it would show the picture as it was before it was turned or scaled. Not thread-safe; a
// value is used by one thread at a time.
class ImageMetadata {
public:
    enum class Dictionary { TIFF, Exif, GPS };

    // Empty dictionaries.
    ImageMetadata();
    // An EXIF block as found in files ("Exif\0\0" and a TIFF structure); nullopt when it holds
    // nothing readable.
    static std::optional<ImageMetadata> fromExifBlock(std::span<const std::uint8_t> block);

    ImageMetadata(const ImageMetadata& other);
    ImageMetadata& operator=(const ImageMetadata& other);
    ImageMetadata(ImageMetadata&&) noexcept;
    ImageMetadata& operator=(ImageMetadata&&) noexcept;
    ~ImageMetadata();

    // A copy holding only the named dictionaries.
    ImageMetadata keeping(std::initializer_list<Dictionary> dictionaries) const;
    bool has(Dictionary dictionary) const;

    // Replaces the GPS dictionary: references "N"/"S" and "E"/"W", the absolute degrees (as
    // single-precision numbers, written as degrees, minutes and seconds), the altitude with its
    // reference (0 at or above sea level, 1 below) when there is one, the UTC time and date.
    void setGPS(const GPSFix& fix);
    // The TIFF dictionary's orientation (1 to 8).
    void setOrientation(int orientation);
    std::optional<int> orientation() const;
    // The EXIF dictionary's pixel size.
    void setPixelSize(int width, int height);
    // The EXIF dictionary's capture date ("yyyy:MM:dd HH:mm:ss", local time).
    void setDateTimeOriginal(const std::string& text);

    // The block to embed ("Exif\0\0" header included).
    Bytes exifBlock() const;
    // Each dictionary present as {"{TIFF}": {tag name: value text}, "{Exif}": ..., "{GPS}": ...},
    // with bytes of the text that are not UTF-8 replaced by U+FFFD.
    JsonValue description() const;

private:
    struct Data;
    explicit ImageMetadata(std::unique_ptr<Data> data);
    std::unique_ptr<Data> data_;
};

// The JPEG with `exifBlock` as its only EXIF segment, placed after the start marker (and the
// JFIF segment, when there is one). nullopt when the bytes are not a JPEG or the block is larger
// than one segment can hold.
std::optional<Bytes> jpegWithExif(std::span<const std::uint8_t> jpeg,
                                  std::span<const std::uint8_t> exifBlock);

} // namespace Platform
