#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace Platform {

// The app's own folders, per app id: Documents and Library under $XDG_DATA_HOME/<app-id>/,
// Caches and the temporary folder "tmp" under $XDG_CACHE_HOME/<app-id>/. Each folder is created
// (mode 0700) when first asked for; a folder that cannot be created is logged and its path
// answered all the same. The temporary folder is the same on every run, so every part of the
// app agrees on it, and private to the user, never the shared /tmp; what a run left in it (a
// crash, say) is removed the first time a run asks for it. Safe from any thread.
class SandboxFolders {
public:
    explicit SandboxFolders(std::string appId);
    // Explicit bases in place of the XDG data and cache folders.
    SandboxFolders(std::string appId, std::filesystem::path dataHome,
                   std::filesystem::path cacheHome);
    SandboxFolders(const SandboxFolders&) = delete;
    SandboxFolders& operator=(const SandboxFolders&) = delete;

    // The app's own data folder, holding Documents and Library.
    std::filesystem::path container() const;
    std::filesystem::path documents() const;
    std::filesystem::path library() const;
    std::filesystem::path caches() const;
    // Emptied on the first call, made again (mode 0700) whenever it has gone.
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
    std::string folderName_;
    mutable std::mutex temporaryMutex_;
    mutable bool temporaryCleaned_ = false;
};

} // namespace Platform
