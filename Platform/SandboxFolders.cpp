#include "Platform/SandboxFolders.hpp"

#include "Platform/AppPackage.hpp"
#include "Platform/Log.hpp"

#include <cerrno>
#include <glib.h>

namespace Platform {

namespace {

constexpr int privateFolderMode = 0700;

std::filesystem::path createdFolder(std::filesystem::path folder) {
    if (g_mkdir_with_parents(folder.c_str(), privateFolderMode) != 0)
        log(format("Could not create the folder %s: %s", folder.c_str(), g_strerror(errno)));
    return folder;
}

bool isSafeFolderCharacter(char c) {
    return g_ascii_isalnum(c) || c == '.' || c == '_' || c == '-';
}

} // namespace

SandboxFolders::SandboxFolders(std::string appId)
    : SandboxFolders(std::move(appId), g_get_user_data_dir(), g_get_user_cache_dir(),
                     g_get_tmp_dir()) {}

SandboxFolders::SandboxFolders(std::string appId, std::filesystem::path dataHome,
                               std::filesystem::path cacheHome,
                               std::filesystem::path temporaryParent)
    : temporaryParent_(std::move(temporaryParent)), folderName_(folderNameForAppId(appId)) {
    appDataFolder_ = dataHome / folderName_;
    appCacheFolder_ = cacheHome / folderName_;
}

SandboxFolders::~SandboxFolders() {
    std::error_code notEmpty;
    if (!temporary_.empty())
        std::filesystem::remove(temporary_, notEmpty);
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
    std::lock_guard lock(temporaryMutex_);
    if (!temporary_.empty() && g_file_test(temporary_.c_str(), G_FILE_TEST_IS_DIR))
        return temporary_;
    // A fresh name each time: a path in the shared folder that once was ours may since have
    // been taken by someone else.
    std::string pattern = (temporaryParent_ / (folderName_ + "-XXXXXX")).string();
    if (g_mkdtemp_full(pattern.data(), privateFolderMode)) {
        temporary_ = pattern;
    } else {
        log(format("Could not create a temporary folder in %s: %s", temporaryParent_.c_str(),
                   g_strerror(errno)));
        temporary_.clear();
    }
    return temporary_;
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
        const bool danglingDot = name[i] == '.' && (i == 0 || appId[i - 1] == '.');
        if (!isSafeFolderCharacter(name[i]) || danglingDot)
            name[i] = '_';
    }
    if (name != appId)
        log(format("App id \"%.*s\" is not a safe folder name; using \"%s\"",
                   static_cast<int>(appId.size()), appId.data(), name.c_str()));
    return name;
}

} // namespace Platform
