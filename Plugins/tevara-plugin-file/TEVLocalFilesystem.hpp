#pragma once

#include "TEVFileSystem.hpp"

#include <string_view>

// A named directory tree rooted at one absolute folder of the app's sandbox.
//
// Device paths never leave the root: a full path with a "." or ".." component names nothing,
// and neither does a path whose existing part resolves (through symbolic links) to a place
// outside the root's real path. Such URLs answer NOT_FOUND_ERR.
//
// A read-only file system (the app package) answers NO_MODIFICATION_ALLOWED_ERR to everything
// that would change it: writing, truncating, creating, removing, and copies or moves into it or
// moves out of it.
class TEVLocalFilesystem : public TEVFileSystem {
public:
    enum class Access { ReadWrite, ReadOnly };

    // The root loses a trailing '/' unless it is "/" itself.
    TEVLocalFilesystem(std::string name, std::string root, Access access = Access::ReadWrite);

    const std::string& fsRoot() const { return fsRoot_; }
    bool isReadOnly() const { return readOnly_; }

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
    // Without append the file is replaced whole, atomically.
    TEVPluginResult writeToFileAtURL(const TEVFilesystemURL& url,
                                     std::span<const std::uint8_t> data, bool append) override;
    // At position 0 the new file is written beside the old one and renamed into place, its
    // extended attributes and mode kept: a write that fails or is cut by a crash leaves the old
    // file whole. Elsewhere the bytes are written first and the rest cut off after.
    TEVPluginResult writeToFileAtURLAtPosition(const TEVFilesystemURL& url,
                                               std::span<const std::uint8_t> data,
                                               std::uint64_t position) override;
    void copyFileToURL(const TEVFilesystemURL& destinationURL, const std::string& newName,
                       TEVFileSystem& sourceFileSystem, const TEVFilesystemURL& sourceURL,
                       bool copy, ResultCallback callback) override;
    void readFileAtURL(const TEVFilesystemURL& url, std::int64_t start, std::int64_t end,
                       ReadCallback callback) override;
    void getFileMetadataForURL(const TEVFilesystemURL& url, ResultCallback callback) override;
    std::variant<OpenedFile, TEVFileError> openFileAtURL(const TEVFilesystemURL& url) override;
    std::optional<Platform::JsonValue> makeEntryForLocalURL(const TEVFilesystemURL& url) override;
    std::optional<Platform::JsonValue> makeEntryForPath(const std::string& fullPath,
                                                        bool isDirectory) override;
    std::optional<std::string> filesystemPathForURL(const TEVFilesystemURL& url) override;
    std::optional<TEVFilesystemURL> URLforFilesystemPath(const std::string& devicePath) override;

    // The device path of a full path (query removed), checked to stay inside the root.
    std::optional<std::string> filesystemPathForFullPath(std::string_view fullPath) const;
    // The full path of a device path inside this file system, without a leading '/' for the
    // root file system "/"; none outside.
    std::optional<std::string> fullPathForFileSystemPath(std::string_view devicePath) const;
    TEVFilesystemURL URLforFullPath(std::string_view fullPath) const;

    // Each ".." removed with the component before it; "." stays.
    static std::string normalizePath(std::string_view path);
    static std::string stripQueryParametersFromPath(std::string_view path);
    // Removes the item, a folder with everything in it.
    TEVPluginResult doRemove(const std::string& devicePath);
    // Answers the new length; OK with 0 when the file cannot be opened.
    TEVPluginResult truncateFile(const std::string& devicePath, std::uint64_t position);
    // False exactly when the destination lies inside the source folder.
    static bool canCopyMoveSrc(std::string_view source, std::string_view destination);
    static bool valueForKeyIsNumber(const Platform::JsonValue& dictionary, std::string_view key);
    // The registered type, "application/octet-stream" when none; none when nothing is there.
    static std::optional<std::string> mimeTypeForFileAtPath(const std::string& path);
    // The registered type of the path's extension, with fallbacks for m4a, wav and css.
    static std::optional<std::string> getMimeTypeFromPath(std::string_view path);

private:
    // The device path of a full path by the string rules alone: none when it has a dot
    // component or lies outside the root.
    std::optional<std::string> lexicalDevicePath(std::string_view fullPath) const;
    TEVPluginResult replaceFile(const std::string& devicePath, std::span<const std::uint8_t> data);
    TEVPluginResult writeAtPosition(const std::string& devicePath,
                                    std::span<const std::uint8_t> data, std::uint64_t position);
    TEVPluginResult copyOrMoveLocal(const std::string& sourcePath,
                                    const TEVLocalFilesystem& sourceFileSystem,
                                    const std::string& newPath, const std::string& newFullPath,
                                    bool copy);

    std::string fsRoot_;
    bool readOnly_;
};
