#pragma once

#include <string>

// The "do not back up" mark of a file or folder, kept as the extended attribute
// "user.tevara.excluded-from-backup" where the file system allows it. Answers whether the mark
// now reads as asked. Safe from any thread.
bool setExcludedFromBackup(const std::string& path, bool excluded);
bool isExcludedFromBackup(const std::string& path);
