/*
 * Keeps the backup mark as an extended attribute holding the single byte '1'.
 */
#include "BackupFlag.hpp"

#include <cerrno>
#include <sys/xattr.h>

namespace {

constexpr char attributeName[] = "user.tevara.excluded-from-backup";

} // namespace

bool setExcludedFromBackup(const std::string& path, bool excluded) {
    if (excluded)
        return setxattr(path.c_str(), attributeName, "1", 1, 0) == 0;
    // ENODATA means there was no mark to remove, so clearing an unmarked file succeeds.
    return removexattr(path.c_str(), attributeName) == 0 || errno == ENODATA;
}

bool isExcludedFromBackup(const std::string& path) {
    char value = 0;
    return getxattr(path.c_str(), attributeName, &value, 1) == 1 && value == '1';
}
