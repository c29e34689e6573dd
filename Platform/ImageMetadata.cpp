/*
 * Reads, edits and writes EXIF data through libexif, and splices an EXIF block into an encoded
 * JPEG. Each metadata object owns one libexif tree; the setters replace entries in its IFDs,
 * encoding numbers in the tree's byte order, and saving turns the tree back into bytes. Copies are
 * made by saving one tree and loading the bytes into another. The JPEG splice works on bytes alone
 * and can take a saved block as it is.
 */
#include "Platform/ImageMetadata.hpp"

#include "Platform/Text.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

namespace Platform {

// Owns one reference to the libexif tree. Copying is deleted because two owners would give up the
// same reference twice.
struct ImageMetadata::Data {
    explicit Data(ExifData* owned) : exif(owned) {}
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    ~Data() { exif_data_unref(exif); }
    ExifData* exif;
};

namespace {

// The GPS dictionary's own tags, by their numbers in the EXIF standard.
constexpr ExifTag kGPSVersionID = ExifTag(0x0000);
// Tag numbers are only unique within an IFD (the interoperability IFD also uses 1 and 2), so these
// belong with the GPS IFD's content alone.
constexpr ExifTag kGPSLatitudeRef = ExifTag(0x0001);
constexpr ExifTag kGPSLatitude = ExifTag(0x0002);
constexpr ExifTag kGPSLongitudeRef = ExifTag(0x0003);
constexpr ExifTag kGPSLongitude = ExifTag(0x0004);
constexpr ExifTag kGPSAltitudeRef = ExifTag(0x0005);
constexpr ExifTag kGPSAltitude = ExifTag(0x0006);
constexpr ExifTag kGPSTimeStamp = ExifTag(0x0007);
constexpr ExifTag kGPSDateStamp = ExifTag(0x001d);

// Kept as read: no tags made up to satisfy the standard, none dropped for being unknown.
ExifData* newExifData() {
    ExifData* exif = exif_data_new();
    // libexif switches both options on for a new tree, so they must be cleared before anything is
    // loaded into it.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_unset_option(exif, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    return exif;
}

void clear(ExifContent* content) {
    // Removing an entry moves the later ones down and lowers the count, so the next one to remove
    // is at index 0 again.
    while (content->count > 0)
        exif_content_remove_entry(content, content->entries[0]);
}

// IFD 1 describes the thumbnail and `data` holds its bytes, so both go together. The pointer is
// reset because libexif frees it again with the tree otherwise.
void dropThumbnail(ExifData* exif) {
    clear(exif->ifd[EXIF_IFD_1]);
    if (exif->data) {
        free(exif->data);
        exif->data = nullptr;
        exif->size = 0;
    }
}

// A dictionary with one IFD names it twice, so callers can loop over the pair; clearing an IFD a
// second time does nothing. The first element is the dictionary's main IFD, which has() relies on.
std::array<ExifIfd, 2> ifdsOf(ImageMetadata::Dictionary dictionary) {
    switch (dictionary) {
    case ImageMetadata::Dictionary::TIFF:
        return {EXIF_IFD_0, EXIF_IFD_0};
    case ImageMetadata::Dictionary::Exif:
        // The interoperability IFD hangs off the EXIF IFD and goes with it.
        return {EXIF_IFD_EXIF, EXIF_IFD_INTEROPERABILITY};
    case ImageMetadata::Dictionary::GPS:
        break;
    }
    return {EXIF_IFD_GPS, EXIF_IFD_GPS};
}

// A fresh entry for `tag` in `content` (an earlier one is replaced), with room for its values.
ExifEntry* replaceEntry(ExifContent* content, ExifTag tag, ExifFormat format,
                        unsigned long components) {
    // libexif refuses to add a tag an IFD already holds, so the old entry has to go first;
    // otherwise the new one would be freed below and the returned pointer would dangle.
    if (ExifEntry* old = exif_content_get_entry(content, tag))
        exif_content_remove_entry(content, old);
    ExifMem* memory = exif_mem_new_default();
    ExifEntry* entry = exif_entry_new_mem(memory);
    entry->tag = tag;
    entry->format = format;
    entry->components = components;
    entry->size = exif_format_get_size(format) * components;
    entry->data = static_cast<unsigned char*>(exif_mem_alloc(memory, entry->size));
    exif_content_add_entry(content, entry);
    // The content now holds its own reference, so the local ones are dropped. The returned pointer
    // is borrowed and lasts until the entry is replaced or cleared.
    exif_entry_unref(entry);
    exif_mem_unref(memory);
    return entry;
}

// EXIF counts the closing NUL of a text as a component, so "N" is stored as two.
void setText(ExifContent* content, ExifTag tag, const std::string& text) {
    ExifEntry* entry = replaceEntry(content, tag, EXIF_FORMAT_ASCII, text.size() + 1);
    std::memcpy(entry->data, text.c_str(), text.size() + 1);
}

void setRationals(ExifData* exif, ExifContent* content, ExifTag tag,
                  std::initializer_list<ExifRational> values) {
    ExifEntry* entry = replaceEntry(content, tag, EXIF_FORMAT_RATIONAL, values.size());
    const ExifByteOrder order = exif_data_get_byte_order(exif);
    unsigned offset = 0;
    for (const ExifRational value : values) {
        exif_set_rational(entry->data + offset, order, value);
        offset += exif_format_get_size(EXIF_FORMAT_RATIONAL);
    }
}

// A value as a fraction with `denominator`, rounded.
ExifRational fraction(double value, ExifLong denominator) {
    // For example, 12.34 with denominator 100 becomes 1234/100.
    return {ExifLong(std::lround(value * denominator)), denominator};
}

// Absolute degrees as whole degrees, whole minutes and seconds to 1/10000.
void setDegrees(ExifData* exif, ExifContent* content, ExifTag tag, float degrees) {
    // The sign is dropped here and belongs in the matching Ref tag. For example, -48.5625 gives 48
    // degrees, 0.5625 * 60 = 33.75 so 33 minutes, and 0.75 * 60 = 45 seconds, stored as
    // 450000/10000.
    const double value = std::fabs(double(degrees));
    const double whole = std::floor(value);
    const double minutes = std::floor((value - whole) * 60);
    const double seconds = ((value - whole) * 60 - minutes) * 60;
    setRationals(exif, content, tag, {{ExifLong(whole), 1}, {ExifLong(minutes), 1},
                                      fraction(seconds, 10000)});
}

} // namespace

ImageMetadata::ImageMetadata() : data_(std::make_unique<Data>(newExifData())) {
    // Applies to metadata built from nothing; loading a block into the tree switches it to that
    // block's byte order.
    exif_data_set_byte_order(data_->exif, EXIF_BYTE_ORDER_INTEL);
}

ImageMetadata::ImageMetadata(std::unique_ptr<Data> data) : data_(std::move(data)) {}

std::optional<ImageMetadata> ImageMetadata::fromExifBlock(std::span<const std::uint8_t> block) {
    auto data = std::make_unique<Data>(newExifData());
    exif_data_load_data(data->exif, block.data(), unsigned(block.size()));
    dropThumbnail(data->exif);
    ImageMetadata metadata(std::move(data));
    // Loading returns no status, so a block that left all three dictionaries empty is taken as
    // unreadable. The thumbnail is already gone and does not count.
    if (!metadata.has(Dictionary::TIFF) && !metadata.has(Dictionary::Exif) &&
        !metadata.has(Dictionary::GPS))
        return std::nullopt;
    return metadata;
}

// A deep copy by saving and reloading, so edits to one object never show in the other. The default
// constructor runs first to provide a tree that keeps unknown tags.
ImageMetadata::ImageMetadata(const ImageMetadata& other) : ImageMetadata() {
    const Bytes block = other.exifBlock();
    exif_data_load_data(data_->exif, block.data(), unsigned(block.size()));
}

ImageMetadata& ImageMetadata::operator=(const ImageMetadata& other) {
    // The copy is finished before anything is replaced, so this object stays whole if copying
    // throws.
    if (this != &other)
        *this = ImageMetadata(other);
    return *this;
}

// A moved-from object has no tree left: it may be destroyed or assigned to, but the other methods
// would dereference null.
ImageMetadata::ImageMetadata(ImageMetadata&&) noexcept = default;
ImageMetadata& ImageMetadata::operator=(ImageMetadata&&) noexcept = default;
ImageMetadata::~ImageMetadata() = default;

// Works by clearing what is not listed from a full copy: keeping only GPS empties IFD 0, the EXIF
// IFD and the interoperability IFD. An empty list clears all three dictionaries.
ImageMetadata ImageMetadata::keeping(std::initializer_list<Dictionary> dictionaries) const {
    ImageMetadata copy(*this);
    for (const Dictionary dictionary :
         {Dictionary::TIFF, Dictionary::Exif, Dictionary::GPS}) {
        bool kept = false;
        for (const Dictionary wanted : dictionaries)
            kept = kept || wanted == dictionary;
        if (!kept)
            for (const ExifIfd ifd : ifdsOf(dictionary))
                clear(copy.data_->exif->ifd[ifd]);
    }
    return copy;
}

bool ImageMetadata::has(Dictionary dictionary) const {
    return data_->exif->ifd[ifdsOf(dictionary)[0]]->count > 0;
}

void ImageMetadata::setGPS(const GPSFix& fix) {
    ExifData* exif = data_->exif;
    ExifContent* gps = exif->ifd[EXIF_IFD_GPS];
    // Everything goes first, so no tag of an earlier position survives; a fix without altitude
    // would otherwise keep the old one.
    clear(gps);
    ExifEntry* version = replaceEntry(gps, kGPSVersionID, EXIF_FORMAT_BYTE, 4);
    const std::array<unsigned char, 4> v22 = {2, 2, 0, 0};
    std::memcpy(version->data, v22.data(), v22.size());

    // Rounded to float precision before splitting. Between 64 and 128 degrees neighbouring floats
    // are 2^-17 degree apart, about 0.027 seconds, so the finer decimals written below add no
    // accuracy.
    const auto latitude = float(fix.latitude);
    const auto longitude = float(fix.longitude);
    setText(gps, kGPSLatitudeRef, latitude < 0 ? "S" : "N");
    setDegrees(exif, gps, kGPSLatitude, latitude);
    setText(gps, kGPSLongitudeRef, longitude < 0 ? "W" : "E");
    setDegrees(exif, gps, kGPSLongitude, longitude);
    // NaN is treated like a missing altitude. Rationals are unsigned, so the sign goes into the
    // reference byte: -12.5 is stored as reference 1 and 1250/100.
    if (fix.altitude && !std::isnan(*fix.altitude)) {
        ExifEntry* reference = replaceEntry(gps, kGPSAltitudeRef, EXIF_FORMAT_BYTE, 1);
        reference->data[0] = *fix.altitude < 0 ? 1 : 0;
        setRationals(exif, gps, kGPSAltitude,
                     {fraction(std::fabs(double(float(*fix.altitude))), 100)});
    }

    const std::time_t seconds = std::time_t(fix.timestampMicroseconds / 1000000);
    const auto micros = fix.timestampMicroseconds % 1000000;
    std::tm utc{};
    // GPS time and date tags are in UTC. Both are taken from this one breakdown so they agree
    // around midnight.
    gmtime_r(&seconds, &utc);
    // The fraction of a second is kept in the numerator: 1 second and 500000 microseconds become
    // 1500000/1000000. Even second 60 stays far below the 32-bit limit.
    setRationals(exif, gps, kGPSTimeStamp,
                 {{ExifLong(utc.tm_hour), 1},
                  {ExifLong(utc.tm_min), 1},
                  {ExifLong(utc.tm_sec * 1000000 + micros), 1000000}});
    std::array<char, 40> date{};
    std::snprintf(date.data(), date.size(), "%04d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday);
    setText(gps, kGPSDateStamp, date.data());
}

// The value is stored as given, so callers must keep it within 1 to 8.
void ImageMetadata::setOrientation(int orientation) {
    ExifEntry* entry =
        replaceEntry(data_->exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION, EXIF_FORMAT_SHORT, 1);
    exif_set_short(entry->data, exif_data_get_byte_order(data_->exif), ExifShort(orientation));
}

std::optional<int> ImageMetadata::orientation() const {
    ExifEntry* entry = exif_content_get_entry(data_->exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    // The entry may come from a file and declare any type, so its format and count are checked
    // before two bytes are read as a short. The number itself is returned unchecked.
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1)
        return std::nullopt;
    return exif_get_short(entry->data, exif_data_get_byte_order(data_->exif));
}

void ImageMetadata::setPixelSize(int width, int height) {
    // Here `exif` is the content of the EXIF IFD, not the whole tree as in setGPS.
    ExifContent* exif = data_->exif->ifd[EXIF_IFD_EXIF];
    const ExifByteOrder order = exif_data_get_byte_order(data_->exif);
    exif_set_long(replaceEntry(exif, EXIF_TAG_PIXEL_X_DIMENSION, EXIF_FORMAT_LONG, 1)->data, order,
                  ExifLong(width));
    exif_set_long(replaceEntry(exif, EXIF_TAG_PIXEL_Y_DIMENSION, EXIF_FORMAT_LONG, 1)->data, order,
                  ExifLong(height));
}

// The text is not checked; the caller supplies EXIF's "YYYY:MM:DD HH:MM:SS" form.
void ImageMetadata::setDateTimeOriginal(const std::string& text) {
    setText(data_->exif->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL, text);
}

Bytes ImageMetadata::exifBlock() const {
    // libexif allocates the buffer and leaves it to the caller to free. If it provides none, the
    // null pointer and zero size give an empty block.
    unsigned char* saved = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data_->exif, &saved, &size);
    Bytes block(saved, saved + size);
    free(saved);
    return block;
}

JsonValue ImageMetadata::description() const {
    JsonValue description = JsonValue::object();
    const std::array<std::pair<const char*, ExifIfd>, 3> dictionaries = {
        {{"{TIFF}", EXIF_IFD_0}, {"{Exif}", EXIF_IFD_EXIF}, {"{GPS}", EXIF_IFD_GPS}}};
    for (const auto& [key, ifd] : dictionaries) {
        ExifContent* content = data_->exif->ifd[ifd];
        if (content->count == 0)
            continue;
        JsonValue values = JsonValue::object();
        for (unsigned i = 0; i < content->count; ++i) {
            ExifEntry* entry = content->entries[i];
            // The name is looked up together with the IFD because the same number can mean
            // different tags. A tag without a name is listed by its decimal number, 0x9999 as
            // "Tag39321".
            const char* name = exif_tag_get_name_in_ifd(entry->tag, ifd);
            // Longer values are cut to fit this buffer, closing NUL included.
            std::array<char, 1024> text{};
            exif_entry_get_value(entry, text.data(), unsigned(text.size()));
            // EXIF text is meant to be ASCII, yet cameras write Latin-1 or Shift JIS too.
            values[name ? std::string(name) : "Tag" + std::to_string(entry->tag)] =
                validUTF8(text.data());
        }
        description[key] = std::move(values);
    }
    return description;
}

std::optional<Bytes> jpegWithExif(std::span<const std::uint8_t> jpeg,
                                  std::span<const std::uint8_t> exifBlock) {
    // A segment's 16-bit length counts its own two bytes, which leaves 65533 for the block.
    constexpr std::size_t kSegmentRoom = 0xffff - 2;
    if (jpeg.size() < 4 || jpeg[0] != 0xff || jpeg[1] != 0xd8 || exifBlock.size() > kSegmentRoom)
        return std::nullopt;
    auto isExif = [](std::span<const std::uint8_t> payload) {
        return payload.size() >= 6 && std::memcmp(payload.data(), "Exif\0\0", 6) == 0;
    };
    auto isJfif = [](std::span<const std::uint8_t> payload) {
        return payload.size() >= 5 && std::memcmp(payload.data(), "JFIF\0", 5) == 0;
    };
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    // The APP1 marker and the big-endian length: a block of 1000 bytes gives 1002, written as 0x03
    // 0xea.
    const auto segment = Bytes{0xff, 0xe1, std::uint8_t((exifBlock.size() + 2) >> 8),
                               std::uint8_t((exifBlock.size() + 2) & 0xff)};
    bool inserted = false;
    auto insert = [&] {
        out.insert(out.end(), segment.begin(), segment.end());
        out.insert(out.end(), exifBlock.begin(), exifBlock.end());
        inserted = true;
    };
    std::size_t at = 2;
    // Walk the application segments ahead of the image data; every other one is copied as is.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xff && jpeg[at + 1] >= 0xe0 &&
           jpeg[at + 1] <= 0xef) {
        const std::size_t length = (std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
        // A length below 2 would make `length - 2` wrap around, and one past the end would read
        // outside the data.
        if (length < 2 || at + 2 + length > jpeg.size())
            return std::nullopt;
        const auto payload = jpeg.subspan(at + 4, length - 2);
        const bool app0 = jpeg[at + 1] == 0xe0;
        // The block goes before the first segment that is not JFIF, because a JFIF segment is
        // expected directly after the start marker.
        if (!inserted && !(app0 && isJfif(payload)))
            insert();
        // Only an old EXIF segment is left out; APP1 also carries other data such as XMP, so the
        // marker alone does not decide.
        if (!(jpeg[at + 1] == 0xe1 && isExif(payload)))
            out.insert(out.end(), jpeg.begin() + at, jpeg.begin() + at + 2 + length);
        at += 2 + length;
    }
    // Reached when there were no application segments, or only JFIF ones.
    if (!inserted)
        insert();
    // From the first other marker on, the rest is copied unchanged, so the picture is not
    // re-encoded.
    out.insert(out.end(), jpeg.begin() + at, jpeg.end());
    return out;
}

} // namespace Platform
