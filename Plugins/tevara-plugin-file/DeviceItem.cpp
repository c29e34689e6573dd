/*
 * Answers questions about a path from the file system, reading a failed lookup as nothing there.
 */
#include "DeviceItem.hpp"

#include <filesystem>
#include <sys/stat.h>

DeviceItem DeviceItem::at(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return {};
    return {true, S_ISDIR(info.st_mode)};
}

bool isItemPresent(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself, so a dangling link counts here though at() finds nothing.
    return lstat(path.c_str(), &info) == 0;
}

bool isNonEmptyDirectory(const std::string& path) {
    std::error_code error;
    const std::filesystem::directory_iterator entries(path, error);
    return !error && entries != std::filesystem::directory_iterator();
}
