// EXIF blocks of pictures the camera plugin takes from the library (any picture the user
// picked, from any camera or site): read, described, narrowed to some dictionaries and written
// into the JPEG the page gets.
//
// Input: the block ("Exif\0\0" and a TIFF structure, or anything else).
//
// Properties: the description is JSON whose texts are all UTF-8; what is written reads back as
// it was written (the description of a block read from a written block is that block's), with
// only the dictionaries kept; and a written block goes into a JPEG whole, as its one EXIF
// segment.

#include "FuzzSupport.hpp"
#include "Platform/Image.hpp"
#include "Platform/ImageMetadata.hpp"

#include <variant>

using Platform::Bytes;
using Platform::ImageMetadata;
using Dictionary = Platform::ImageMetadata::Dictionary;

namespace {

const Bytes& smallJpeg() {
    static const Bytes jpeg = [] {
        const Bytes pixels(8 * 8 * 3, 100);
        return std::get<Bytes>(Platform::Image::fromPixels(8, 8, 3, pixels).jpeg(80));
    }();
    return jpeg;
}

std::string shown(const ImageMetadata& metadata) {
    return metadata.description().dump();
}

// Read back from what it writes; the first reading of a block may drop what its writer would
// not write again, so what is compared is a written block read back.
ImageMetadata rewritten(const ImageMetadata& metadata, std::string_view what) {
    auto again = ImageMetadata::fromExifBlock(metadata.exifBlock());
    FuzzSupport::check(again.has_value(), "a written block does not read back", what);
    return std::move(*again);
}

void checkEmbedding(const Bytes& block, const std::string& what) {
    const auto tagged = Platform::jpegWithExif(smallJpeg(), block);
    FuzzSupport::check(tagged.has_value() == (block.size() <= 0xffff - 2),
                       "a block was refused for a JPEG, or one too large taken", what);
    if (!tagged)
        return;
    const auto loaded = Platform::Image::load(*tagged);
    const auto* image = std::get_if<Platform::Image>(&loaded);
    FuzzSupport::check(image && image->exifData() == block,
                       "a JPEG does not hold the block it was given", what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::prepare();
    const auto metadata = ImageMetadata::fromExifBlock(std::span(data, size));
    if (!metadata)
        return 0;
    FuzzSupport::check(FuzzSupport::allTextIsUTF8(metadata->description()),
                       "a description holds text that is not UTF-8");
    const std::string what = shown(*metadata);

    const ImageMetadata once = rewritten(*metadata, what);
    const std::string onceShown = shown(once);
    const std::string twiceShown = shown(rewritten(once, what));
    if (twiceShown != onceShown)
        FuzzSupport::fail("a written block reads back otherwise", onceShown + "\n" + twiceShown);

    for (const Dictionary kept : {Dictionary::TIFF, Dictionary::Exif, Dictionary::GPS}) {
        const ImageMetadata narrowed = once.keeping({kept});
        for (const Dictionary dictionary : {Dictionary::TIFF, Dictionary::Exif, Dictionary::GPS})
            FuzzSupport::check(narrowed.has(dictionary) ==
                                   (dictionary == kept && once.has(dictionary)),
                               "keeping a dictionary keeps another or loses it", what);
    }
    checkEmbedding(once.exifBlock(), what);
    return 0;
}
