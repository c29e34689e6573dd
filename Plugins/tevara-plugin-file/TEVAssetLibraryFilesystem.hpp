#pragma once

#include "TEVFileSystem.hpp"

// The photo library as a read-only file system named "assets-library". This platform has no
// photo library yet, so every item is looked up as missing: reads and metadata answer
// NOT_FOUND_ERR, and every change or listing is refused.
class TEVAssetLibraryFilesystem : public TEVFileSystem {
public:
    explicit TEVAssetLibraryFilesystem(std::string name) : TEVFileSystem(std::move(name)) {}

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
    // Photos are not files of the device here: filesystemPathForURL() answers none and
    // openFileAtURL() NOT_FOUND_ERR, as the base class does.
};
