#pragma once

#include "Platform/MediaStore.hpp"
#include "TEVFileSystem.hpp"

#include <memory>

// The photo library (the media store's Pictures and Videos) as a read-only file system named
// "assets-library". Items are addressed by their photo-library URLs,
// assets-library://asset/asset.JPG?id=...&ext=JPG, or as tevfile://localhost/assets-library/
// followed by that URL's path and query. Any such URL resolves to an entry without a look-up;
// reads, metadata and opening look the item up in the store and answer NOT_FOUND_ERR for a URL
// that names no item (malformed, vanished, or leading out of the library's folders) and
// SECURITY_ERR when the system refuses to let us read it. Every change and every listing is
// refused. Callbacks run before the operation returns.
class TEVAssetLibraryFilesystem : public TEVFileSystem {
public:
    TEVAssetLibraryFilesystem(std::string name, std::shared_ptr<Platform::MediaStore> store)
        : TEVFileSystem(std::move(name)), store_(std::move(store)) {}

    // The photo-library URL a file-system URL names; none when it names none.
    static std::optional<Platform::URL> assetLibraryURLForLocalURL(const TEVFilesystemURL& url);
    static std::optional<std::string> getMimeTypeFromPath(std::string_view path);

    TEVPluginResult entryForLocalURI(const TEVFilesystemURL& url) override;
    TEVPluginResult getFileForURL(const TEVFilesystemURL& baseURL,
                                  const std::optional<std::string>& requestedPath,
                                  const Platform::JsonValue& options) override;
    TEVPluginResult getParentForURL(const TEVFilesystemURL& url) override;
    TEVPluginResult setMetadataForURL(const TEVFilesystemURL& url,
                                      const Platform::JsonValue& metadata) override;
    TEVPluginResult removeFileAtURL(const TEVFilesystemURL& url) override;
    TEVPluginResult recursiveRemoveFileAtURL(const TEVFilesystemURL& url) override;
    TEVPluginResult readEntriesAtURL(const TEVFilesystemURL& url) override;
    TEVPluginResult truncateFileAtURL(const TEVFilesystemURL& url, std::uint64_t position) override;
    TEVPluginResult writeToFileAtURL(const TEVFilesystemURL& url,
                                     std::span<const std::uint8_t> data, bool append) override;
    void copyFileToURL(const TEVFilesystemURL& destinationURL, const std::string& newName,
                       TEVFileSystem& sourceFileSystem, const TEVFilesystemURL& sourceURL,
                       bool copy, ResultCallback callback) override;
    void readFileAtURL(const TEVFilesystemURL& url, std::int64_t start, std::int64_t end,
                       ReadCallback callback) override;
    void getFileMetadataForURL(const TEVFilesystemURL& url, ResultCallback callback) override;
    std::optional<Platform::JsonValue> makeEntryForLocalURL(const TEVFilesystemURL& url) override;
    std::optional<Platform::JsonValue> makeEntryForPath(const std::string& fullPath,
                                                        bool isDirectory) override;
    // The item's bytes, streamed like a local file's.
    std::variant<OpenedFile, TEVFileError> openFileAtURL(const TEVFilesystemURL& url) override;
    // Photos have no device path a page may use: filesystemPathForURL() answers none, as the base
    // class does, so nothing reads or writes them by path.

private:
    std::variant<Platform::OpenedMediaItem, Platform::MediaStoreFailure>
    openItem(const TEVFilesystemURL& url) const;

    std::shared_ptr<Platform::MediaStore> store_;
};
