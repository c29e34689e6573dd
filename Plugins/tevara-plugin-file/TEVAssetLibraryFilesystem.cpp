#include "TEVAssetLibraryFilesystem.hpp"

#include "FilePathRules.hpp"

namespace {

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
    if (!url.fullPath())
        return std::nullopt;
    return makeEntryForPath(*url.fullPath(), false);
}

std::optional<Platform::JsonValue>
TEVAssetLibraryFilesystem::makeEntryForPath(const std::string& fullPath, bool isDirectory) {
    std::string entryPath = fullPath;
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
    callback(refusal(TEVCommandStatus_IO_EXCEPTION, INVALID_MODIFICATION_ERR));
}

void TEVAssetLibraryFilesystem::readFileAtURL(const TEVFilesystemURL&, std::int64_t, std::int64_t,
                                              ReadCallback callback) {
    callback(std::nullopt, std::nullopt, NOT_FOUND_ERR);
}

void TEVAssetLibraryFilesystem::getFileMetadataForURL(const TEVFilesystemURL&,
                                                      ResultCallback callback) {
    callback(refusal(TEVCommandStatus_IO_EXCEPTION, NOT_FOUND_ERR));
}
