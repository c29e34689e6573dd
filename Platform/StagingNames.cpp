#include "Platform/StagingNames.hpp"

#include "Platform/Log.hpp"
#include "Platform/SandboxFolders.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr std::string_view filePrefix = ".tevara-write-";
constexpr std::string_view folderPrefix = ".tevara-copy-";
constexpr size_t randomDigits = 8;
// Bounds the walk; app folders nest far less, and a deeper tree is left as it is.
constexpr int maximumDepth = 64;

// Names are claimed bare: the same folder can be reached under several path spellings, and a
// random 32-bit name clashing with another of the same process is not worth guarding against.
std::mutex claimsMutex;
std::set<std::string, std::less<>> claims;

bool isLowercaseHex(std::string_view text) {
    for (const char c : text) {
        if (!g_ascii_isxdigit(c) || g_ascii_isupper(c))
            return false;
    }
    return true;
}

bool hasStagingForm(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + randomDigits && name.starts_with(prefix) &&
           isLowercaseHex(name.substr(prefix.size()));
}

// `name` in `folder` and, for a folder, everything in it, without following symbolic links.
void removeItem(int folder, const char* name, int depth) {
    struct stat info {};
    if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISDIR(info.st_mode) && depth < maximumDepth) {
        const int inner = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner >= 0) {
            if (DIR* listing = fdopendir(inner)) {
                while (const dirent* entry = readdir(listing)) {
                    const std::string_view entryName = entry->d_name;
                    if (entryName != "." && entryName != "..")
                        removeItem(inner, entry->d_name, depth + 1);
                }
                closedir(listing);
            } else {
                close(inner);
            }
        }
        unlinkat(folder, name, AT_REMOVEDIR);
        return;
    }
    unlinkat(folder, name, 0);
}

// Takes `folder` (a descriptor of its own, closed here).
size_t sweepFolder(int folder, int depth) {
    DIR* listing = fdopendir(folder);
    if (!listing) {
        close(folder);
        return 0;
    }
    size_t removed = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (StagingNames::isStagingName(name)) {
            // Checked and removed under the lock, so a claim taken meanwhile is respected.
            std::lock_guard lock(claimsMutex);
            if (!claims.contains(name)) {
                removeItem(folder, entry->d_name, depth);
                ++removed;
            }
            continue;
        }
        struct stat info {};
        if (depth < maximumDepth && fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode)) {
            const int inner =
                openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0)
                removed += sweepFolder(inner, depth + 1);
        }
    }
    closedir(listing);
    return removed;
}

} // namespace

StagingNames::Claim::Claim(Kind kind) {
    const std::string_view prefix = kind == Kind::File ? filePrefix : folderPrefix;
    std::lock_guard lock(claimsMutex);
    do {
        name_ = std::string(prefix) + format("%08x", g_random_int());
    } while (!claims.insert(name_).second);
}

StagingNames::Claim::~Claim() {
    std::lock_guard lock(claimsMutex);
    claims.erase(name_);
}

bool StagingNames::isStagingName(std::string_view name) {
    return hasStagingForm(name, filePrefix) || hasStagingForm(name, folderPrefix);
}

size_t StagingNames::sweep(const std::filesystem::path& root) {
    const int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return folder < 0 ? 0 : sweepFolder(folder, 0);
}

size_t StagingNames::sweep(const SandboxFolders& folders) {
    size_t removed = 0;
    for (const auto& root : {folders.container(), folders.caches(), folders.temporary()})
        removed += sweep(root);
    if (removed > 0)
        log(format("Removed %zu unfinished writes left by an earlier run", removed));
    return removed;
}

} // namespace Platform
