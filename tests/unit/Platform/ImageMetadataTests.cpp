/*
 * Checks that EXIF metadata put into a JPEG can be read back, and that it lands in the right
 * segment. The main path fills an ImageMetadata, turns it into a block with exifBlock(), places
 * that with jpegWithExif() and reads it again through Image::load() or fromExifBlock(). Other
 * tests look at description() directly or parse a handwritten block. The segment checks walk the
 * JPEG markers themselves, so they do not depend on the library's own reader.
 */
#include "Platform/Image.hpp"
#include "Platform/ImageMetadata.hpp"

#include <gtest/gtest.h>

namespace {

using Platform::Bytes;
using Platform::Image;
using Platform::ImageMetadata;
using Platform::JsonValue;

// The picture is flat grey because only the segments around it matter; if encoding fails, std::get
// throws and the test fails with it.
Bytes smallJpeg() {
    Bytes pixels(16 * 8 * 3, 128);
    return std::get<Bytes>(Image::fromPixels(16, 8, 3, pixels).jpeg(80));
}

// The APP segments of a JPEG, as (marker, first bytes of the payload).
std::vector<std::pair<int, std::string>> segments(const Bytes& jpeg) {
    std::vector<std::pair<int, std::string>> found;
    // Offset 2 skips the start-of-image marker. The walk ends at the first marker outside 0xe0 to
    // 0xef, so an APP segment after another kind of segment is not listed.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xff && jpeg[at + 1] >= 0xe0 && jpeg[at + 1] <= 0xef) {
        const std::size_t length = (std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
        found.emplace_back(jpeg[at + 1], std::string(jpeg.begin() + std::ptrdiff_t(at) + 4,
                                                      jpeg.begin() + std::ptrdiff_t(at) + 8));
        // The big-endian length counts its own two bytes but not the marker's: a JFIF segment of
        // length 16 moves the walk on by 18.
        at += 2 + length;
    }
    return found;
}

TEST(ImageMetadataTest, GpsAndOrientationSurviveAJpegRoundTrip) {
    ImageMetadata metadata;
    metadata.setOrientation(6);
    metadata.setPixelSize(16, 8);
    metadata.setDateTimeOriginal("2026:12:16 23:59:58");
    // 2026-12-16 23:59:58.25 UTC, south-west of the meridians, below sea level.
    metadata.setGPS({-33.8568, -70.6693, -12.5, 1797465598250000});

    const auto tagged = Platform::jpegWithExif(smallJpeg(), metadata.exifBlock());
    ASSERT_TRUE(tagged);
    const Image image = std::get<Image>(Image::load(*tagged));
    EXPECT_EQ(image.orientation(), 6);
    const auto block = image.exifData();
    ASSERT_TRUE(block);
    const auto read = ImageMetadata::fromExifBlock(*block);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->orientation(), 6);

    const JsonValue description = read->description();
    const JsonValue& gps = description.at("{GPS}");
    EXPECT_EQ(gps.at("GPSLatitudeRef"), "S");
    EXPECT_EQ(gps.at("GPSLongitudeRef"), "W");
    // Degrees are taken in single precision: 33.8568 is 33.85680008, 70.6693 is 70.66929626.
    EXPECT_EQ(gps.at("GPSLatitude"), "33, 51, 24.4803") << gps.dump();
    // In double precision the seconds would be 9.48 (0.6693 * 60 = 40.158, 0.158 * 60 = 9.48); the
    // single-precision fraction 0.66929626 gives 9.4666.
    EXPECT_EQ(gps.at("GPSLongitude"), "70, 40, 9.4666") << gps.dump();
    EXPECT_EQ(gps.at("GPSAltitudeRef"), "Sea level reference"); // libexif's words for "below"
    // The sign of -12.5 is carried by the reference alone, so the altitude itself is a magnitude.
    EXPECT_EQ(gps.at("GPSAltitude"), "12.50");
    EXPECT_EQ(gps.at("GPSTimeStamp"), "23:59:58.25");
    EXPECT_EQ(gps.at("GPSDateStamp"), "2026:12:16");
    EXPECT_EQ(description.at("{Exif}").at("DateTimeOriginal"), "2026:12:16 23:59:58");
    EXPECT_EQ(description.at("{Exif}").at("PixelXDimension"), "16");
}

TEST(ImageMetadataTest, AFixWithoutAltitudeHasNoAltitudeAndNorthEastReferences) {
    ImageMetadata metadata;
    // Time 0 is a real time, the epoch, and still gives a date stamp, whereas a missing altitude
    // leaves out both of its entries.
    metadata.setGPS({48.2, 16.37, std::nullopt, 0});
    const JsonValue gps = metadata.description().at("{GPS}");
    EXPECT_EQ(gps.at("GPSLatitudeRef"), "N");
    EXPECT_EQ(gps.at("GPSLongitudeRef"), "E");
    EXPECT_FALSE(gps.contains("GPSAltitude"));
    EXPECT_FALSE(gps.contains("GPSAltitudeRef"));
    EXPECT_EQ(gps.at("GPSDateStamp"), "1970:01:01");
}

TEST(ImageMetadataTest, KeepingChoosesDictionaries) {
    ImageMetadata metadata;
    metadata.setOrientation(3);
    metadata.setPixelSize(4, 4);
    metadata.setGPS({1, 2, 3, 4});
    const ImageMetadata exifOnly = metadata.keeping({ImageMetadata::Dictionary::Exif});
    EXPECT_FALSE(exifOnly.has(ImageMetadata::Dictionary::TIFF));
    EXPECT_TRUE(exifOnly.has(ImageMetadata::Dictionary::Exif));
    EXPECT_FALSE(exifOnly.has(ImageMetadata::Dictionary::GPS));
    const auto reread = ImageMetadata::fromExifBlock(exifOnly.exifBlock());
    ASSERT_TRUE(reread);
    // One entry means {Exif} alone came through the block: dropped dictionaries must not return as
    // empty ones.
    EXPECT_EQ(reread->description().size(), 1u);
    EXPECT_TRUE(metadata.has(ImageMetadata::Dictionary::GPS)); // the original is untouched
    // The header is right, but the two bytes after it cannot hold a TIFF header, which takes
    // eight.
    EXPECT_FALSE(ImageMetadata::fromExifBlock(Bytes{'E', 'x', 'i', 'f', 0, 0, 1, 2}));
}

// The JPEG with a JFIF segment ahead of everything else, as many encoders write it.
Bytes withJfif(Bytes jpeg) {
    const Bytes jfif = {0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    jpeg.insert(jpeg.begin() + 2, jfif.begin(), jfif.end());
    return jpeg;
}

TEST(ImageMetadataTest, OneExifSegmentFollowsTheJfifSegmentAndReplacesAnOldOne) {
    const Bytes jpeg = withJfif(smallJpeg());
    ImageMetadata first;
    first.setOrientation(8);
    const auto once = Platform::jpegWithExif(jpeg, first.exifBlock());
    ASSERT_TRUE(once);
    ImageMetadata second;
    second.setOrientation(1);
    const auto twice = Platform::jpegWithExif(*once, second.exifBlock());
    ASSERT_TRUE(twice);
    const auto found = segments(*twice);
    // Counted against the input, because a second EXIF segment left beside the first would make it
    // two more instead of one.
    ASSERT_EQ(found.size(), segments(jpeg).size() + 1);
    EXPECT_EQ(found[0].first, 0xe0);
    EXPECT_EQ(found[1], (std::pair<int, std::string>{0xe1, std::string("Exif", 4)}));
    EXPECT_EQ(std::get<Image>(Image::load(*twice)).orientation(), 1);

    EXPECT_FALSE(Platform::jpegWithExif(Bytes{1, 2, 3, 4}, first.exifBlock()));
    // A segment's length field has 16 bits, so a block of 70000 bytes cannot fit in one segment.
    EXPECT_FALSE(Platform::jpegWithExif(jpeg, Bytes(70000, 0)));
    // Cut inside its EXIF segment.
    const Bytes cut(once->begin(), once->begin() + 40);
    // The start marker takes 2 bytes and the JFIF segment 18, so the EXIF segment begins at 20 and
    // the cut at 40 falls inside it.
    EXPECT_FALSE(Platform::jpegWithExif(cut, first.exifBlock()));

    // Without a JFIF segment the EXIF segment comes first.
    const auto plain = Platform::jpegWithExif(smallJpeg(), first.exifBlock());
    ASSERT_TRUE(plain);
    EXPECT_EQ(segments(*plain).at(0), (std::pair<int, std::string>{0xe1, std::string("Exif", 4)}));
}

// The entry's value offset, 26, counts from the TIFF header, not from "Exif": 8 header bytes, 2
// for the entry count, 12 for the entry and 4 for the next directory's offset. Its length of 5
// includes the closing NUL.
TEST(ImageMetadataTest, TextThatIsNotUtf8IsDescribedWithReplacementCharacters) {
    // "Exif\0\0", a little-endian TIFF header, IFD0 with one ASCII entry: the make "Caf\xe9" as
    // a camera writing Latin-1 puts it.
    const Bytes block = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                         1, 0, 0x0f, 0x01, 2, 0, 5, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0,
                         'C', 'a', 'f', 0xe9, 0};
    const auto read = ImageMetadata::fromExifBlock(block);
    ASSERT_TRUE(read);
    const JsonValue description = read->description();
    // Only the byte 0xe9 is replaced; the readable letters before it stay.
    EXPECT_EQ(description.at("{TIFF}").at("Make"), "Caf\uFFFD");
    EXPECT_NO_THROW(description.dump());
}

} // namespace
