// Pictures handed to the camera and image plugins: their headers decide what is decoded. The
// fuzzer's inputs stay small, so what it reaches are the headers and the limits.
//
// Properties: a picture that loads has a size within the pixel limit and an orientation from 1
// to 8; a small one decodes to exactly its announced pixels, and its EXIF block, if any, starts
// with the EXIF header.

#include "FuzzSupport.hpp"
#include "Platform/Image.hpp"

#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::prepare();
    auto loaded = Platform::Image::load(std::span<const std::uint8_t>(data, size));
    auto* image = std::get_if<Platform::Image>(&loaded);
    if (!image)
        return 0;
    const auto width = static_cast<std::uint64_t>(image->width());
    const auto height = static_cast<std::uint64_t>(image->height());
    FuzzSupport::check(width >= 1 && height >= 1 && width * height <= Platform::Image::kMaxPixels,
                       "a picture past the pixel limit was loaded");
    FuzzSupport::check(image->orientation() >= 1 && image->orientation() <= 8,
                       "an orientation outside 1 to 8");
    if (const auto exif = image->exifData())
        FuzzSupport::check(exif->size() >= 6 && std::equal(exif->begin(), exif->begin() + 6,
                                                           std::begin("Exif\0\0")),
                           "an EXIF block without its header");
    // Decoding a large declared size from a few bytes costs the fuzzer seconds and shows nothing
    // the limit does not.
    if (width * height > 256 * 256)
        return 0;
    const auto pixels = image->pixels();
    if (const auto* bytes = std::get_if<Platform::Bytes>(&pixels))
        FuzzSupport::check(bytes->size() == width * height * static_cast<std::uint64_t>(image->bands()),
                           "decoded pixels do not fill the picture's size");
    return 0;
}
