#pragma once

#include "Platform/SchemeTask.hpp"

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace Platform {

// The regular file at the path, opened for reading as a whole-file body; none for missing
// files, folders, devices and pipes (a device such as /dev/zero would never end). With roots,
// only a file that really lies inside one of them, symbolic links resolved.
std::optional<FileBody> openRegularFile(const std::filesystem::path& path,
                                        std::span<const std::string> roots);

} // namespace Platform
