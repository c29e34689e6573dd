/*
 * Maps an app id to a folder name once, at construction, and derives the data and cache paths from
 * it. The accessors make their folder at each call, so one deleted during a run comes back. Only
 * temporary() keeps state: a flag, under a mutex, that limits emptying to the first call on each
 * instance.
 */
#include "Platform/SandboxFolders.hpp"

#include "Platform/AppPackage.hpp"
#include "Platform/Log.hpp"

#include <cerrno>
#include <glib.h>
#include <glib/gstdio.h>
#include <utility>

namespace Platform {

namespace {

constexpr int privateFolderMode = 0700;

std::filesystem::path createdFolder(std::filesystem::path folder) {
    // An existing folder counts as success and keeps the mode it has; the mode applies only to
    // folders made here.
    if (g_mkdir_with_parents(folder.c_str(), privateFolderMode) != 0)
        log(format("Could not create the folder %s: %s", folder.c_str(), g_strerror(errno)));
    return folder;
}

// The ASCII test ignores the locale, so each byte of a multi-byte UTF-8 character is replaced on
// its own.
bool isSafeFolderCharacter(char c) {
    return g_ascii_isalnum(c) || c == '.' || c == '_' || c == '-';
}

} // namespace

SandboxFolders::SandboxFolders(std::string appId)
    : SandboxFolders(std::move(appId), g_get_user_data_dir(), g_get_user_cache_dir()) {}

SandboxFolders::SandboxFolders(std::string appId, std::filesystem::path dataHome,
                               std::filesystem::path cacheHome)
    : folderName_(folderNameForAppId(appId)) {
    appDataFolder_ = dataHome / folderName_;
    appCacheFolder_ = cacheHome / folderName_;
}

std::filesystem::path SandboxFolders::container() const {
    return createdFolder(appDataFolder_);
}

std::filesystem::path SandboxFolders::documents() const {
    return createdFolder(appDataFolder_ / "Documents");
}

std::filesystem::path SandboxFolders::library() const {
    return createdFolder(appDataFolder_ / "Library");
}

std::filesystem::path SandboxFolders::caches() const {
    return createdFolder(appCacheFolder_ / "Caches");
}

std::filesystem::path SandboxFolders::temporary() const {
    const std::filesystem::path folder = appCacheFolder_ / "tmp";
    // Held through emptying and creation, so no other caller gets the path while old entries are
    // still being removed.
    std::lock_guard lock(temporaryMutex_);
    // The flag is set before the work, so a cleaning that fails is not tried again by this
    // instance.
    if (!std::exchange(temporaryCleaned_, true)) {
        std::error_code error;
        // A folder that does not exist yet sets error at once and the loop is skipped without a
        // throw.
        for (auto entry = std::filesystem::directory_iterator(folder, error);
             !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
            // Kept apart from the loop's error, so one entry that cannot be removed does not stop
            // the rest.
            std::error_code removal;
            std::filesystem::remove_all(entry->path(), removal);
            if (removal)
                log(format("Could not clean the temporary folder: %s: %s", entry->path().c_str(),
                           removal.message().c_str()));
        }
    }
    createdFolder(folder);
    // Kept private even if it was made otherwise.
    g_chmod(folder.c_str(), privateFolderMode);
    return folder;
}

SandboxFolders& SandboxFolders::current() {
    static SandboxFolders instance(AppPackage::main()->bundleIdentifier());
    return instance;
}

std::string SandboxFolders::folderNameForAppId(std::string_view appId) {
    if (appId.empty())
        return std::string(AppPackage::defaultBundleIdentifier);
    std::string name(appId);
    for (size_t i = 0; i < name.size(); ++i) {
        // Looks back in appId, not in name, where the previous dot may already be '_': "a...b"
        // becomes "a.__b", and ".." becomes "__".
        const bool danglingDot = name[i] == '.' && (i == 0 || appId[i - 1] == '.');
        if (!isSafeFolderCharacter(name[i]) || danglingDot)
            name[i] = '_';
    }
    // The id is a view without a sure terminating NUL, so its length is passed along.
    if (name != appId)
        log(format("App id \"%.*s\" is not a safe folder name; using \"%s\"",
                   static_cast<int>(appId.size()), appId.data(), name.c_str()));
    return name;
}

} // namespace Platform
