// The camera's image work: choosing, turning, scaling and encoding the picture, its metadata, and
// the temporary copies. Runs on any thread and touches no plugin state.
#include "CropScaleOrientation.hpp"
#include "Platform/Base64.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/Log.hpp"
#include "Platform/SandboxFolders.hpp"
#include "Platform/URL.hpp"
#include "TEVCamera.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <glib.h>

namespace {

using Platform::Bytes;
using Platform::Image;
using Platform::ImageMetadata;

// A JPEG whose grid is not upright says how to show it, as every camera's JPEG does.
Bytes withOrientation(Bytes jpeg, int orientation) {
    // Orientation 1 means the pixel grid is already upright, so the encoder's bytes go back
    // untouched, without an added Exif block.
    if (orientation == 1)
        return jpeg;
    ImageMetadata metadata;
    metadata.setOrientation(orientation);
    auto tagged = Platform::jpegWithExif(jpeg, metadata.exifBlock());
    // When the block can't be attached, the untagged JPEG is returned, so the caller still gets a
    // picture.
    return tagged ? std::move(*tagged) : std::move(jpeg);
}

// The picture's metadata as it is written with the picture: its orientation and size are the
// encoded picture's, whatever they were in the original.
Bytes withMetadata(const Bytes& jpeg, ImageMetadata metadata, const Image& image) {
    metadata.setOrientation(image.orientation());
    metadata.setPixelSize(image.width(), image.height());
    auto tagged = Platform::jpegWithExif(jpeg, metadata.exifBlock());
    // A failure here costs the metadata only: it is logged and the JPEG is returned as it was
    // passed in, still carrying any orientation processImage gave it.
    if (!tagged) {
        Platform::log("Can't attach image metadata");
        return jpeg;
    }
    return std::move(*tagged);
}

// Writes the file whole or not at all; the system's words on failure.
std::optional<std::string> writeAtomically(const std::filesystem::path& path, const Bytes& bytes) {
    // GLib writes a temporary file beside the target and renames it over the path, so a reader
    // never meets half a picture. The rename also replaces the empty file tempFilePath left under
    // this name. On failure GLib allocates the error, whose text must be copied before it is
    // freed.
    GError* error = nullptr;
    if (g_file_set_contents(path.c_str(), reinterpret_cast<const char*>(bytes.data()),
                            gssize(bytes.size()), &error))
        return std::nullopt;
    std::string description = error->message;
    g_error_free(error);
    return description;
}

} // namespace

// Picks the edited picture only when editing was allowed and one exists, else the original, then
// scales or turns it. Scaling is tried first and ends the work. If it fails, the full-size picture
// carries on to the orientation step rather than failing the request.
std::optional<Image> TEVCamera::retrieveImage(const TEVPickedMedia& info,
                                              const TEVPictureOptions& options) {
    std::optional<Image> image =
        options.allowsEditing && info.editedImage ? info.editedImage : info.originalImage;
    if (!image)
        return std::nullopt;
    // Scaling draws the picture upright at the size it is shown at, which is the size the
    // upright copy has: the same picture as turning first, without turning the full-size one.
    if (options.hasTargetSize())
        if (auto scaled = imageByScalingNotCroppingForSize(*image, options.targetSize))
            return scaled;
    // If turning fails, the picture keeps its orientation value. processImage then writes that
    // into a JPEG, or tries the turn once more for a PNG.
    if (options.correctOrientation)
        if (auto upright = imageCorrectedForCaptureOrientation(*image))
            image = std::move(upright);
    return image;
}

// Answers either the encoded bytes or a text saying why there are none. The MIME type is set
// before encoding starts, so it is filled in even when the encoder fails, but left alone for an
// unsupported type.
std::variant<Bytes, std::string> TEVCamera::processImage(const Image& image,
                                                         const TEVPictureOptions& options,
                                                         std::string& outMime) {
    if (options.encodingType == EncodingTypeJPEG) {
        outMime = MIME_JPEG;
        // The fraction becomes a whole percentage from 1 to 100: 0.5 gives 50, 0 is raised to 1
        // and 1.5 is lowered to 100. Rounding, not truncating, keeps a float product just under a
        // whole number from dropping a step.
        const int quality =
            std::clamp(int(std::lround(options.jpegCompressionQuality() * 100)), 1, 100);
        auto jpeg = image.jpeg(quality);
        if (auto* failure = std::get_if<std::string>(&jpeg))
            return *failure;
        return withOrientation(std::get<Bytes>(std::move(jpeg)), image.orientation());
    }
    if (options.encodingType == EncodingTypePNG) {
        outMime = MIME_PNG;
        // PNG carries no orientation a browser reads, so its pixels are always upright.
        std::optional<Image> upright = image;
        if (image.orientation() != 1)
            upright = imageCorrectedForCaptureOrientation(image);
        // A failed turn ends in an error, because a PNG of the unturned pixels would be shown
        // sideways with nothing to correct it.
        if (!upright)
            return std::string("could not turn the picture upright");
        auto png = upright->png();
        if (auto* failure = std::get_if<std::string>(&png))
            return *failure;
        return std::get<Bytes>(std::move(png));
    }
    return "encoding type " + std::to_string(options.encodingType) + " is not supported";
}

// Loads the file again to reach its Exif block. The answer is empty when the file doesn't load or
// holds no such block, and resultForImage then goes on without metadata.
std::optional<ImageMetadata> TEVCamera::getImageMetadataFromAsset(const std::filesystem::path& asset) {
    std::optional<ImageMetadata> metadata;
    auto loaded = Image::load(asset);
    if (const auto* image = std::get_if<Image>(&loaded))
        if (const auto block = image->exifData())
            metadata = ImageMetadata::fromExifBlock(*block);
    if (metadata)
        Platform::log("Metadata of selected image" + metadata->description().dump());
    else
        Platform::log("Can't read image metadata");
    return metadata;
}

std::string TEVCamera::getMimeForEncoding(std::uint64_t encoding) {
    return encoding == EncodingTypePNG ? MIME_PNG : MIME_JPEG;
}

std::string TEVCamera::formatAsDataURI(const Bytes& bytes, const std::string& mime) {
    std::string uri = "data:" + mime + ";base64,";
    Platform::Base64::encodeAppend(uri, bytes);
    return uri;
}

// Creates the file as it picks the name, so two threads asking within the same second can't get
// the same path. At second 1000 the names tried are tev_photo_1000.jpg, tev_photo_1000-1.jpg,
// tev_photo_1000-2.jpg and so on. The empty file stays for the caller to write over.
std::filesystem::path TEVCamera::tempFilePath(const std::string& extension) {
    const auto folder = Platform::SandboxFolders::current().temporary();
    const long seconds = long(std::time(nullptr));
    std::filesystem::path path = folder / Platform::format("tev_photo_%ld.%s", seconds, extension.c_str());
    for (int taken = 1;; ++taken) {
        const Platform::FileDescriptor made(
            open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        // Any other failure is the writer's to report.
        if (made || errno != EEXIST)
            return path;
        path = folder / Platform::format("tev_photo_%ld-%d.%s", seconds, taken, extension.c_str());
    }
}

// Takes a picked picture through loading, retrieveImage and processImage, then ends in one of
// three ways: a finished result (an error or a data URI), a file path, or bytes and metadata left
// pending for the location. The first failing step fills in the result and stops.
TEVImageResult TEVCamera::resultForImage(const TEVPictureOptions& options,
                                         const TEVPickedMedia& info, bool locationFlow) {
    TEVImageResult outcome;
    // A copy, so that the loaded original can be added without changing the caller's media.
    TEVPickedMedia media = info;
    if (!media.originalImage && media.asset) {
        auto loaded = Image::load(*media.asset);
        if (auto* failure = std::get_if<std::string>(&loaded)) {
            outcome.result = TEVPluginResult::messageAsString(TEVCommandStatus_IO_EXCEPTION, *failure);
            return outcome;
        }
        media.originalImage = std::get<Image>(std::move(loaded));
    }
    const std::optional<Image> image = retrieveImage(media, options);
    if (!image) {
        outcome.result =
            TEVPluginResult::messageAsString(TEVCommandStatus_IO_EXCEPTION, "no picture to answer");
        return outcome;
    }
    std::string mime;
    auto encoded = processImage(*image, options, mime);
    if (auto* failure = std::get_if<std::string>(&encoded)) {
        outcome.result = TEVPluginResult::messageAsString(TEVCommandStatus_IO_EXCEPTION, *failure);
        return outcome;
    }
    Bytes bytes = std::get<Bytes>(std::move(encoded));
    // The album gets the picture after scaling and turning, not the encoded bytes. It is set
    // before the branches below, so the pending outcome carries it too.
    if (options.saveToPhotoAlbum)
        outcome.albumImage = image;

    std::optional<ImageMetadata> metadata;
    // A PNG skips this whole block: it is never left pending and gets no metadata from the
    // original.
    if (options.encodingType == EncodingTypeJPEG) {
        // The picture waits here for its location, whatever the destination, so no file is written
        // and no result is set. Only the Exif dictionary is kept, with its size changed to that of
        // the picture as encoded.
        if (locationFlow && media.mediaMetadata) {
            outcome.pendingData = std::move(bytes);
            outcome.pendingMetadata = media.mediaMetadata->keeping({ImageMetadata::Dictionary::Exif});
            outcome.pendingMetadata->setPixelSize(image->width(), image->height());
            return outcome;
        }
        // Only the photo library source reads the original's metadata; the saved photos album does
        // not.
        if (options.sourceType == SourceTypePhotoLibrary && media.asset)
            if (auto read = getImageMetadataFromAsset(*media.asset))
                metadata = read->keeping({ImageMetadata::Dictionary::TIFF,
                                          ImageMetadata::Dictionary::Exif,
                                          ImageMetadata::Dictionary::GPS});
    }

    // This returns before the metadata is attached, so what was read from the library goes into
    // files only. Any other destination value, the native URI included, leads to a file.
    if (options.destinationType == DestinationTypeDataUrl) {
        outcome.result =
            TEVPluginResult::messageAsString(TEVCommandStatus_OK, formatAsDataURI(bytes, mime));
        return outcome;
    }
    if (metadata)
        bytes = withMetadata(bytes, std::move(*metadata), *image);
    const auto path = tempFilePath(options.encodingType == EncodingTypePNG ? "png" : "jpg");
    if (auto failure = writeAtomically(path, bytes))
        outcome.result = TEVPluginResult::messageAsString(TEVCommandStatus_IO_EXCEPTION, *failure);
    else
        outcome.file = path;
    return outcome;
}

std::string TEVCamera::createTmpVideo(const std::filesystem::path& movie) {
    std::string extension = movie.extension().string();
    // The extension comes with its dot while tempFilePath adds its own: ".mp4" is passed on as
    // "mp4".
    if (!extension.empty())
        extension.erase(0, 1);
    const auto copy = tempFilePath(extension);
    std::error_code error;
    // Overwriting is required because tempFilePath has already created an empty file at this path;
    // without it the copy would fail on the existing file.
    std::filesystem::copy_file(movie, copy, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error)
        Platform::log("Failed to copy the video: " + error.message());
    return Platform::URL::fileURLWithPath(copy).absoluteString();
}
