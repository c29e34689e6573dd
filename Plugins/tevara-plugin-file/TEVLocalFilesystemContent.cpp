// Reading, writing, truncating and describing files of a local file system.
#include "BackupFlag.hpp"
#include "DeviceItem.hpp"
#include "FileFailure.hpp"
#include "FilePathRules.hpp"
#include "Platform/Log.hpp"
#include "Platform/Text.hpp"
#include "TEVLocalFilesystem.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gio/gio.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char backupMetadataKey[] = "com.apple.MobileBackup";

// Closes the descriptor when it goes.
class OpenFile {
public:
    // Non-blocking, so a FIFO or device can be refused instead of waited on.
    OpenFile(const std::string& path, int flags)
        : descriptor_(open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666)) {}
    ~OpenFile() {
        if (descriptor_ >= 0)
            close(descriptor_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int get() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }
    // Only regular files are read and written: a device could be endless or never answer.
    bool isRegularFile(off_t* size = nullptr) const {
        struct stat info {};
        if (fstat(descriptor_, &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        if (size)
            *size = info.st_size;
        return true;
    }

private:
    int descriptor_;
};

TEVPluginResult ioError(TEVFileError code) {
    return TEVPluginResult::messageAsInt(TEVCommandStatus_IO_EXCEPTION, code);
}

std::optional<Platform::Bytes> readRange(const std::string& path, std::int64_t start,
                                         std::int64_t end, TEVFileError& error) {
    const OpenFile file(path, O_RDONLY);
    off_t size = 0;
    if (!file.isOpen() || !file.isRegularFile(&size)) {
        error = NOT_FOUND_ERR;
        return std::nullopt;
    }
    const std::uint64_t offset = start > 0 ? static_cast<std::uint64_t>(start) : 0;
    // An end below the start wraps to a huge count: everything from the start.
    const std::uint64_t wanted =
        end < 0 ? std::numeric_limits<std::uint64_t>::max()
                : static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(start);
    const std::uint64_t available =
        offset < static_cast<std::uint64_t>(size) ? static_cast<std::uint64_t>(size) - offset : 0;

    Platform::Bytes bytes;
    bytes.reserve(static_cast<size_t>(std::min(wanted, available)));
    std::uint8_t buffer[64 * 1024];
    std::uint64_t position = offset;
    while (bytes.size() < wanted) {
        const size_t chunk =
            static_cast<size_t>(std::min<std::uint64_t>(sizeof buffer, wanted - bytes.size()));
        const ssize_t count = pread(file.get(), buffer, chunk, static_cast<off_t>(position));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            error = NOT_READABLE_ERR;
            return std::nullopt;
        }
        if (count == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + count);
        position += static_cast<std::uint64_t>(count);
    }
    error = TEVFileNoError;
    return bytes;
}

bool writeAll(int descriptor, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        const ssize_t count = write(descriptor, data.data(), data.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        data = data.subspan(static_cast<size_t>(count));
    }
    return true;
}

std::string extensionOf(std::string_view path) {
    const std::string name = FilePathRules::lastPathComponent(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

std::optional<std::string> registeredMimeType(const std::string& extension) {
    if (extension.empty())
        return std::nullopt;
    gboolean uncertain = FALSE;
    gchar* contentType =
        g_content_type_guess(("file." + extension).c_str(), nullptr, 0, &uncertain);
    std::optional<std::string> mimeType;
    if (contentType && !(uncertain && g_content_type_is_unknown(contentType))) {
        if (gchar* mime = g_content_type_get_mime_type(contentType)) {
            mimeType = mime;
            g_free(mime);
        }
    }
    g_free(contentType);
    return mimeType;
}

} // namespace

// MARK: MIME types

std::optional<std::string> TEVLocalFilesystem::getMimeTypeFromPath(std::string_view path) {
    const std::string extension = extensionOf(path);
    if (auto registered = registeredMimeType(extension))
        return registered;
    const std::string lowered = Platform::lowercased(extension);
    if (lowered == "m4a")
        return "audio/mp4";
    if (Platform::contains(lowered, "wav"))
        return "audio/wav";
    if (Platform::contains(lowered, "css"))
        return "text/css";
    return std::nullopt;
}

std::optional<std::string> TEVLocalFilesystem::mimeTypeForFileAtPath(const std::string& path) {
    if (!DeviceItem::at(path).exists)
        return std::nullopt;
    return registeredMimeType(extensionOf(path)).value_or("application/octet-stream");
}

// MARK: Reading

void TEVLocalFilesystem::readFileAtURL(const TEVFilesystemURL& url, std::int64_t start,
                                       std::int64_t end, ReadCallback callback) {
    const auto devicePath = filesystemPathForURL(url);
    const std::string mimeType =
        getMimeTypeFromPath(devicePath ? *devicePath
                                       : stripQueryParametersFromPath(url.fullPath().value_or("")))
            .value_or("*/*");
    if (!devicePath) {
        callback(std::nullopt, mimeType, NOT_FOUND_ERR);
        return;
    }
    TEVFileError error = TEVFileNoError;
    auto bytes = readRange(*devicePath, start, end, error);
    callback(std::move(bytes), mimeType, error);
}

// MARK: Metadata

void TEVLocalFilesystem::getFileMetadataForURL(const TEVFilesystemURL& url,
                                               ResultCallback callback) {
    const auto devicePath = filesystemPathForURL(url);
    struct stat info {};
    if (!devicePath || lstat(devicePath->c_str(), &info) != 0) {
        const int failure = devicePath ? errno : ENOENT;
        Platform::log(Platform::format("error getting metadata: %s", g_strerror(failure)));
        const TEVFileError code =
            fileFailureFromErrno(failure) == FileFailure::NoSuchFile ? NOT_FOUND_ERR : ABORT_ERR;
        callback(TEVPluginResult::messageAsInt(TEVCommandStatus_ERROR, code));
        return;
    }
    Platform::JsonValue metadata = {
        {"fullPath", *url.fullPath()},
        {"type", mimeTypeForFileAtPath(*devicePath).value_or("application/octet-stream")},
        {"name", FilePathRules::lastPathComponent(*devicePath)},
        {"size", S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0},
        {"lastModifiedDate", static_cast<double>(info.st_mtim.tv_sec) * 1000.0 +
                                 static_cast<double>(info.st_mtim.tv_nsec) / 1e6},
    };
    callback(TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK, std::move(metadata)));
}

TEVPluginResult TEVLocalFilesystem::setMetadataForURL(const TEVFilesystemURL& url,
                                                      const Platform::JsonValue& metadata) {
    const auto devicePath = readOnly_ ? std::nullopt : filesystemPathForURL(url);
    if (devicePath && valueForKeyIsNumber(metadata, backupMetadataKey)) {
        const auto& value = metadata[backupMetadataKey];
        const bool excluded = value.is_boolean() ? value.get<bool>() : value.get<double>() != 0;
        if (setExcludedFromBackup(*devicePath, excluded))
            return TEVPluginResult::resultWithStatus(TEVCommandStatus_OK);
    }
    return TEVPluginResult::resultWithStatus(TEVCommandStatus_ERROR);
}

// MARK: Writing

TEVPluginResult TEVLocalFilesystem::truncateFileAtURL(const TEVFilesystemURL& url,
                                                      std::uint64_t position) {
    if (readOnly_)
        return ioError(NO_MODIFICATION_ALLOWED_ERR);
    const auto devicePath = filesystemPathForURL(url);
    if (!devicePath)
        return ioError(NOT_FOUND_ERR);
    return truncateFile(*devicePath, position);
}

TEVPluginResult TEVLocalFilesystem::truncateFile(const std::string& devicePath,
                                                 std::uint64_t position) {
    const OpenFile file(devicePath, O_WRONLY);
    if (!file.isOpen())
        return TEVPluginResult::messageAsInt(TEVCommandStatus_OK, 0);
    if (!file.isRegularFile() ||
        position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        ftruncate(file.get(), static_cast<off_t>(position)) != 0)
        return ioError(INVALID_MODIFICATION_ERR);
    fsync(file.get());
    // 64 bits, so a length past 2 GiB is not answered wrapped.
    return TEVPluginResult::messageAsNSUInteger(TEVCommandStatus_OK, position);
}

TEVPluginResult TEVLocalFilesystem::writeToFileAtURL(const TEVFilesystemURL& url,
                                                     std::span<const std::uint8_t> data,
                                                     bool append) {
    if (readOnly_)
        return ioError(NO_MODIFICATION_ALLOWED_ERR);
    const auto devicePath = filesystemPathForURL(url);
    if (!devicePath)
        return ioError(NOT_FOUND_ERR);
    if (data.empty())
        return TEVPluginResult::messageAsInt(TEVCommandStatus_OK, 0);
    const OpenFile file(*devicePath, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC));
    if (!file.isOpen() || !file.isRegularFile() || !writeAll(file.get(), data))
        return TEVPluginResult::messageAsInt(TEVCommandStatus_ERROR, INVALID_MODIFICATION_ERR);
    return TEVPluginResult::messageAsNSUInteger(TEVCommandStatus_OK, data.size());
}
