#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace Platform {

// The app's own folders, per app id: Documents and Library under $XDG_DATA_HOME/<app-id>/,
// Caches under $XDG_CACHE_HOME/<app-id>/, and a private temporary folder (mode 0700) made
// inside the system's temporary folder. The host empties the temporary folder when it exits,
// so it must never be the shared one itself. Each folder is created (mode 0700) when first
// asked for; a folder that cannot be created is logged and its path answered all the same.
// Safe from any thread.
class SandboxFolders {
public:
    explicit SandboxFolders(std::string appId);
    // Explicit bases in place of the XDG data and cache folders and the system's temporary
    // folder.
    SandboxFolders(std::string appId, std::filesystem::path dataHome,
                   std::filesystem::path cacheHome, std::filesystem::path temporaryParent);
    // Removes the temporary folder when it is empty (the host empties it on termination), so
    // runs leave no trace in the shared temporary folder; anything left inside is kept.
    ~SandboxFolders();
    SandboxFolders(const SandboxFolders&) = delete;
    SandboxFolders& operator=(const SandboxFolders&) = delete;

    // The app's own data folder, holding Documents and Library.
    std::filesystem::path container() const;
    std::filesystem::path documents() const;
    std::filesystem::path library() const;
    std::filesystem::path caches() const;
    // The same folder on every call while it exists; a new private one when it has gone.
    // Empty when none can be made.
    std::filesystem::path temporary() const;

    // The folders of AppPackage::main()'s bundle identifier as it is on the first call.
    static SandboxFolders& current();

    // The app id as one folder name that cannot leave the folder it is put in: characters
    // other than ASCII letters, digits, '.', '_' and '-' become '_', and so does a '.' that
    // starts the name or follows another '.'. An empty id becomes the default bundle
    // identifier. Logs when the id had to change.
    static std::string folderNameForAppId(std::string_view appId);

private:
    std::filesystem::path appDataFolder_;
    std::filesystem::path appCacheFolder_;
    std::filesystem::path temporaryParent_;
    std::string folderName_;
    mutable std::mutex temporaryMutex_;
    mutable std::filesystem::path temporary_;
};

} // namespace Platform
