/*
 * Sets up the file systems a page can use and finds the right one for a URL, a name or a device
 * path. The constructor only registers the command handlers; pluginInitialize() reads the
 * preferences, fills the list of file systems in a fixed order and then publishes the plugin in a
 * list shared by all instances, guarded by a mutex. Look-ups walk the file systems in that order,
 * so the order settles ties. dispose() takes the plugin out of the shared list again.
 */
#include "TEVFile.hpp"

#include "BackupFlag.hpp"
#include "Platform/AppPackage.hpp"
#include "Platform/Log.hpp"
#include "Platform/SandboxFolders.hpp"
#include "Platform/Text.hpp"
#include "TEVAssetLibraryFilesystem.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVFilesystemURLProtocol.hpp"
#include "TEVLocalFilesystem.hpp"
#include "TEVPreferences.hpp"
#include "TEVStartupStop.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <glib.h>
#include <mutex>
#include <sys/statvfs.h>

namespace {

// Used when the preference is not set. Names are matched exactly, so this list must agree with
// extraFilesystemRoot().
constexpr char defaultExtraFilesystems[] =
    "library,library-nosync,documents,documents-nosync,cache,bundle,root";
// Folders created here are open to their owner alone.
constexpr int folderMode = 0700;

// The running file plugins, each with the web view of its host, so a tevfile:// request is
// answered by the plugin of the page that made it.
struct RunningPlugin {
    // Weak, so that being listed does not keep a plugin alive.
    std::weak_ptr<TEVFile> plugin;
    // Only compared, never dereferenced, so it may outlive the view it points to.
    const Platform::View* webView;
};

// Guards the two variables below; both are read and changed only while it is held.
std::mutex filePluginMutex;
std::weak_ptr<TEVFile> currentFilePlugin;
std::vector<RunningPlugin> runningPlugins;

// Absolute, with ".", ".." and symbolic links resolved and no trailing '/', so device paths
// built on it match the paths file:// URLs resolve to.
std::string standardized(const std::filesystem::path& path) {
    // Keeps a missing folder recognisable as an empty string, which createFolder() rejects.
    if (path.empty())
        return {};
    std::error_code error;
    // The weak form also accepts a path whose last parts do not exist yet, as with a folder about
    // to be created. If resolving fails, the path is only tidied as text and links stay
    // unresolved.
    const auto canonical = std::filesystem::weakly_canonical(path, error);
    std::string text = (error ? path.lexically_normal() : canonical).string();
    // Tidying as text can leave a slash, as /a/b/.. becomes /a/, which ends up as /a here. The
    // size check keeps the root / from becoming empty.
    if (text.size() > 1 && text.ends_with('/'))
        text.pop_back();
    return text;
}

bool createFolder(const std::string& path) {
    return !path.empty() && g_mkdir_with_parents(path.c_str(), folderMode) == 0;
}

// The roots of the extra file systems, by name.
std::optional<std::string> extraFilesystemRoot(std::string_view name) {
    // Some roots lie inside others, such as documents-nosync inside documents;
    // fileSystemURLforLocalPath() picks the innermost one for a path. Nothing is created here.
    auto& folders = Platform::SandboxFolders::current();
    if (name == "library")
        return standardized(folders.library());
    if (name == "library-nosync")
        return standardized(folders.library() / "NoCloud");
    if (name == "documents")
        return standardized(folders.documents());
    if (name == "documents-nosync")
        return standardized(folders.documents() / "NoCloud");
    if (name == "cache")
        return standardized(folders.caches());
    if (name == "bundle")
        return standardized(Platform::AppPackage::main()->root());
    // The app's own container, never the machine's "/": here no system sandbox keeps a page
    // that reaches the bridge away from the user's other files.
    if (name == "root")
        return standardized(folders.container());
    return std::nullopt;
}

// A number of bytes; the default for anything else.
std::uint64_t readLimitFrom(const std::string& text) {
    guint64 limit = 0;
    // The lower bound of 1 turns 0 down, and the whole text has to be digits: 1048576 is taken,
    // while 10MB or -1 falls back to the default. An unset preference arrives as an empty text and
    // falls back without a log line.
    if (text.empty() ||
        !g_ascii_string_to_unsigned(text.c_str(), 10, 1, G_MAXUINT64, &limit, nullptr)) {
        if (!text.empty())
            Platform::log(Platform::format(
                "FileReadLimit \"%s\" is not a number of bytes; "
                "reads are limited to %llu bytes",
                text.c_str(), static_cast<unsigned long long>(TEVFileSystem::defaultReadLimit)));
        return TEVFileSystem::defaultReadLimit;
    }
    return limit;
}

// Keeps empty parts and spaces: "a,,b" gives "a", "" and "b", and an empty text gives one empty
// part. There is therefore at least one part.
std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        // For the last part comma is npos, and substr() cuts the oversized count at the end of the
        // text.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

} // namespace

// File systems are not set up here, since pluginInitialize() needs shared_from_this(), which does
// not work before a shared pointer owns the object.
TEVFile::TEVFile(TEVWebViewEngineProtocol* webViewEngine)
    : TEVPlugin(webViewEngine), queue_("File commands") {
    registerInOrder("requestFileSystem", &TEVFile::requestFileSystem, Timing::AtOnceWhenIdle);
    registerInOrder("requestAllFileSystems", &TEVFile::requestAllFileSystems,
                    Timing::AtOnceWhenIdle);
    registerInOrder("requestAllPaths", &TEVFile::requestAllPaths, Timing::AtOnceWhenIdle);
    registerInOrder("resolveLocalFileSystemURI", &TEVFile::resolveLocalFileSystemURI);
    registerInOrder("getDirectory", &TEVFile::getDirectory);
    registerInOrder("getFile", &TEVFile::getFile);
    registerInOrder("getParent", &TEVFile::getParent);
    registerInOrder("setMetadata", &TEVFile::setMetadata);
    registerInOrder("remove", &TEVFile::remove);
    registerInOrder("removeRecursively", &TEVFile::removeRecursively);
    registerInOrder("copyTo", &TEVFile::copyTo);
    registerInOrder("moveTo", &TEVFile::moveTo);
    registerInOrder("getFileMetadata", &TEVFile::getFileMetadata);
    registerInOrder("readEntries", &TEVFile::readEntries);
    registerInOrder("readAsText", &TEVFile::readAsText);
    registerInOrder("readAsDataURL", &TEVFile::readAsDataURL);
    registerInOrder("readAsArrayBuffer", &TEVFile::readAsArrayBuffer);
    registerInOrder("readAsBinaryString", &TEVFile::readAsBinaryString);
    registerInOrder("write", &TEVFile::write);
    registerInOrder("truncate", &TEVFile::truncate);
    registerInOrder("testFileExists", &TEVFile::testFileExists);
    registerInOrder("testDirectoryExists", &TEVFile::testDirectoryExists);
    registerInOrder("getFreeDiskSpace", &TEVFile::getFreeDiskSpace, Timing::AtOnceWhenIdle);
    registerInOrder("_getLocalFilesystemPath", &TEVFile::_getLocalFilesystemPath);
}

// MARK: Start-up

void TEVFile::pluginInitialize() {
    // The paths and the read limit are set before any file system is registered:
    // registerPersistentFilesystem() uses the paths, and registerFilesystem() copies the limit
    // into each file system, so a later change would not reach them.
    answers_ = commandDelegate();
    TEVFilesystemURLProtocol::registerProtocol();
    auto& folders = Platform::SandboxFolders::current();
    rootDocsPath_ = standardized(folders.documents());
    appLibraryPath_ = standardized(folders.library() / "files");
    appTempPath_ = standardized(folders.temporary());

    // An unset location means "compatibility", so start-up stops only for a value that was set and
    // is not recognised.
    const std::string persistentLocation = preference("iospersistentfilelocation", "compatibility");
    readLimit_ = readLimitFrom(preference("filereadlimit", ""));

    // Without the folder the plugin carries on and merely lacks the "temporary" file system.
    // createFolder() makes no system call for an empty path, so errno would say nothing about it
    // and ENOENT stands in.
    if (createFolder(appTempPath_))
        registerFilesystem(std::make_shared<TEVLocalFilesystem>("temporary", appTempPath_));
    else
        Platform::log(Platform::format("Unable to create temporary directory: %s",
                                       g_strerror(appTempPath_.empty() ? ENOENT : errno)));

    // The fixed file systems come before the extra ones and so win ties. With the location
    // "compatibility", "persistent" and "documents" share one root, and a path in it resolves to
    // "persistent".
    registerPersistentFilesystem(persistentLocation);
    registerFilesystem(std::make_shared<TEVAssetLibraryFilesystem>(
        kTEVAssetsLibraryScheme, Platform::MediaStore::userLibrary()));
    registerExtraFilesystems(preference("iosextrafilesystems", defaultExtraFilesystems));

    // Published only now: from here on the list no longer changes.
    const auto self = std::static_pointer_cast<TEVFile>(shared_from_this());
    // The plugin initialised last becomes the one filePlugin() returns.
    std::lock_guard lock(filePluginMutex);
    currentFilePlugin = self;
    runningPlugins.push_back({self, webView()});
}

void TEVFile::dispose() {
    {
        // The inner block ends the lock before the base class is disposed of, so its code does not
        // run with the mutex held.
        std::lock_guard lock(filePluginMutex);
        // Entries whose plugin is already gone are dropped along with this one.
        std::erase_if(runningPlugins, [this](const RunningPlugin& running) {
            const auto plugin = running.plugin.lock();
            return !plugin || plugin.get() == this;
        });
        // Another plugin may have become current since, and then it stays.
        if (currentFilePlugin.lock().get() == this)
            currentFilePlugin.reset();
    }
    TEVPlugin::dispose();
}

void TEVFile::registerPersistentFilesystem(const std::string& location) {
    // The location arrives in lower case from preference(), so the config may spell it "Library"
    // too.
    if (location == "library") {
        if (createFolder(appLibraryPath_))
            registerFilesystem(std::make_shared<TEVLocalFilesystem>("persistent", appLibraryPath_));
        else
            Platform::log(
                Platform::format("Unable to create library directory: %s", g_strerror(errno)));
    } else if (location == "compatibility") {
        // The documents folder is used as it is, without trying to create it.
        registerFilesystem(std::make_shared<TEVLocalFilesystem>("persistent", rootDocsPath_));
    } else {
        // Unlike a folder that can't be created, an unknown value ends start-up: without a
        // persistent location there is no telling where a page's files belong.
        throw TEVStartupStop(
            "File plugin configuration error: Please set iosPersistentFileLocation in config.xml "
            "to one of \"library\" (for new applications) or \"compatibility\" (for "
            "compatibility with previous versions)");
    }
}

void TEVFile::registerExtraFilesystems(const std::string& names) {
    const std::vector<std::string> wanted = splitAtCommas(names);
    // Runs before the registration below, so a folder that could be created exists and is marked
    // before a file system is rooted in it. Names that were not asked for are left alone.
    for (const char* noBackupName : {"library-nosync", "documents-nosync"}) {
        if (std::find(wanted.begin(), wanted.end(), noBackupName) == wanted.end())
            continue;
        // Both names are known to extraFilesystemRoot(), so there is a value to take; a name added
        // to this loop must be added there as well.
        const std::string root = *extraFilesystemRoot(noBackupName);
        if (createFolder(root))
            setExcludedFromBackup(root, true);
    }
    std::vector<std::string> registered;
    for (const std::string& name : wanted) {
        // A repeated name is registered once. "cache,foo,cache" registers cache, logs foo and
        // skips the second cache.
        if (std::find(registered.begin(), registered.end(), name) != registered.end())
            continue;
        if (const auto root = extraFilesystemRoot(name)) {
            // The app package is what the app was installed as; nothing changes it.
            const auto access = name == "bundle" ? TEVLocalFilesystem::Access::ReadOnly
                                                 : TEVLocalFilesystem::Access::ReadWrite;
            registerFilesystem(std::make_shared<TEVLocalFilesystem>(name, *root, access));
            registered.push_back(name);
        } else {
            Platform::log(
                Platform::format("Unrecognized extra filesystem identifier: %s", name.c_str()));
        }
    }
}

// Gives the setting in lower case, or the fallback exactly as passed, so a fallback that is
// compared with lower-case names must be in lower case itself.
std::string TEVFile::preference(std::string_view name, std::string_view fallback) const {
    const auto delegate = commandDelegate();
    const auto settings = delegate && viewController() ? delegate->settings() : nullptr;
    const auto value = settings ? settings->tevaraSettingForKey(name) : std::nullopt;
    if (!value)
        return std::string(fallback);
    // A value that is not a string is written out as JSON, so the number 1048576 becomes the text
    // "1048576", which readLimitFrom() can parse.
    return Platform::lowercased(value->is_string() ? value->get<std::string>() : value->dump());
}

void TEVFile::registerFilesystem(std::shared_ptr<TEVFileSystem> fileSystem) {
    // The delegate's transformer is fetched at each use, so a later one applies too.
    if (const auto delegate = commandDelegate()) {
        // The weak pointer keeps the file system from holding the delegate alive. With the
        // delegate gone or no transformer set, the URL passes through unchanged.
        fileSystem->setUrlTransformer(
            [weakDelegate = std::weak_ptr<TEVCommandDelegate>(delegate)](const Platform::URL& url) {
                const auto current = weakDelegate.lock();
                const auto transformer = current ? current->urlTransformer() : nullptr;
                return transformer ? transformer(url) : url;
            });
    }
    fileSystem->setReadLimit(readLimit_);
    fileSystems_.push_back(std::move(fileSystem));
}

std::shared_ptr<TEVFile> TEVFile::filePlugin() {
    std::lock_guard lock(filePluginMutex);
    return currentFilePlugin.lock();
}

std::shared_ptr<TEVFile> TEVFile::filePluginForWebView(const Platform::View* webView) {
    // A plugin may have been listed with a null view, and a null argument must not match it.
    if (!webView)
        return nullptr;
    std::lock_guard lock(filePluginMutex);
    // An entry whose plugin has expired is passed over and the search goes on, so a new view at a
    // reused address still finds its own plugin.
    for (const auto& running : runningPlugins)
        if (running.webView == webView)
            if (auto plugin = running.plugin.lock())
                return plugin;
    return nullptr;
}

// MARK: Look-ups

std::shared_ptr<TEVFileSystem> TEVFile::fileSystemByName(std::string_view name) const {
    // The first match wins and case counts; for a repeated name the file system registered earlier
    // would answer.
    for (const auto& fileSystem : fileSystems_)
        if (fileSystem->name() == name)
            return fileSystem;
    return nullptr;
}

std::shared_ptr<TEVFileSystem> TEVFile::filesystemForURL(const TEVFilesystemURL& url) const {
    return url.fileSystemName() ? fileSystemByName(*url.fileSystemName()) : nullptr;
}

TEVFilesystemURL TEVFile::fileSystemURLforArg(std::string_view argument) const {
    if (!argument.starts_with("file://"))
        return TEVFilesystemURL::fileSystemURLWithString(argument);
    const auto url = Platform::URL::parse(argument);
    const auto path = url ? url->filePath() : std::nullopt;
    if (!path)
        return {};
    // Links are resolved first because the roots were resolved as well; an unresolved path might
    // match none of them. A path outside all the file systems gives an empty URL.
    return fileSystemURLforLocalPath(standardized(*path)).value_or(TEVFilesystemURL());
}

// Asks each file system for its URL of the path and keeps the one with the shortest path inside
// it, which means the deepest root. Expects a path already in standardized() form.
std::optional<TEVFilesystemURL>
TEVFile::fileSystemURLforLocalPath(std::string_view devicePath) const {
    std::optional<TEVFilesystemURL> narrowest;
    for (const auto& fileSystem : fileSystems_) {
        auto url = fileSystem->URLforFilesystemPath(std::string(devicePath));
        if (!url || !url->fullPath())
            continue;
        // With roots /c and /c/Documents, the file /c/Documents/a.txt is /Documents/a.txt (16
        // characters) in one and /a.txt (6) in the other, so the second wins. On equal length the
        // earlier file system stays.
        if (!narrowest || url->fullPath()->size() < narrowest->fullPath()->size())
            narrowest = std::move(url);
    }
    return narrowest;
}

// Goes from path to URL and back to a path, so an item comes back only for a path that a
// registered file system covers and is willing to give a device path for. Relative paths and
// others get an empty item.
DeviceItem TEVFile::itemInAFileSystem(std::string_view devicePath) const {
    if (!devicePath.starts_with('/'))
        return {};
    const auto url = fileSystemURLforLocalPath(standardized(std::string(devicePath)));
    const auto path = url ? filesystemPathForURL(*url) : std::nullopt;
    return path ? DeviceItem::at(*path) : DeviceItem{};
}

std::optional<std::string> TEVFile::filesystemPathForURL(const TEVFilesystemURL& url) const {
    const auto fileSystem = filesystemForURL(url);
    return fileSystem ? fileSystem->filesystemPathForURL(url) : std::nullopt;
}

std::optional<Platform::JsonValue> TEVFile::makeEntryForPath(const std::string& fullPath,
                                                             std::string_view fileSystemName,
                                                             bool isDirectory) const {
    const auto fileSystem = fileSystemByName(fileSystemName);
    return fileSystem ? fileSystem->makeEntryForPath(fullPath, isDirectory) : std::nullopt;
}

std::optional<Platform::JsonValue>
TEVFile::makeEntryForLocalURL(const TEVFilesystemURL& url) const {
    const auto fileSystem = filesystemForURL(url);
    return fileSystem ? fileSystem->makeEntryForLocalURL(url) : std::nullopt;
}

std::optional<Platform::JsonValue> TEVFile::makeEntryForURL(const Platform::URL& url) const {
    return makeEntryForLocalURL(fileSystemURLforArg(url.absoluteString()));
}

std::optional<Platform::JsonValue> TEVFile::getDirectoryEntry(std::string_view devicePath,
                                                              bool isDirectory) const {
    // The path is matched as given, without resolving links, so callers should pass it in
    // standardized() form.
    const auto url = fileSystemURLforLocalPath(devicePath);
    if (!url || !url->fileSystemName())
        return std::nullopt;
    // The full path can be taken without a check, since fileSystemURLforLocalPath() skips URLs
    // that lack one.
    return makeEntryForPath(*url->fullPath(), *url->fileSystemName(), isDirectory);
}

std::optional<std::string> TEVFile::getMimeTypeFromPath(std::string_view path) {
    return TEVLocalFilesystem::getMimeTypeFromPath(path);
}

// Gives the free space of the volume that holds the path, or none when it can't be queried, for
// example because the path does not exist.
std::optional<std::uint64_t> TEVFile::checkFreeDiskSpace(const std::string& path) {
    struct statvfs volume {};
    if (statvfs(path.c_str(), &volume) != 0)
        return std::nullopt;
    // Counts the blocks open to unprivileged processes, in units of f_frsize: 1000 blocks of 4096
    // bytes are 4096000 bytes. Widening before the multiplication keeps large volumes from
    // overflowing a narrower type.
    return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
}
