// Reading, writing, truncating and describing files of a local file system.
#include "BackupFlag.hpp"
#include "DeviceItem.hpp"
#include "FileFailure.hpp"
#include "FilePathRules.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/Log.hpp"
#include "Platform/MimeTypes.hpp"
#include "Platform/PathContainment.hpp"
#include "Platform/Text.hpp"
#include "StagedFile.hpp"
#include "TEVLocalFilesystem.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <glib.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char backupMetadataKey[] = "com.apple.MobileBackup";

// Non-blocking, so a FIFO or device can be refused instead of waited on.
Platform::FileDescriptor openFile(const std::string& path, int flags) {
    // The mode matters only with O_CREAT and is cut down by the umask. Non-blocking opening can
    // let an odd file through, so each caller follows with isRegularFile.
    return Platform::FileDescriptor(open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666));
}

// Only regular files are read and written: a device could be endless or never answer.
bool isRegularFile(const Platform::FileDescriptor& file, off_t* size = nullptr) {
    // Asks the open descriptor rather than the path, so the answer is about the very file that
    // will be used. The size is set only on success.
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

// Failures of a write that has got as far as the file carry TEVCommandStatus_ERROR; refusals
// before that, and truncateFile's failures, go through ioError.
TEVPluginResult writeError(TEVFileError code) {
    return TEVPluginResult::messageAsInt(TEVCommandStatus_ERROR, code);
}

// Answers the bytes from start up to but not including end, clipped to the file: start 2 and end 5
// of a 10-byte file give 3 bytes, of a 4-byte file 2. The error is set on each path out.
std::optional<Platform::Bytes> readRange(const std::string& path, std::int64_t start,
                                         std::int64_t end, std::uint64_t limit,
                                         TEVFileError& error) {
    const Platform::FileDescriptor file = openFile(path, O_RDONLY);
    if (!file) {
        error = accessErrorCodeFromErrno(errno, FileAccess::Reading);
        return std::nullopt;
    }
    off_t size = 0;
    // A folder can be opened for reading, so it is turned away here, with NOT_FOUND_ERR.
    if (!isRegularFile(file, &size)) {
        error = NOT_FOUND_ERR;
        return std::nullopt;
    }
    const std::uint64_t offset = start > 0 ? static_cast<std::uint64_t>(start) : 0;
    // An end below the start wraps to a huge count: everything from the start.
    const std::uint64_t wanted =
        end < 0 ? std::numeric_limits<std::uint64_t>::max()
                : static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(start);
    // A start at or past the end of the file leaves 0 bytes, which is an empty answer and no
    // error.
    const std::uint64_t available =
        offset < static_cast<std::uint64_t>(size) ? static_cast<std::uint64_t>(size) - offset : 0;
    // The limit is held against this clipped count, so reading a small file to its end passes
    // although wanted is then the largest 64-bit number.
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
        // pread may answer fewer bytes than asked, so each turn continues at offset + filled; a
        // call broken off by a signal is simply repeated.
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
        // Without this a write that takes nothing would loop for ever.
        if (count == 0)
            return EIO;
        data = data.subspan(static_cast<size_t>(count));
    }
    return 0;
}

} // namespace

// MARK: MIME types

std::optional<std::string> TEVLocalFilesystem::getMimeTypeFromPath(std::string_view path) {
    // The registered type wins; the fallbacks see only extensions without one. "wav" and "css" are
    // searched for inside the extension, so an unregistered "wave" becomes audio/wav too.
    if (auto known = Platform::mimeTypeForPath(path))
        return known;
    const std::string lowered = Platform::lowercased(Platform::extensionOfPath(path));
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
    // Does not use the fallbacks of getMimeTypeFromPath: an m4a file without a registered type is
    // described as application/octet-stream here but read as audio/mp4.
    return Platform::mimeTypeForPath(path).value_or("application/octet-stream");
}

// MARK: Reading

void TEVLocalFilesystem::readFileAtURL(const TEVFilesystemURL& url, std::int64_t start,
                                       std::int64_t end, ReadCallback callback) {
    const auto devicePath = filesystemPathForURL(url);
    // Worked out before the path is tested, so that a failed read still passes a type to the
    // callback; without a device path the full path's extension serves.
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

std::variant<TEVFileSystem::OpenedFile, TEVFileError>
TEVLocalFilesystem::openFileAtURL(const TEVFilesystemURL& url) {
    const auto devicePath = filesystemPathForURL(url);
    if (!devicePath)
        return NOT_FOUND_ERR;
    // Checked again on the open file: the path may lead elsewhere by now.
    const std::string roots[] = {fsRoot_};
    OpenedFile opened{Platform::openForReadingInside(*devicePath, roots), 0,
                      getMimeTypeFromPath(*devicePath).value_or("*/*")};
    // A file that leads out of the root is as missing as one that is not there.
    if (!opened.descriptor)
        return errno == EACCES ? NOT_FOUND_ERR
                               : accessErrorCodeFromErrno(errno, FileAccess::Reading);
    off_t size = 0;
    if (!isRegularFile(opened.descriptor, &size))
        return NOT_FOUND_ERR;
    opened.size = static_cast<std::uint64_t>(size);
    // The descriptor goes to the caller with the result, so later reads use the checked file even
    // if the path is changed.
    return opened;
}

// MARK: Metadata

void TEVLocalFilesystem::getFileMetadataForURL(const TEVFilesystemURL& url,
                                               ResultCallback callback) {
    const auto devicePath = filesystemPathForURL(url);
    struct stat info {};
    // lstat describes a symbolic link itself, not what it points to.
    if (!devicePath || lstat(devicePath->c_str(), &info) != 0) {
        // errno means something only when lstat ran; without a device path ENOENT stands in, as
        // for a missing file.
        const int failure = devicePath ? errno : ENOENT;
        Platform::log(Platform::format("error getting metadata: %s", g_strerror(failure)));
        const TEVFileError code =
            fileFailureFromErrno(failure) == FileFailure::NoSuchFile ? NOT_FOUND_ERR : ABORT_ERR;
        callback(TEVPluginResult::messageAsInt(TEVCommandStatus_ERROR, code));
        return;
    }
    // The date is in milliseconds with a fraction: 1700000000 s and 500000000 ns give
    // 1700000000500. The size is 0 for anything but a regular file.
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
    // A read-only file system is treated like a URL without a device path, so every refusal ends
    // in the same plain TEVCommandStatus_ERROR without a file error.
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
    // Opened without O_CREAT, so truncating never creates a file.
    const Platform::FileDescriptor file = openFile(devicePath, O_WRONLY);
    if (!file)
        return ioError(accessErrorCodeFromErrno(errno, FileAccess::Writing));
    if (!isRegularFile(file))
        return ioError(TYPE_MISMATCH_ERR);
    // ftruncate takes a signed off_t; a larger position would not fit in the cast, so it is
    // answered as a file too large.
    if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return ioError(accessErrorCodeFromErrno(EFBIG, FileAccess::Writing));
    // The length is answered only once fsync has succeeded. A position past the end makes the file
    // longer, filled with zero bytes.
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
    // Answers before the file is opened, so an empty write neither creates nor changes anything.
    if (data.empty())
        return TEVPluginResult::messageAsInt(TEVCommandStatus_OK, 0);
    if (!append)
        return replaceFile(*devicePath, data);
    // With O_APPEND the kernel puts each write at the end of the file as it is then, whoever else
    // has written to it. A write that fails part way leaves the bytes already added.
    const Platform::FileDescriptor file = openFile(*devicePath, O_WRONLY | O_CREAT | O_APPEND);
    if (!file)
        return writeError(accessErrorCodeFromErrno(errno, FileAccess::Writing));
    if (!isRegularFile(file))
        return writeError(TYPE_MISMATCH_ERR);
    if (const int failure = writeAll(file.get(), data))
        return writeError(accessErrorCodeFromErrno(failure, FileAccess::Writing));
    return TEVPluginResult::messageAsNSUInteger(TEVCommandStatus_OK, data.size());
}

TEVPluginResult TEVLocalFilesystem::writeToFileAtURLAtPosition(const TEVFilesystemURL& url,
                                                               std::span<const std::uint8_t> data,
                                                               std::uint64_t position) {
    if (readOnly_)
        return ioError(NO_MODIFICATION_ALLOWED_ERR);
    const auto devicePath = filesystemPathForURL(url);
    if (!devicePath)
        return ioError(NOT_FOUND_ERR);
    // A missing file gets the bytes alone, wherever they were meant to go: there is nothing to
    // cut off at the position.
    if (!isItemPresent(*devicePath))
        return writeToFileAtURL(url, data, false);
    // Position 0 keeps nothing of the old file, so it can be replaced whole through a staged copy;
    // any other position keeps the bytes before it and is written in place.
    if (position == 0)
        return replaceFile(*devicePath, data);
    return writeAtPosition(*devicePath, data, position);
}

TEVPluginResult TEVLocalFilesystem::replaceFile(const std::string& devicePath,
                                                std::span<const std::uint8_t> data) {
    // Through a symbolic link to the file it names (inside the root, as the path was checked),
    // so the link stays a link.
    const std::string target = Platform::resolvedPath(devicePath).value_or(devicePath);
    // The new file replaces the old one by name, which its permissions would not stop.
    if (isItemPresent(target) && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return writeError(accessErrorCodeFromErrno(errno, FileAccess::Writing));
    // The order matters: the staged file gets the attributes and all the bytes before
    // moveIntoPlace, so each earlier return leaves the target as it was.
    StagedFile staged(target);
    if (!staged)
        return writeError(accessErrorCodeFromErrno(errno, FileAccess::Writing));
    if (const int failure = staged.takeOverAttributes())
        return writeError(accessErrorCodeFromErrno(failure, FileAccess::Writing));
    if (const int failure = writeAll(staged.descriptor(), data))
        return writeError(accessErrorCodeFromErrno(failure, FileAccess::Writing));
    if (const int failure = staged.moveIntoPlace())
        return writeError(accessErrorCodeFromErrno(failure, FileAccess::Writing));
    return TEVPluginResult::messageAsNSUInteger(TEVCommandStatus_OK, data.size());
}

// For a 10-byte file, position 4 and 3 bytes, bytes 4 to 6 are overwritten and the file is cut to
// 7. For a 2-byte file, bytes 2 and 3 become zeros.
TEVPluginResult TEVLocalFilesystem::writeAtPosition(const std::string& devicePath,
                                                    std::span<const std::uint8_t> data,
                                                    std::uint64_t position) {
    // Not opened with O_APPEND, under which Linux makes pwrite add at the end whatever offset it
    // is given. Without O_CREAT a file that has gone in the meantime is an error.
    const Platform::FileDescriptor file = openFile(devicePath, O_WRONLY);
    if (!file)
        return writeError(accessErrorCodeFromErrno(errno, FileAccess::Writing));
    if (!isRegularFile(file))
        return writeError(TYPE_MISMATCH_ERR);
    // The first test catches the 64-bit sum wrapping: position 2^64-1 with 2 bytes gives end 1.
    // Both come before the first pwrite, so a refused write leaves the file untouched.
    const std::uint64_t end = position + data.size();
    if (end < position || end > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return writeError(accessErrorCodeFromErrno(EFBIG, FileAccess::Writing));
    // Written first and cut after, so a write that fails part way loses nothing it did not
    // already replace.
    for (std::uint64_t done = 0; done < data.size();) {
        const ssize_t count = pwrite(file.get(), data.data() + done, data.size() - done,
                                     static_cast<off_t>(position + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return writeError(
                accessErrorCodeFromErrno(count < 0 ? errno : EIO, FileAccess::Writing));
        done += static_cast<std::uint64_t>(count);
    }
    // With empty data the loop is skipped and this alone sets the length, to the position itself.
    if (ftruncate(file.get(), static_cast<off_t>(end)) != 0)
        return writeError(accessErrorCodeFromErrno(errno, FileAccess::Writing));
    // Answers the bytes written, not the new length as truncateFile does.
    return TEVPluginResult::messageAsNSUInteger(TEVCommandStatus_OK, data.size());
}
