#pragma once

#include "Platform/FileDescriptor.hpp"
#include "Platform/Json.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVFileError.hpp"
#include "TEVFilesystemURL.hpp"
#include "TEVPluginResult.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>

// One named file system the page reaches through file-system URLs. Results are sent to the page
// as they are. Callbacks run exactly once, possibly before the operation returns.
//
// Implementations hold no locks and keep no state between calls; the name, the URL transformer
// and the read limit are set once, at registration, before any page call can reach the file system.
// So every operation is safe from any thread.
class TEVFileSystem {
public:
    using ResultCallback = std::function<void(TEVPluginResult)>;
    // Bytes (none on failure), the MIME type (none when unknown) and the error (0 = success).
    using ReadCallback = std::function<void(std::optional<Platform::Bytes>,
                                            std::optional<std::string>, TEVFileError)>;
    using URLTransformer = TEVCommandDelegate::URLTransformer;

    virtual ~TEVFileSystem() = default;

    virtual TEVPluginResult entryForLocalURI(const TEVFilesystemURL& url) = 0;
    // The requested path is none when the page sent none or no text; options is an object
    // (anything else counts as no options).
    virtual TEVPluginResult getFileForURL(const TEVFilesystemURL& baseURL,
                                          const std::optional<std::string>& requestedPath,
                                          const Platform::JsonValue& options) = 0;
    virtual TEVPluginResult getParentForURL(const TEVFilesystemURL& url) = 0;
    virtual TEVPluginResult setMetadataForURL(const TEVFilesystemURL& url,
                                              const Platform::JsonValue& metadata) = 0;
    virtual TEVPluginResult removeFileAtURL(const TEVFilesystemURL& url) = 0;
    virtual TEVPluginResult recursiveRemoveFileAtURL(const TEVFilesystemURL& url) = 0;
    virtual TEVPluginResult readEntriesAtURL(const TEVFilesystemURL& url) = 0;
    virtual TEVPluginResult truncateFileAtURL(const TEVFilesystemURL& url,
                                              std::uint64_t position) = 0;
    virtual TEVPluginResult writeToFileAtURL(const TEVFilesystemURL& url,
                                             std::span<const std::uint8_t> data, bool append) = 0;
    // The page's write: the bytes at the position, everything after them cut off (a position
    // past the end fills the gap with zero bytes); a missing file is created with the bytes.
    // By default a truncation at the position followed by an append.
    virtual TEVPluginResult writeToFileAtURLAtPosition(const TEVFilesystemURL& url,
                                                       std::span<const std::uint8_t> data,
                                                       std::uint64_t position);
    // Called on the destination's file system; copy false moves.
    virtual void copyFileToURL(const TEVFilesystemURL& destinationURL, const std::string& newName,
                               TEVFileSystem& sourceFileSystem, const TEVFilesystemURL& sourceURL,
                               bool copy, ResultCallback callback) = 0;
    // Byte offsets; an end below 0 reads to the end of the file.
    virtual void readFileAtURL(const TEVFilesystemURL& url, std::int64_t start, std::int64_t end,
                               ReadCallback callback) = 0;
    virtual void getFileMetadataForURL(const TEVFilesystemURL& url, ResultCallback callback) = 0;

    // A file opened for reading in pieces (the app scheme, file transfer and HTTP stream it
    // rather than holding it whole): the descriptor, its size and its MIME type.
    struct OpenedFile {
        Platform::FileDescriptor descriptor;
        std::uint64_t size = 0;
        std::string mimeType;
    };
    // The regular file the URL names, or the file error; file systems whose items are not files
    // on disk answer NOT_FOUND_ERR.
    virtual std::variant<OpenedFile, TEVFileError> openFileAtURL(const TEVFilesystemURL&) {
        return NOT_FOUND_ERR;
    }

    // The entry of an existing item; none when there is nothing there.
    virtual std::optional<Platform::JsonValue>
    makeEntryForLocalURL(const TEVFilesystemURL& url) = 0;
    // The entry of a full path, without looking at the disk; none when the path cannot be in
    // this file system.
    virtual std::optional<Platform::JsonValue> makeEntryForPath(const std::string& fullPath,
                                                                bool isDirectory) = 0;

    // The device path of a URL; none when the file system has no device paths or the URL names
    // nothing inside it.
    virtual std::optional<std::string> filesystemPathForURL(const TEVFilesystemURL&) {
        return std::nullopt;
    }
    // The URL of a device path; none when the path is outside this file system.
    virtual std::optional<TEVFilesystemURL> URLforFilesystemPath(const std::string&) {
        return std::nullopt;
    }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const URLTransformer& urlTransformer() const { return urlTransformer_; }
    void setUrlTransformer(URLTransformer transformer) { urlTransformer_ = std::move(transformer); }
    // The most bytes one read may answer; a larger read answers NOT_READABLE_ERR instead of
    // exhausting memory. Set at registration, like the transformer.
    std::uint64_t readLimit() const { return readLimit_; }
    void setReadLimit(std::uint64_t limit) { readLimit_ = limit; }
    static constexpr std::uint64_t defaultReadLimit = std::uint64_t{512} << 20;

protected:
    explicit TEVFileSystem(std::string name) : name_(std::move(name)) {}

    // The URL in its parsed form, through the transformer when one is set.
    std::string transformedURLString(const std::string& url) const;

    static TEVPluginResult fileError(TEVCommandStatus status, TEVFileError code) {
        return TEVPluginResult::messageAsInt(status, code);
    }

private:
    std::string name_;
    URLTransformer urlTransformer_;
    std::uint64_t readLimit_ = defaultReadLimit;
};
