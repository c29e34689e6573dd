#pragma once

#include <string>

// What is at a device path, symbolic links followed.
struct DeviceItem {
    bool exists = false;
    bool isDirectory = false;

    static DeviceItem at(const std::string& path);
};

// Whether anything, a dangling symbolic link included, is at the path.
bool isItemPresent(const std::string& path);

// Whether the folder holds at least one entry, hidden ones included.
bool isNonEmptyDirectory(const std::string& path);
