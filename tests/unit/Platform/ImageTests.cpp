/*
 * Checks image loading, transforming and encoding by making its inputs in memory: a computed
 * gradient that is encoded as needed, plus JPEG, PNG and WebP bytes patched or assembled by hand.
 * Every image operation returns either a value or a failure text, and the tests pass that through
 * one unwrapping helper, which turns a failure into an exception. Tests that expect success let
 * the exception fail them, while those that feed bad input catch it and look at its text. The
 * container builders fill in lengths and checksums themselves, so a refusal can be put down to the
 * property under test and not to a malformed wrapper.
 */
#include "Platform/Image.hpp"
#include "PrivateFolders.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

using Platform::Bytes;
using Platform::Image;

// libvips reads its number of workers from the environment when it starts: many of them, as a
// large machine would have, must not make a failed read look finished.
[[maybe_unused]] const bool manyWorkersAsked = setenv("VIPS_CONCURRENCY", "16", 1) == 0;

// Takes the outcome by value so that the result can be moved out. A failure becomes an exception,
// which lets calls be nested without a check at each step.
template <class T> T valueOf(Platform::ImageOutcome<T> outcome) {
    if (auto* failure = std::get_if<std::string>(&outcome))
        throw std::runtime_error(*failure);
    return std::get<T>(std::move(outcome));
}

// A smooth picture, so encoders have something to keep or lose.
Image gradient(int width, int height) {
    // Red rises with x and green with y, so turned or mirrored pixels differ from the original.
    // Integer division keeps both below 255: at width 30 the last column gets 29 * 255 / 30 = 246.
    Bytes pixels;
    pixels.reserve(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            pixels.push_back(std::uint8_t(x * 255 / width));
            pixels.push_back(std::uint8_t(y * 255 / height));
            pixels.push_back(std::uint8_t((x ^ y) & 0xff));
        }
    return Image::fromPixels(width, height, 3, pixels);
}

// Decodes, resizes and encodes, as a picture's way through the camera goes; the first failure.
std::optional<std::string> roundTripFailure(Platform::ImageOutcome<Image> loaded) {
    // A fault may show only when pixels are needed, after the load has succeeded. Resizing and
    // encoding force that work, and a failure at any of the stages comes back as text.
    try {
        const Image image = valueOf(std::move(loaded));
        valueOf(valueOf(image.resized(64, 48)).jpeg(50));
        return std::nullopt;
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

void write(const std::filesystem::path& path, const Bytes& bytes) {
    // The stream is a temporary, so the file is flushed and closed when this statement ends and
    // can be loaded straight away.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(ImageTest, ResizingGivesExactlyTheSizeAskedForFromFilesBytesAndPixels) {
    const TemporaryFolder folder;
    const Bytes jpeg = valueOf(gradient(1601, 1201).jpeg(90));
    write(folder.path() / "picture.jpg", jpeg);
    const Image fromFile = valueOf(Image::load(folder.path() / "picture.jpg"));
    const Image fromBytes = valueOf(Image::load(jpeg));
    const Image fromPixels = gradient(1601, 1201);
    // Covers uneven reductions, the smallest possible picture, the unchanged size and an
    // enlargement.
    const std::array<std::pair<int, int>, 5> sizes = {
        {{1023, 767}, {333, 250}, {1, 1}, {1601, 1201}, {2000, 1500}}};
    for (const Image* image : {&fromFile, &fromBytes, &fromPixels}) {
        EXPECT_EQ(image->width(), 1601);
        EXPECT_EQ(image->height(), 1201);
        for (const auto& [width, height] : sizes) {
            const Image resized = valueOf(image->resized(width, height));
            EXPECT_EQ(resized.width(), width);
            EXPECT_EQ(resized.height(), height);
            // Encoding and decoding again checks the size of the pixels really produced, not just
            // the size the resized image reports.
            const Image decoded = valueOf(Image::load(valueOf(resized.jpeg(80))));
            EXPECT_EQ(decoded.width(), width);
            EXPECT_EQ(decoded.height(), height);
        }
    }
}

TEST(ImageTest, TurnsSwapSidesAndPngKeepsPixelsExactly) {
    const Image picture = gradient(30, 20);
    const Image turned = valueOf(picture.rotatedClockwise(1));
    EXPECT_EQ(turned.width(), 20);
    EXPECT_EQ(turned.height(), 30);
    // One turn and three more make a full circle, and the two mirrorings cancel out. With lossless
    // PNG the pixels must then equal the original's exactly; JPEG could not promise that.
    const Image back = valueOf(valueOf(turned.rotatedClockwise(3)).mirroredLeftToRight());
    const Image again = valueOf(back.mirroredLeftToRight());
    EXPECT_EQ(valueOf(valueOf(Image::load(valueOf(again.png()))).pixels()),
              valueOf(picture.pixels()));
}

TEST(ImageTest, LowerJpegQualityGivesFewerBytes) {
    const Image picture = gradient(400, 300);
    // Only the quality varies between calls, so the strict comparisons below fail if the setting
    // is ignored.
    const auto sizeAt = [&](int quality) { return valueOf(picture.jpeg(quality)).size(); };
    EXPECT_LT(sizeAt(20), sizeAt(50));
    EXPECT_LT(sizeAt(50), sizeAt(100));
}

// The same JPEG claiming another size in its frame header.
Bytes withDeclaredSize(Bytes jpeg, int width, int height) {
    // Starts after the two-byte start marker and looks for the baseline frame marker. The bound
    // keeps the last byte written, at + 8, inside the data.
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at)
        if (jpeg[at] == 0xff && jpeg[at + 1] == 0xc0) {
            // Height comes before width, each with its high byte first: 60000 is 0xEA60, stored as
            // 0xEA, 0x60.
            jpeg[at + 5] = std::uint8_t(height >> 8);
            jpeg[at + 6] = std::uint8_t(height);
            jpeg[at + 7] = std::uint8_t(width >> 8);
            jpeg[at + 8] = std::uint8_t(width);
            return jpeg;
        }
    // ASSERT macros cannot be used in a function that returns a value, so this records the failure
    // and carries on.
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

std::uint32_t crc32(const Bytes& bytes, std::size_t from, std::size_t count) {
    std::uint32_t crc = 0xffffffff;
    for (std::size_t i = from; i < from + count; ++i) {
        crc ^= bytes[i];
        // The subtraction gives a mask of all ones when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

void appendBigEndian(Bytes& bytes, std::uint32_t value) {
    // 20000 is 0x4E20 and is appended as 00 00 4E 20.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(std::uint8_t(value >> shift));
}

void appendChunk(Bytes& png, const char* type, const Bytes& data) {
    appendBigEndian(png, std::uint32_t(data.size()));
    // Taken after the length is written, because a PNG chunk's checksum covers its type and data
    // but not its length.
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    appendBigEndian(png, crc32(png, start, png.size() - start));
}

// A decompression bomb: a well-formed grey PNG of 20000 x 20000 pixels whose compressed rows
// (all zero) would fit in a few hundred kilobytes. Only the header and a first slice are here;
// a decoder that trusted the header would set out to fill 400 megabytes.
Bytes pngBomb() {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    appendBigEndian(header, 20000);
    appendBigEndian(header, 20000);
    // Eight bits per sample, greyscale, default compression and filtering, no interlacing.
    header.insert(header.end(), {8, 0, 0, 0, 0});
    appendChunk(png, "IHDR", header);
    // A zlib stream of one stored block of zeros.
    Bytes data = {0x78, 0x01, 0x01, 0x00, 0x04, 0xff, 0xfb};
    // The count must match the stored block's declared length, 0x0400, written low byte first.
    data.resize(data.size() + 1024, 0);
    appendChunk(png, "IDAT", data);
    appendChunk(png, "IEND", {});
    return png;
}

TEST(ImageTest, HostileInputIsRefusedWithAReasonBeforeItCostsMemory) {
    const Bytes jpeg = valueOf(gradient(200, 150).jpeg(90));
    const Bytes truncated(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 2));
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='9' height='9'/>";
    const std::string text = "not a picture at all";

    const auto tooLarge = roundTripFailure(Image::load(withDeclaredSize(jpeg, 60000, 60000)));
    ASSERT_TRUE(tooLarge);
    // The text has to name the declared size, which shows that the size check refused the picture
    // and not some later decoding error.
    EXPECT_NE(tooLarge->find("image too large: 60000x60000"), std::string::npos) << *tooLarge;
    const auto bomb = roundTripFailure(Image::load(pngBomb()));
    ASSERT_TRUE(bomb);
    EXPECT_NE(bomb->find("image too large: 20000x20000"), std::string::npos) << *bomb;

    EXPECT_TRUE(roundTripFailure(Image::load(truncated)));
    // SVG is refused even though this one is a well-formed picture.
    EXPECT_TRUE(roundTripFailure(Image::load(Bytes(svg.begin(), svg.end()))));
    EXPECT_TRUE(roundTripFailure(Image::load(Bytes(text.begin(), text.end()))));
    EXPECT_TRUE(roundTripFailure(Image::load(Bytes{})));

    // The same from files, where the resize reads the file again, shrunk.
    const TemporaryFolder folder;
    write(folder.path() / "truncated.jpg", truncated);
    EXPECT_TRUE(roundTripFailure(Image::load(folder.path() / "truncated.jpg")));
    write(folder.path() / "bomb.png", pngBomb());
    EXPECT_TRUE(roundTripFailure(Image::load(folder.path() / "bomb.png")));
    EXPECT_TRUE(roundTripFailure(Image::load(folder.path() / "missing.jpg")));
    // An image within the limits still reads.
    EXPECT_FALSE(roundTripFailure(Image::load(jpeg)));
}

// An 8x6 WebP in the extended form whose EXIF chunk holds `exif`.
Bytes webpWithExifChunk(std::string_view exif) {
    using namespace std::string_view_literals;
    // The literal needs its sv suffix: as a plain C string it would end at the first NUL. The four
    // bytes after RIFF are filled in last.
    const auto head = "RIFF\0\0\0\0WEBPVP8X\x0a\0\0\0\x08\0\0\0\x07\0\0\x05\0\0VP8 \x18\0\0\0"
                      "\x30\x01\x00\x9d\x01\x2a\x08\x00\x06\x00\x02\x00\x34\x25\xa4\x00\x03\x70"
                      "\x00\xfe\xfb\x94\x00\x00"sv;
    std::string file(head);
    const auto size = static_cast<std::uint32_t>(exif.size());
    file += "EXIF";
    for (int shift = 0; shift < 32; shift += 8)
        file.push_back(char(size >> shift));
    file += exif;
    // RIFF chunks start at even offsets. The padding byte is not counted in the chunk's own size:
    // 19 bytes are declared as 19 but take up 20.
    if (size % 2)
        file.push_back('\0');
    // The RIFF size leaves out its own eight-byte header but includes any padding, so it is
    // computed once the file is complete.
    const auto riffSize = static_cast<std::uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i)
        file[4 + i] = char(riffSize >> (8 * i));
    return Bytes(file.begin(), file.end());
}

TEST(ImageTest, TheExifBlockAlwaysCarriesItsHeader) {
    using namespace std::string_view_literals;
    // A TIFF structure of one empty directory, in both byte orders.
    const auto intel = "II*\0\x08\0\0\0\0\0\0\0\0\0"sv;
    const auto motorola = "MM\0*\0\0\0\x08\0\0\0\0\0\0"sv;
    const auto header = "Exif\0\0"sv;
    // A block that already has the header must not get a second one, a bare TIFF structure in
    // either byte order gains it, and anything else yields no EXIF data.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {std::string(header) + std::string(intel), std::string(header) + std::string(intel)},
        {std::string(intel), std::string(header) + std::string(intel)},
        {std::string(motorola), std::string(header) + std::string(motorola)},
        {"Exifz\0\0" + std::string(intel), std::nullopt},
        {"not a picture's metadata", std::nullopt},
    };
    for (const auto& [chunk, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(chunk));
        const Image image = valueOf(Image::load(webpWithExifChunk(chunk)));
        // Unusable metadata must not stop the picture itself from loading.
        ASSERT_EQ(image.width(), 8);
        const auto exif = image.exifData();
        EXPECT_EQ(exif ? std::optional(std::string(exif->begin(), exif->end())) : std::nullopt,
                  expected);
    }
}

TEST(ImageTest, OrientationIsCarriedWithoutTouchingThePixels) {
    const Image picture = gradient(30, 20);
    EXPECT_EQ(picture.orientation(), 1);
    // Marking returns a new image, so the original must still report 1 afterwards. The pixels stay
    // as stored, and the mark has to survive a resize.
    const Image marked = picture.withOrientation(6);
    EXPECT_EQ(marked.orientation(), 6);
    EXPECT_EQ(picture.orientation(), 1);
    EXPECT_EQ(valueOf(marked.pixels()), valueOf(picture.pixels()));
    EXPECT_EQ(valueOf(marked.resized(15, 10)).orientation(), 6);
}

} // namespace
