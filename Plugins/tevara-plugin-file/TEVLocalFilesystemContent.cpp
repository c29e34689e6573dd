// Reading, writing, truncating and describing files of a local file system.
#include "BackupFlag.hpp"
#include "DeviceItem.hpp"
#include "FileFailure.hpp"
#include "FilePathRules.hpp"
#include "Platform/FileDescriptor.hpp"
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

// Non-blocking, so a FIFO or device can be refused instead of waited on.
Platform::FileDescriptor openFile(const std::string& path, int flags) {
    return Platform::FileDescriptor(open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666));
}

// Only regular files are read and written: a device could be endless or never answer.
bool isRegularFile(const Platform::FileDescriptor& file, off_t* size = nullptr) {
    struct stat info {};
    if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (size)
        *size = info.st_size;
    return true;
}

TEVPluginResult ioError(TEVFileError code) {
    return TEVPluginResult::messageAsInt(TEVCommandStatus_IO_EXCEPTION, code);
}

TEVPluginResult writeError(TEVFileError code) {
    return TEVPluginResult::messageAsInt(TEVCommandStatus_ERROR, code);
}

std::optional<Platform::Bytes> readRange(const std::string& path, std::int64_t start,
                                         std::int64_t end, std::uint64_t limit,
                                         TEVFileError& error) {
    const Platform::FileDescriptor file = openFile(path, O_RDONLY);
    if (!file) {
        error = accessErrorCodeFromErrno(errno, FileAccess::Reading);
        return std::nullopt;
    }
    off_t size = 0;
    if (!isRegularFile(file, &size)) {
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
    const std::uint64_t count = std::min(wanted, available);
    // The whole answer is held in memory, and more than once on its way to the page.
    if (count > limit) {
        Platform::log(Platform::format("Reading %s refused: %llu bytes is more than the read limit "
                                       "of %llu bytes",
                                       path.c_str(), static_cast<unsigned long long>(count),
                                       static_cast<unsigned long long>(limit)));
        error = NOT_READABLE_ERR;
        return std::nullopt;
    }

    Platform::Bytes bytes(static_cast<size_t>(count));
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t read = pread(file.get(), bytes.data() + filled, bytes.size() - filled,
                                   static_cast<off_t>(offset + filled));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0) {
            error = accessErrorCodeFromErrno(errno, FileAccess::Reading);
            return std::nullopt;
        }
        if (read == 0)
            break; // the file shrank meanwhile
        filled += static_cast<size_t>(read);
    }
    bytes.resize(filled);
    error = TEVFileNoError;
    return bytes;
}

// Answers 0 on success, else the errno of the failure.
int writeAll(int descriptor, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        const ssize_t count = write(descriptor, data.data(), data.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        if (count == 0)
            return EIO;
        data = data.subspan(static_cast<size_t>(count));
    }
    return 0;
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
    auto bytes = readRange(*devicePath, start, end, readLimit(), error);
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
    const Platform::FileDescriptor file = openFile(devicePath, O_WRONLY);
    if (!file)
        return ioError(accessErrorCodeFromErrno(errno, FileAccess::Writing));
    if (!isRegularFile(file))
        return ioError(TYPE_MISMATCH_ERR);
    if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return ioError(accessErrorCodeFromErrno(EFBIG, FileAccess::Writing));
    if (ftruncate(file.get(), static_cast<off_t>(position)) != 0 || fsync(file.get()) != 0)
        return ioError(accessErrorCodeFromErrno(errno, FileAccess::Writing));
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
    const Platform::FileDescriptor file =
        openFile(*devicePath, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC));
    if (!file)
        return writeError(accessErrorCodeFromErrno(errno, FileAccess::Writing));
    if (!isRegularFile(file))
        return writeError(TYPE_MISMATCH_ERR);
    if (const int failure = writeAll(file.get(), data))
        return writeError(accessErrorCodeFromErrno(failure, FileAccess::Writing));
    return TEVPluginResult::messageAsNSUInteger(TEVCommandStatus_OK, data.size());
}
