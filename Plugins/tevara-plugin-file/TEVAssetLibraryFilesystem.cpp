/*
 * Answers file commands for photo-library items by turning a file-system URL into a library URL,
 * parsing the asset's id and extension from it and opening that asset in the media store.
 * openItem() does this for reading, metadata and openFileAtURL(), and each of them maps its
 * failure to the form its own caller expects. Entries are built from the URL's text alone, without
 * the store. Operations such as removing, writing and listing ignore their arguments and answer a
 * fixed refusal.
 */
#include "TEVAssetLibraryFilesystem.hpp"

#include "AssetLibraryURL.hpp"
#include "FilePathRules.hpp"
#include "Platform/Log.hpp"
#include "TEVLocalFilesystem.hpp"

#include <algorithm>
#include <cstring>
#include <glib.h>

namespace {

using Platform::MediaStoreFailure;
using Platform::OpenedMediaItem;

// What a file-system URL of this file system starts with; the rest is the library URL's path
// and query.
constexpr char localURLPrefix[] = "tevfile://localhost/assets-library";

// Splits store failures in two: a refusal by the system becomes SECURITY_ERR when reading or
// opening, while the other kinds become NOT_FOUND_ERR.
bool isRefusal(const MediaStoreFailure& failure) {
    return failure.kind == MediaStoreFailure::Kind::Refused;
}

// The answer carries the error code as a number, where unsupported() below carries a text.
TEVPluginResult refusal(TEVCommandStatus status, TEVFileError code) {
    return TEVPluginResult::messageAsInt(status, code);
}

TEVPluginResult unsupported(const char* message) {
    return TEVPluginResult::messageAsString(TEVCommandStatus_MALFORMED_URL_EXCEPTION, message);
}

} // namespace

TEVPluginResult TEVAssetLibraryFilesystem::entryForLocalURI(const TEVFilesystemURL& url) {
    // No look-up: any URL of this file system names an item.
    if (auto entry = makeEntryForLocalURL(url))
        return TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK, std::move(*entry));
    return refusal(TEVCommandStatus_IO_EXCEPTION, NOT_FOUND_ERR);
}

std::optional<Platform::JsonValue>
TEVAssetLibraryFilesystem::makeEntryForLocalURL(const TEVFilesystemURL& url) {
    // Without a full path there is nothing to name, and entryForLocalURI() turns this into
    // NOT_FOUND_ERR.
    if (!url.fullPath())
        return std::nullopt;
    return makeEntryForPath(*url.fullPath(), false);
}

std::optional<Platform::JsonValue>
TEVAssetLibraryFilesystem::makeEntryForPath(const std::string& fullPath, bool isDirectory) {
    std::string entryPath = fullPath;
    // Only the entry's fullPath gains the slash; its name and native URL are made from the path as
    // passed.
    if (isDirectory && !entryPath.ends_with('/'))
        entryPath.push_back('/');
    // The query identifies the asset, so the name keeps it.
    return Platform::JsonValue{
        {"isFile", !isDirectory},
        {"isDirectory", isDirectory},
        {"name", FilePathRules::lastPathComponent(fullPath)},
        {"fullPath", entryPath},
        {"filesystemName", name()},
        {"nativeURL", transformedURLString(std::string(kTEVAssetsLibraryScheme) + ":/" + fullPath)},
    };
}

TEVPluginResult TEVAssetLibraryFilesystem::getFileForURL(const TEVFilesystemURL&,
                                                         const std::optional<std::string>&,
                                                         const Platform::JsonValue&) {
    return unsupported("getFile not supported for assets-library URLs.");
}

TEVPluginResult TEVAssetLibraryFilesystem::getParentForURL(const TEVFilesystemURL&) {
    return refusal(TEVCommandStatus_IO_EXCEPTION, NOT_READABLE_ERR);
}

TEVPluginResult TEVAssetLibraryFilesystem::setMetadataForURL(const TEVFilesystemURL&,
                                                             const Platform::JsonValue&) {
    return TEVPluginResult::resultWithStatus(TEVCommandStatus_ERROR);
}

TEVPluginResult TEVAssetLibraryFilesystem::removeFileAtURL(const TEVFilesystemURL&) {
    return refusal(TEVCommandStatus_IO_EXCEPTION, INVALID_MODIFICATION_ERR);
}

TEVPluginResult TEVAssetLibraryFilesystem::recursiveRemoveFileAtURL(const TEVFilesystemURL&) {
    return unsupported("removeRecursively not supported for assets-library URLs.");
}

TEVPluginResult TEVAssetLibraryFilesystem::readEntriesAtURL(const TEVFilesystemURL&) {
    return unsupported("readEntries not supported for assets-library URLs.");
}

TEVPluginResult TEVAssetLibraryFilesystem::truncateFileAtURL(const TEVFilesystemURL&,
                                                             std::uint64_t) {
    return refusal(TEVCommandStatus_IO_EXCEPTION, NO_MODIFICATION_ALLOWED_ERR);
}

TEVPluginResult TEVAssetLibraryFilesystem::writeToFileAtURL(const TEVFilesystemURL&,
                                                            std::span<const std::uint8_t>, bool) {
    return refusal(TEVCommandStatus_IO_EXCEPTION, NO_MODIFICATION_ALLOWED_ERR);
}

void TEVAssetLibraryFilesystem::copyFileToURL(const TEVFilesystemURL&, const std::string&,
                                              TEVFileSystem&, const TEVFilesystemURL&, bool,
                                              ResultCallback callback) {
    // The answer is known at once, so the callback runs here; neither the source file system nor
    // its file is touched.
    callback(refusal(TEVCommandStatus_IO_EXCEPTION, INVALID_MODIFICATION_ERR));
}

// Translates by text, so the query with the id and extension comes through unchanged.
std::optional<Platform::URL>
TEVAssetLibraryFilesystem::assetLibraryURLForLocalURL(const TEVFilesystemURL& url) {
    // A URL of another scheme is handed back as it is, and so is a missing one;
    // AssetLibraryURL::parse() in openItem() then decides whether it names an asset.
    if (!url.url() || url.url()->scheme() != kTEVFilesystemURLPrefix)
        return url.url();
    const std::string text = url.url()->absoluteString();
    if (!text.starts_with(localURLPrefix))
        return std::nullopt;
    return Platform::URL::parse(std::string(kTEVAssetsLibraryScheme) + ":/" +
                                text.substr(std::strlen(localURLPrefix)));
}

std::optional<std::string> TEVAssetLibraryFilesystem::getMimeTypeFromPath(std::string_view path) {
    return TEVLocalFilesystem::getMimeTypeFromPath(path);
}

// Gives back either an open item or the reason there is none. A URL that can't be translated or
// parsed is reported as NotFound, just like a wrong extension, so callers need only tell a refusal
// from the rest.
std::variant<OpenedMediaItem, MediaStoreFailure>
TEVAssetLibraryFilesystem::openItem(const TEVFilesystemURL& url) const {
    const auto libraryURL = assetLibraryURLForLocalURL(url);
    const auto asset = libraryURL ? AssetLibraryURL::parse(*libraryURL) : std::nullopt;
    if (!asset)
        return MediaStoreFailure{MediaStoreFailure::Kind::NotFound, "Not a photo-library URL"};
    auto opened = store_->open(asset->id);
    // The extension is part of the address: a URL that calls a video a JPG names nothing.
    const auto* item = std::get_if<OpenedMediaItem>(&opened);
    // Case is ignored, so ext=jpg matches an item with the extension JPG. When the store failed,
    // item is null and its failure is passed on unchanged below.
    if (item && g_ascii_strcasecmp(item->item.extension.c_str(), asset->extension.c_str()) != 0)
        return MediaStoreFailure{MediaStoreFailure::Kind::NotFound, "The extension differs"};
    return opened;
}

// Calls back once on each path, with bytes and a type or with an error and neither of them. The
// limit is checked against the bytes to be read, not the item's size, so a small slice of a large
// video can still be read.
void TEVAssetLibraryFilesystem::readFileAtURL(const TEVFilesystemURL& url, std::int64_t start,
                                              std::int64_t end, ReadCallback callback) {
    const auto opened = openItem(url);
    if (const auto* failed = std::get_if<MediaStoreFailure>(&opened)) {
        if (isRefusal(*failed))
            Platform::log("Error: " + failed->description);
        callback(std::nullopt, std::nullopt, isRefusal(*failed) ? SECURITY_ERR : NOT_FOUND_ERR);
        return;
    }
    const auto& item = std::get<OpenedMediaItem>(opened);
    const std::uint64_t size = item.item.size;
    // A negative start reads from the first byte.
    const std::uint64_t offset = start > 0 ? static_cast<std::uint64_t>(start) : 0;
    // From the start to the end when the end lies after it, else the whole size from the start.
    const std::uint64_t wanted =
        start < end ? static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(start) : size;
    // Clamped to what lies after the offset. For an item of 100 bytes, 90 to 200 wants 110 and
    // gets 10; 10 to 0 wants the whole 100 and gets 90; a start of 120 gets 0, and the check
    // before the subtraction keeps it from wrapping.
    const std::uint64_t count = std::min(wanted, offset < size ? size - offset : 0);
    // The whole answer is held in memory, and more than once on its way to the page.
    if (count > readLimit()) {
        Platform::log(Platform::format(
            "Reading %s refused: %llu bytes is more than the read limit of %llu bytes",
            item.item.fileName().c_str(), static_cast<unsigned long long>(count),
            static_cast<unsigned long long>(readLimit())));
        callback(std::nullopt, std::nullopt, NOT_READABLE_ERR);
        return;
    }
    // This can fail even though the item was opened, and is then reported as unreadable, not as
    // missing.
    auto bytes = Platform::MediaStore::readRange(item, offset, count);
    if (auto* read = std::get_if<Platform::Bytes>(&bytes))
        callback(std::move(*read), item.item.mimeType, TEVFileNoError);
    else
        callback(std::nullopt, std::nullopt, NOT_READABLE_ERR);
}

void TEVAssetLibraryFilesystem::getFileMetadataForURL(const TEVFilesystemURL& url,
                                                      ResultCallback callback) {
    const auto opened = openItem(url);
    // A refusal answers with the store's description as text; other failures answer with a numeric
    // code, so the receiver has to handle both forms.
    if (const auto* failed = std::get_if<MediaStoreFailure>(&opened)) {
        callback(isRefusal(*failed) ? TEVPluginResult::messageAsString(
                                          TEVCommandStatus_IO_EXCEPTION, failed->description)
                                    : refusal(TEVCommandStatus_IO_EXCEPTION, NOT_FOUND_ERR));
        return;
    }
    const auto& item = std::get<OpenedMediaItem>(opened).item;
    Platform::JsonValue metadata = {
        {"size", item.size},
        {"fullPath", url.fullPath().value_or("")},
        {"name", item.fileName()},
    };
    // The type comes from the file name here, while reading and opening use the store's own type.
    // With no known type the key is left out.
    if (const auto type = getMimeTypeFromPath(item.fileName()))
        metadata["type"] = *type;
    metadata["lastModifiedDate"] = item.modifiedMilliseconds;
    callback(TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK, std::move(metadata)));
}

std::variant<TEVFileSystem::OpenedFile, TEVFileError>
TEVAssetLibraryFilesystem::openFileAtURL(const TEVFilesystemURL& url) {
    // Not const, because the descriptor is moved out of the item below.
    auto opened = openItem(url);
    if (const auto* failed = std::get_if<MediaStoreFailure>(&opened))
        return isRefusal(*failed) ? SECURITY_ERR : NOT_FOUND_ERR;
    auto& item = std::get<OpenedMediaItem>(opened);
    // The descriptor passes to the returned OpenedFile, which outlives the local item; the size
    // and type are copied from the item's description.
    return OpenedFile{std::move(item.descriptor), item.item.size, item.item.mimeType};
}
