// Copying and moving into a local file system.
#include "DeviceItem.hpp"
#include "FileFailure.hpp"
#include "FilePathRules.hpp"
#include "TEVLocalFilesystem.hpp"
#include "Platform/StagingNames.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <glib.h>
#include <memory>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

TEVPluginResult ioError(TEVFileError code) {
    return TEVPluginResult::messageAsInt(TEVCommandStatus_IO_EXCEPTION, code);
}

// One component naming an item inside the destination folder.
bool isSingleName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The item copied whole under a staging name in a fresh private folder beside the destination,
// then renamed into place: replacing what is there (a move) or only when nothing is (a copy;
// EEXIST otherwise). Whatever fails, only the staging folder is removed, never an item that
// another copy put at the destination meanwhile.
std::error_code copyIntoPlace(const std::string& source, const std::string& destination,
                              bool replace) {
    // The name stays claimed until the folder is gone, so a sweep of leftovers spares it.
    std::unique_ptr<Platform::StagingNames::Claim> name;
    std::string staging;
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = std::make_unique<Platform::StagingNames::Claim>(
            Platform::StagingNames::Claim::Kind::Folder);
        staging = (fs::path(destination).parent_path() / name->name()).string();
        if (mkdir(staging.c_str(), 0700) == 0)
            break;
        if (errno != EEXIST || attempt == 15)
            return std::error_code(errno, std::generic_category());
    }
    const std::string staged = staging + "/item";
    std::error_code error;
    fs::copy(source, staged, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (!error && renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, destination.c_str(),
                            replace ? 0 : RENAME_NOREPLACE) != 0)
        error = std::error_code(errno, std::generic_category());
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return error;
}

// rename() replaces a file or an empty folder at the destination in one step, so nothing is lost
// when the move fails. Between volumes the item is copied into place first, and only then is
// the source removed.
std::error_code moveItem(const std::string& source, const std::string& destination) {
    std::error_code error;
    fs::rename(source, destination, error);
    if (error.value() != EXDEV)
        return error;
    if (!(error = copyIntoPlace(source, destination, true)))
        fs::remove_all(source, error);
    return error;
}

} // namespace

void TEVLocalFilesystem::copyFileToURL(const TEVFilesystemURL& destinationURL,
                                       const std::string& newName, TEVFileSystem& sourceFileSystem,
                                       const TEVFilesystemURL& sourceURL, bool copy,
                                       ResultCallback callback) {
    if (!isSingleName(newName)) {
        callback(ioError(ENCODING_ERR));
        return;
    }
    auto* localSource = dynamic_cast<TEVLocalFilesystem*>(&sourceFileSystem);
    if (readOnly_ || (!copy && localSource && localSource->isReadOnly())) {
        callback(ioError(NO_MODIFICATION_ALLOWED_ERR));
        return;
    }
    const auto destinationPath = filesystemPathForURL(destinationURL);
    if (!destinationPath || !DeviceItem::at(*destinationPath).exists) {
        callback(ioError(NOT_FOUND_ERR));
        return;
    }
    const std::string newPath = FilePathRules::appendPathComponent(*destinationPath, newName);
    const auto newFullPath = fullPathForFileSystemPath(newPath);
    if (!newFullPath || !filesystemPathForFullPath(*newFullPath)) {
        callback(ioError(NOT_FOUND_ERR));
        return;
    }

    if (!localSource) {
        // Items of other file systems are read whole and written as a new file; the source
        // stays where it is, whatever the copy flag says.
        auto entry = makeEntryForPath(*newFullPath, false);
        if (!entry) {
            callback(ioError(NOT_FOUND_ERR));
            return;
        }
        sourceFileSystem.readFileAtURL(
            sourceURL, 0, -1,
            [newPath, entry = std::move(*entry), callback](std::optional<Platform::Bytes> bytes,
                                                           std::optional<std::string>,
                                                           TEVFileError error) {
                if (!bytes)
                    callback(ioError(error));
                else if (!g_file_set_contents(newPath.c_str(),
                                              reinterpret_cast<const char*>(bytes->data()),
                                              static_cast<gssize>(bytes->size()), nullptr))
                    callback(ioError(ABORT_ERR));
                else
                    callback(TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK, entry));
            });
        return;
    }

    const auto sourcePath = localSource->filesystemPathForURL(sourceURL);
    if (!sourcePath || !isItemPresent(*sourcePath)) {
        callback(ioError(NOT_FOUND_ERR));
        return;
    }
    callback(copyOrMoveLocal(*sourcePath, *localSource, newPath, *newFullPath, copy));
}

TEVPluginResult TEVLocalFilesystem::copyOrMoveLocal(const std::string& sourcePath,
                                                    const TEVLocalFilesystem& sourceFileSystem,
                                                    const std::string& newPath,
                                                    const std::string& newFullPath, bool copy) {
    const bool sourceIsDirectory = DeviceItem::at(sourcePath).isDirectory;
    const bool newExists = isItemPresent(newPath);
    const bool newIsDirectory = DeviceItem::at(newPath).isDirectory;
    if (newPath == sourcePath || (sourceIsDirectory && newExists && !newIsDirectory))
        return ioError(INVALID_MODIFICATION_ERR);
    if (sourceIsDirectory && !canCopyMoveSrc(sourcePath, newPath))
        return ioError(INVALID_MODIFICATION_ERR);

    std::error_code error;
    if (copy) {
        if (newExists)
            return ioError(PATH_EXISTS_ERR);
        error = copyIntoPlace(sourcePath, newPath, false);
        // Another copy took the name since it was looked at.
        if (error.value() == EEXIST)
            return ioError(PATH_EXISTS_ERR);
    } else {
        // A file system's root is not moved away from under it.
        if (sourcePath == sourceFileSystem.fsRoot())
            return ioError(NO_MODIFICATION_ALLOWED_ERR);
        if (!sourceIsDirectory && newIsDirectory)
            return ioError(INVALID_MODIFICATION_ERR);
        if (newIsDirectory && isNonEmptyDirectory(newPath))
            return ioError(INVALID_MODIFICATION_ERR);
        error = moveItem(sourcePath, newPath);
    }
    if (error)
        return ioError(copyErrorCode(fileFailureFrom(error)));
    if (auto entry = makeEntryForPath(newFullPath, sourceIsDirectory))
        return TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK, std::move(*entry));
    return ioError(NOT_FOUND_ERR);
}
