#include "Platform/Image.hpp"

#include <array>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vips/vips.h>

namespace Platform {

struct Image::Source {
    std::string loader;                 // the libvips loader that reads it
    std::filesystem::path path;         // read from this file, or
    std::shared_ptr<const Bytes> bytes; // from these bytes (the image points into them)

    // Reads the picture with its loader; `shrink` above 1 asks JPEG's loader to decode it at
    // that fraction of its size. Null on failure, with the reason in libvips's error buffer.
    VipsImage* read(VipsAccess access, int shrink = 1) const;
};

namespace {

void startVips() {
    static std::once_flag started;
    std::call_once(started, [] {
        if (VIPS_INIT("tevara") != 0)
            vips_error_clear();
        // Loaders that hand files to big outside libraries (ImageMagick, PDF, SVG, Matlab ...)
        // are off; the operation cache would keep decoded pictures alive between requests.
        vips_block_untrusted_set(TRUE);
        vips_cache_set_max(0);
        // One worker per pipeline, whatever the machine or VIPS_CONCURRENCY says: libvips's
        // pool takes its error flag before its last workers are done, so with several workers
        // a picture whose last tiles fail to decode (a cut-off file) could come out finished,
        // its end gray (with eight or more, nearly always). Decoding and encoding run on one
        // thread anyway: a 12-megapixel photo takes about a tenth longer on many cores, and
        // a quarter less memory.
        vips_concurrency_set(1);
    });
}

std::string vipsFailure(std::string_view what) {
    std::string detail = vips_error_buffer();
    vips_error_clear();
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' '))
        detail.pop_back();
    return detail.empty() ? std::string(what) : std::string(what) + ": " + detail;
}

// The loaders trusted with outside files. Only their own checks look at a file's first bytes:
// libvips's search for a loader would run every loader's check on them, ImageMagick's among
// them, even with that loader blocked.
constexpr std::array<std::string_view, 6> kTrustedLoaders = {"jpegload", "pngload", "webpload",
                                                             "heifload", "gifload", "tiffload"};

// The trusted loader whose check `takes` passes (called with the loader's name, "_buffer" added
// for bytes); empty when none does.
template <class Check> std::string trustedLoader(std::string_view suffix, Check takes) {
    for (const auto name : kTrustedLoaders) {
        std::string loader = std::string(name).append(suffix);
        if (takes(loader.c_str()))
            return loader;
    }
    vips_error_clear();
    return {};
}

// libjpeg reads a buffer that ends early as a warning (it pads the data with an end marker),
// where a file that ends early is an error; so bytes fail on warnings to refuse cut-off data too.
constexpr VipsFailOn kBytesFailOn = VIPS_FAIL_ON_WARNING;

// A VipsImage reference that is given up unless handed on.
struct Ref {
    VipsImage* image = nullptr;
    ~Ref() {
        if (image)
            g_object_unref(image);
    }
    VipsImage* release() { return std::exchange(image, nullptr); }
};

// The JPEG decoder's scale-down (1, 2, 4 or 8) that leaves both sides at least the target's.
int jpegShrinkFor(VipsImage* image, int width, int height) {
    const char* loader = nullptr;
    if (vips_image_get_typeof(image, VIPS_META_LOADER))
        vips_image_get_string(image, VIPS_META_LOADER, &loader);
    if (!loader || !std::string_view(loader).starts_with("jpegload"))
        return 1;
    int shrink = 8;
    while (shrink > 1 && (vips_image_get_width(image) / shrink < width ||
                          vips_image_get_height(image) / shrink < height))
        shrink /= 2;
    return shrink;
}

std::optional<std::string> checkDeclaredSize(VipsImage* image) {
    const auto pixels = std::uint64_t(vips_image_get_width(image)) *
                        std::uint64_t(vips_image_get_height(image));
    if (pixels == 0)
        return "image has no pixels";
    if (pixels > Image::kMaxPixels)
        return "image too large: " + std::to_string(vips_image_get_width(image)) + "x" +
               std::to_string(vips_image_get_height(image));
    return std::nullopt;
}

} // namespace

VipsImage* Image::Source::read(VipsAccess access, int shrink) const {
    const char* const shrinkOption = shrink > 1 ? "shrink" : nullptr; // ends the options if not
    VipsImage* out = nullptr;
    int failed = 0;
    if (bytes) {
        VipsBlob* blob = vips_blob_new(nullptr, bytes->data(), bytes->size());
        failed = vips_call(loader.c_str(), blob, &out, "access", access, "fail_on", kBytesFailOn,
                           shrinkOption, shrink, nullptr);
        vips_area_unref(VIPS_AREA(blob));
    } else {
        failed = vips_call(loader.c_str(), path.c_str(), &out, "access", access, "fail_on",
                           VIPS_FAIL_ON_TRUNCATED, shrinkOption, shrink, nullptr);
    }
    return failed ? nullptr : out;
}

Image::Image(void* vipsImage, std::shared_ptr<const Source> source)
    : image_(vipsImage), source_(std::move(source)) {}

Image::Image(const Image& other) : image_(other.image_), source_(other.source_) {
    g_object_ref(image_);
}

Image& Image::operator=(const Image& other) {
    if (this != &other) {
        Image copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Image::Image(Image&& other) noexcept
    : image_(std::exchange(other.image_, nullptr)), source_(std::move(other.source_)) {}

Image& Image::operator=(Image&& other) noexcept {
    if (this != &other) {
        if (image_)
            g_object_unref(image_);
        image_ = std::exchange(other.image_, nullptr);
        source_ = std::move(other.source_);
    }
    return *this;
}

Image::~Image() {
    if (image_)
        g_object_unref(image_);
}

ImageOutcome<Image> Image::load(const std::filesystem::path& path) {
    startVips();
    std::string loader =
        trustedLoader("", [&](const char* name) { return vips_foreign_is_a(name, path.c_str()); });
    if (loader.empty())
        return std::string("not an image file of a known kind");
    return loaded(std::make_shared<Source>(Source{std::move(loader), path, nullptr}));
}

ImageOutcome<Image> Image::load(std::span<const std::uint8_t> bytes) {
    startVips();
    std::string loader = trustedLoader("_buffer", [&](const char* name) {
        return vips_foreign_is_a_buffer(name, bytes.data(), bytes.size());
    });
    if (loader.empty())
        return std::string("not an image of a known kind");
    auto kept = std::make_shared<const Bytes>(bytes.begin(), bytes.end());
    return loaded(std::make_shared<Source>(Source{std::move(loader), {}, std::move(kept)}));
}

ImageOutcome<Image> Image::loaded(std::shared_ptr<const Source> source) {
    Ref image{source->read(VIPS_ACCESS_RANDOM)};
    if (!image.image)
        return vipsFailure("could not read image");
    if (auto refused = checkDeclaredSize(image.image))
        return *refused;
    return Image(image.release(), std::move(source));
}

Image Image::fromPixels(int width, int height, int bands, std::span<const std::uint8_t> pixels) {
    startVips();
    Ref raw{vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, bands,
                                            VIPS_FORMAT_UCHAR)};
    VipsImage* typed = nullptr;
    const auto interpretation = bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
    if (!raw.image || vips_copy(raw.image, &typed, "interpretation", interpretation, nullptr) != 0) {
        // Only a size that does not match the pixels gets here: a caller's mistake.
        vips_error_clear();
        return fromPixels(1, 1, 3, std::array<std::uint8_t, 3>{});
    }
    return Image(typed, nullptr);
}

int Image::width() const {
    return vips_image_get_width(static_cast<VipsImage*>(image_));
}

int Image::height() const {
    return vips_image_get_height(static_cast<VipsImage*>(image_));
}

int Image::bands() const {
    return vips_image_get_bands(static_cast<VipsImage*>(image_));
}

int Image::orientation() const {
    const int value = vips_image_get_orientation(static_cast<VipsImage*>(image_));
    return value >= 1 && value <= 8 ? value : 1;
}

Image Image::withOrientation(int orientation) const {
    VipsImage* copy = nullptr;
    if (vips_copy(static_cast<VipsImage*>(image_), &copy, nullptr) != 0) {
        vips_error_clear();
        return *this;
    }
    vips_image_set_int(copy, VIPS_META_ORIENTATION, orientation);
    // Still the same pixels: a later resize may still read them shrunk from the source.
    return Image(copy, source_);
}

std::optional<Bytes> Image::exifData() const {
    auto* image = static_cast<VipsImage*>(image_);
    if (!vips_image_get_typeof(image, VIPS_META_EXIF_NAME))
        return std::nullopt;
    const void* data = nullptr;
    size_t length = 0;
    if (vips_image_get_blob(image, VIPS_META_EXIF_NAME, &data, &length) != 0) {
        vips_error_clear();
        return std::nullopt;
    }
    // JPEG's APP1 block starts with the EXIF header; WebP's and PNG's EXIF chunks hold the TIFF
    // structure alone, which gets the header so every reader of the block finds the same form.
    // Anything else in the chunk is not EXIF.
    const std::string_view block(static_cast<const char*>(data), length);
    constexpr std::string_view header("Exif\0\0", 6);
    Bytes exif;
    if (!block.starts_with(header)) {
        if (!block.starts_with(std::string_view("II*\0", 4)) &&
            !block.starts_with(std::string_view("MM\0*", 4)))
            return std::nullopt;
        exif.assign(header.begin(), header.end());
    }
    exif.insert(exif.end(), block.begin(), block.end());
    return exif;
}

ImageOutcome<Image> Image::derived(void* vipsImageOrNull) const {
    if (!vipsImageOrNull)
        return vipsFailure("could not process image");
    return Image(vipsImageOrNull, nullptr);
}

ImageOutcome<Image> Image::resized(int width, int height) const {
    if (width <= 0 || height <= 0)
        return std::string("no room for the image");
    auto* in = static_cast<VipsImage*>(image_);
    VipsImage* out = nullptr;
    Ref reloaded;
    if (source_) {
        // Straight from its file: read it again, top to bottom, and where the format can, decoded
        // at a fraction of its size (JPEG's DCT scaling by 2, 4 or 8, never below the target), so
        // the full picture is never in memory and the resampler has less to do.
        reloaded.image = source_->read(VIPS_ACCESS_SEQUENTIAL, jpegShrinkFor(in, width, height));
        if (!reloaded.image)
            return vipsFailure("could not read image");
        in = reloaded.image;
    }
    if (vips_resize(in, &out, double(width) / vips_image_get_width(in), "vscale",
                    double(height) / vips_image_get_height(in), "kernel", VIPS_KERNEL_LANCZOS3,
                    nullptr) != 0)
        return vipsFailure("could not resize image");
    Ref sized{out};
    // The file's own orientation may have been overridden on this image.
    vips_image_set_int(out, VIPS_META_ORIENTATION, orientation());
    // The resampler rounds each side on its own; trim or pad the odd pixel so the size is the
    // one asked for.
    if (vips_image_get_width(out) != width || vips_image_get_height(out) != height) {
        VipsImage* exact = nullptr;
        if (vips_embed(out, &exact, 0, 0, width, height, "extend", VIPS_EXTEND_COPY, nullptr) != 0)
            return vipsFailure("could not resize image");
        return derived(exact);
    }
    return derived(sized.release());
}

ImageOutcome<Image> Image::rotatedClockwise(int quarterTurns) const {
    constexpr std::array<VipsAngle, 4> angles = {VIPS_ANGLE_D0, VIPS_ANGLE_D90, VIPS_ANGLE_D180,
                                                 VIPS_ANGLE_D270};
    const VipsAngle angle = angles[((quarterTurns % 4) + 4) % 4];
    if (angle == VIPS_ANGLE_D0)
        return *this;
    // Turning reads the input out of order; a resampled image comes from a pipeline that reads
    // its source once, top to bottom, so it is kept in memory first (it is small by then).
    Ref memory{source_ ? nullptr : vips_image_copy_memory(static_cast<VipsImage*>(image_))};
    if (!source_ && !memory.image)
        return vipsFailure("could not rotate image");
    VipsImage* out = nullptr;
    if (vips_rot(memory.image ? memory.image : static_cast<VipsImage*>(image_), &out, angle,
                 nullptr) != 0)
        return vipsFailure("could not rotate image");
    return derived(out);
}

ImageOutcome<Image> Image::mirroredLeftToRight() const {
    VipsImage* out = nullptr;
    if (vips_flip(static_cast<VipsImage*>(image_), &out, VIPS_DIRECTION_HORIZONTAL, nullptr) != 0)
        return vipsFailure("could not mirror image");
    return derived(out);
}

ImageOutcome<Bytes> Image::jpeg(int quality) const {
    void* buffer = nullptr;
    size_t length = 0;
    if (vips_jpegsave_buffer(static_cast<VipsImage*>(image_), &buffer, &length, "Q", quality,
                             "strip", TRUE, nullptr) != 0)
        return vipsFailure("could not encode JPEG");
    Bytes bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
    g_free(buffer);
    return bytes;
}

ImageOutcome<Bytes> Image::png() const {
    void* buffer = nullptr;
    size_t length = 0;
    if (vips_pngsave_buffer(static_cast<VipsImage*>(image_), &buffer, &length, "strip", TRUE,
                            nullptr) != 0)
        return vipsFailure("could not encode PNG");
    Bytes bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
    g_free(buffer);
    return bytes;
}

ImageOutcome<Bytes> Image::pixels() const {
    VipsImage* bytesImage = nullptr;
    if (vips_cast_uchar(static_cast<VipsImage*>(image_), &bytesImage, nullptr) != 0)
        return vipsFailure("could not read pixels");
    Ref kept{bytesImage};
    size_t length = 0;
    void* memory = vips_image_write_to_memory(bytesImage, &length);
    if (!memory)
        return vipsFailure("could not read pixels");
    Bytes bytes(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + length);
    g_free(memory);
    return bytes;
}

} // namespace Platform
