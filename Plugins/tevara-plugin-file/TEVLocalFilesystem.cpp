/*
 * Maps full paths to device paths under one root folder and back, and does look-up, creation,
 * removal and listing on the result. A URL's full path first passes the string rules of
 * lexicalDevicePath, then the disk check of filesystemPathForFullPath; the operations on URLs
 * start from a path that came through both. Entries for the page are built by makeEntryForPath
 * from strings alone, so its callers here look at the disk first. The root and the read-only flag
 * are set by the constructor and only read afterwards.
 */
#include "TEVLocalFilesystem.hpp"

#include "DeviceItem.hpp"
#include "FileFailure.hpp"
#include "FilePathRules.hpp"
#include "Platform/Log.hpp"
#include "Platform/PathContainment.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A missing key, options that are no object, and text such as "true" all count as false; true and
// any number but 0 count as true.
bool isTrue(const Platform::JsonValue& options, std::string_view key) {
    if (!TEVLocalFilesystem::valueForKeyIsNumber(options, key))
        return false;
    const auto& value = options.find(key).value();
    return value.is_boolean() ? value.get<bool>() : value.get<double>() != 0;
}

TEVPluginResult ioError(TEVFileError code) {
    return TEVPluginResult::messageAsInt(TEVCommandStatus_IO_EXCEPTION, code);
}

} // namespace

// The root is trimmed because device paths are trimmed too, and removal recognises the root by
// comparing the two strings.
TEVLocalFilesystem::TEVLocalFilesystem(std::string name, std::string root, Access access)
    : TEVFileSystem(std::move(name)), fsRoot_(FilePathRules::withoutTrailingSlash(std::move(root))),
      readOnly_(access == Access::ReadOnly) {}

// MARK: Paths

std::string TEVLocalFilesystem::stripQueryParametersFromPath(std::string_view path) {
    return std::string(FilePathRules::stripQuery(path));
}

// With the root "/data/files", "/a/b.txt?x=1" becomes "/data/files/a/b.txt", while "/a/../b" gives
// none.
std::optional<std::string> TEVLocalFilesystem::lexicalDevicePath(std::string_view fullPath) const {
    const std::string_view path = FilePathRules::stripQuery(fullPath);
    if (FilePathRules::hasDotComponent(path))
        return std::nullopt;
    // Plain concatenation; only the root file system "/" would otherwise double the slash.
    const std::string_view rest =
        fsRoot_.ends_with('/') && path.starts_with('/') ? path.substr(1) : path;
    std::string devicePath = FilePathRules::withoutTrailingSlash(fsRoot_ + std::string(rest));
    // A full path without a leading slash can run into the root's own name: "x/a" makes
    // "/data/filesx/a", which is outside and refused here.
    if (!fullPathForFileSystemPath(devicePath))
        return std::nullopt;
    return devicePath;
}

std::optional<std::string>
TEVLocalFilesystem::filesystemPathForFullPath(std::string_view fullPath) const {
    // The string rules cannot see symbolic links, so the path must also pass isPathInside before
    // anything is opened or changed.
    auto devicePath = lexicalDevicePath(fullPath);
    if (!devicePath || !Platform::isPathInside(*devicePath, fsRoot_))
        return std::nullopt;
    return devicePath;
}

std::optional<std::string> TEVLocalFilesystem::filesystemPathForURL(const TEVFilesystemURL& url) {
    if (!url.fullPath())
        return std::nullopt;
    return filesystemPathForFullPath(*url.fullPath());
}

std::optional<std::string>
TEVLocalFilesystem::fullPathForFileSystemPath(std::string_view devicePath) const {
    if (devicePath == fsRoot_)
        return "";
    // The character after the root must be a slash: under "/data/files", "/data/files/a" gives
    // "/a" but "/data/files2/a" gives none.
    const bool inside = fsRoot_.ends_with('/') ? devicePath.starts_with(fsRoot_)
                                               : devicePath.size() > fsRoot_.size() &&
                                                     devicePath.starts_with(fsRoot_) &&
                                                     devicePath[fsRoot_.size()] == '/';
    if (!inside)
        return std::nullopt;
    return std::string(devicePath.substr(fsRoot_.size()));
}

TEVFilesystemURL TEVLocalFilesystem::URLforFullPath(std::string_view fullPath) const {
    // Text that does not form a valid URL yields one without a full path, which getFileForURL
    // tests for before going on.
    const std::string escaped = FilePathRules::legacyEscaped(fullPath);
    const std::string separator = fullPath.starts_with('/') ? "" : "/";
    return TEVFilesystemURL::fileSystemURLWithString(
        std::string(kTEVFilesystemURLPrefix) + "://localhost/" + name() + separator + escaped);
}

std::optional<TEVFilesystemURL>
TEVLocalFilesystem::URLforFilesystemPath(const std::string& devicePath) {
    const auto fullPath = fullPathForFileSystemPath(devicePath);
    if (!fullPath)
        return std::nullopt;
    return URLforFullPath(*fullPath);
}

std::string TEVLocalFilesystem::normalizePath(std::string_view path) {
    const bool absolute = path.starts_with('/');
    if (absolute)
        path.remove_prefix(1);
    auto components = FilePathRules::pathComponents(path);
    for (size_t index = 0; index < components.size();) {
        if (components[index] != "..") {
            ++index;
        } else if (index > 0) {
            // For a, b, .., c the ".." is at index 2; b and ".." go, and stepping back to 1 lands
            // on c, which has not been looked at yet.
            components.erase(components.begin() + static_cast<std::ptrdiff_t>(index) - 1,
                             components.begin() + static_cast<std::ptrdiff_t>(index) + 1);
            --index;
        } else {
            // A ".." with nothing before it is dropped, so "/../a" becomes "/a" and the path
            // cannot climb above its start.
            components.erase(components.begin());
        }
    }
    std::string joined = absolute ? "/" : "";
    for (size_t index = 0; index < components.size(); ++index) {
        if (index > 0)
            joined.push_back('/');
        joined.append(components[index]);
    }
    return joined;
}

// The slash test keeps siblings apart: "/a/b" into "/a/b/c" is refused, into "/a/bc" is not. Equal
// paths pass.
bool TEVLocalFilesystem::canCopyMoveSrc(std::string_view source, std::string_view destination) {
    return !(destination.size() > source.size() && destination.starts_with(source) &&
             destination[source.size()] == '/');
}

bool TEVLocalFilesystem::valueForKeyIsNumber(const Platform::JsonValue& dictionary,
                                             std::string_view key) {
    if (!dictionary.is_object())
        return false;
    const auto found = dictionary.find(key);
    // Booleans pass as well, so isTrue and setMetadataForURL test is_boolean() before they choose
    // how to read the value.
    return found != dictionary.end() && (found->is_number() || found->is_boolean());
}

// MARK: Entries

std::optional<Platform::JsonValue> TEVLocalFilesystem::makeEntryForPath(const std::string& fullPath,
                                                                        bool isDirectory) {
    const auto devicePath = lexicalDevicePath(fullPath);
    if (!devicePath)
        return std::nullopt;
    std::string entryPath = fullPath;
    // A folder's full path ends in a slash, so "/a" becomes "/a/" and the root "" becomes "/".
    if (isDirectory && !entryPath.ends_with('/'))
        entryPath.push_back('/');
    return Platform::JsonValue{
        {"isFile", !isDirectory},
        {"isDirectory", isDirectory},
        {"name", FilePathRules::lastPathComponent(FilePathRules::stripQuery(fullPath))},
        {"fullPath", entryPath},
        {"filesystemName", name()},
        {"nativeURL", transformedURLString(FilePathRules::fileURLStringForDevicePath(*devicePath))},
    };
}

std::optional<Platform::JsonValue>
TEVLocalFilesystem::makeEntryForLocalURL(const TEVFilesystemURL& url) {
    const auto devicePath = filesystemPathForURL(url);
    if (!devicePath)
        return std::nullopt;
    const DeviceItem item = DeviceItem::at(*devicePath);
    if (!item.exists)
        return std::nullopt;
    return makeEntryForPath(*url.fullPath(), item.isDirectory);
}

TEVPluginResult TEVLocalFilesystem::entryForLocalURI(const TEVFilesystemURL& url) {
    if (auto entry = makeEntryForLocalURL(url))
        return TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK, std::move(*entry));
    return ioError(NOT_FOUND_ERR);
}

// MARK: Look-up and creation

TEVPluginResult TEVLocalFilesystem::getFileForURL(const TEVFilesystemURL& baseURL,
                                                  const std::optional<std::string>& requestedPath,
                                                  const Platform::JsonValue& options) {
    const bool create = isTrue(options, "create");
    const bool exclusive = isTrue(options, "exclusive");
    const bool wantsDirectory = isTrue(options, "getDir");
    if (!requestedPath || requestedPath->find(':') != std::string::npos)
        return ioError(ENCODING_ERR);

    // The ".." parts are resolved before the path becomes a URL, because lexicalDevicePath refuses
    // them: base "/a" with "../b.txt" gives "/b.txt".
    const TEVFilesystemURL target = URLforFullPath(normalizePath(
        FilePathRules::appendPathComponent(baseURL.fullPath().value_or(""), *requestedPath)));
    if (!target.fullPath())
        return ioError(ENCODING_ERR);
    const auto devicePath = filesystemPathForURL(target);
    if (!devicePath)
        return ioError(NOT_FOUND_ERR);

    const DeviceItem item = DeviceItem::at(*devicePath);
    if (item.exists && !create && item.isDirectory != wantsDirectory)
        return ioError(TYPE_MISMATCH_ERR);
    if (!item.exists && !create)
        return ioError(NOT_FOUND_ERR);
    if (item.exists && create && exclusive)
        return ioError(PATH_EXISTS_ERR);
    // Tested only for a missing item, so create without exclusive on something that already exists
    // still answers its entry in a read-only file system.
    if (!item.exists && readOnly_)
        return ioError(NO_MODIFICATION_ALLOWED_ERR);
    if (!item.exists) {
        if (wantsDirectory) {
            // mkdir makes one level only, so a missing parent folder ends in ABORT_ERR.
            if (mkdir(devicePath->c_str(), 0777) != 0) {
                Platform::log(Platform::format("error creating directory: %s", g_strerror(errno)));
                return ioError(ABORT_ERR);
            }
        } else {
            // O_EXCL makes the open fail when something has appeared at the path since the
            // look-up, so an existing file is not taken for a new one. The descriptor is closed at
            // once; only the empty file is wanted.
            const int file =
                open(devicePath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (file < 0)
                return ioError(ABORT_ERR);
            close(file);
        }
    }
    if (auto entry = makeEntryForPath(*target.fullPath(), wantsDirectory))
        return TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK, std::move(*entry));
    return ioError(NOT_FOUND_ERR);
}

TEVPluginResult TEVLocalFilesystem::getParentForURL(const TEVFilesystemURL& url) {
    if (!url.fullPath())
        return ioError(NOT_FOUND_ERR);
    std::string parent =
        FilePathRules::withoutTrailingSlash(stripQueryParametersFromPath(*url.fullPath()));
    const size_t slash = parent.rfind('/');
    // "/a/b.txt" gives "/a", "/a" gives "", and the root "" gives itself.
    parent = slash == std::string::npos ? "" : parent.substr(0, slash);
    const auto devicePath = filesystemPathForFullPath(parent);
    const DeviceItem item = devicePath ? DeviceItem::at(*devicePath) : DeviceItem{};
    if (!item.exists)
        return ioError(NOT_FOUND_ERR);
    if (auto entry = makeEntryForPath(parent, item.isDirectory))
        return TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK, std::move(*entry));
    return ioError(NOT_FOUND_ERR);
}

// MARK: Removal

TEVPluginResult TEVLocalFilesystem::removeFileAtURL(const TEVFilesystemURL& url) {
    if (readOnly_)
        return ioError(NO_MODIFICATION_ALLOWED_ERR);
    const auto devicePath = filesystemPathForURL(url);
    if (!devicePath || !isItemPresent(*devicePath))
        return ioError(NOT_FOUND_ERR);
    // Full paths "" and "/" both lead here, since lexicalDevicePath trims the trailing slash.
    if (*devicePath == fsRoot_)
        return ioError(NO_MODIFICATION_ALLOWED_ERR);
    // doRemove deletes a folder with its contents, so this test is what keeps the plain removal
    // from emptying a full folder.
    if (isNonEmptyDirectory(*devicePath))
        return ioError(INVALID_MODIFICATION_ERR);
    return doRemove(*devicePath);
}

TEVPluginResult TEVLocalFilesystem::recursiveRemoveFileAtURL(const TEVFilesystemURL& url) {
    if (readOnly_)
        return ioError(NO_MODIFICATION_ALLOWED_ERR);
    const auto devicePath = filesystemPathForURL(url);
    if (!devicePath)
        return ioError(NOT_FOUND_ERR);
    if (*devicePath == fsRoot_)
        return ioError(NO_MODIFICATION_ALLOWED_ERR);
    return doRemove(*devicePath);
}

// Checks neither the read-only flag nor the root; removeFileAtURL and recursiveRemoveFileAtURL do
// that first.
TEVPluginResult TEVLocalFilesystem::doRemove(const std::string& devicePath) {
    std::error_code error;
    // remove_all counts a missing path as success, so presence is tested first and errno is taken
    // before another call can change it.
    if (!isItemPresent(devicePath))
        error = std::error_code(errno, std::generic_category());
    else
        std::filesystem::remove_all(devicePath, error);
    if (!error)
        return TEVPluginResult::resultWithStatus(TEVCommandStatus_OK);
    Platform::log(Platform::format("error removing filesystem entry at %s: %s", devicePath.c_str(),
                                   error.message().c_str()));
    return ioError(removeErrorCode(fileFailureFrom(error)));
}

// MARK: Listing

TEVPluginResult TEVLocalFilesystem::readEntriesAtURL(const TEVFilesystemURL& url) {
    const auto devicePath = filesystemPathForURL(url);
    if (!devicePath)
        return ioError(NOT_FOUND_ERR);
    std::error_code error;
    std::filesystem::directory_iterator listing(*devicePath, error);
    if (error)
        return ioError(NOT_FOUND_ERR);
    Platform::JsonValue entries = Platform::JsonValue::array();
    // A failed increment turns the iterator into the end iterator, so the loop stops by itself and
    // the error has to be tested after it; a listing cut short that way is thrown away rather than
    // answered in part.
    for (; listing != std::filesystem::directory_iterator(); listing.increment(error)) {
        const std::string itemPath =
            FilePathRules::appendPathComponent(*devicePath, listing->path().filename().native());
        const auto fullPath = fullPathForFileSystemPath(itemPath);
        if (!fullPath)
            continue;
        if (auto entry = makeEntryForPath(*fullPath, DeviceItem::at(itemPath).isDirectory))
            entries.push_back(std::move(*entry));
    }
    if (error)
        return ioError(NOT_FOUND_ERR);
    return TEVPluginResult::messageAsArray(TEVCommandStatus_OK, std::move(entries));
}
