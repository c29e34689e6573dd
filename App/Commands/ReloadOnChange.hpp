#pragma once

#include "Platform/FolderWatch.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// tevara run --watch: the page reloads when a file under the package's www changes. Changes
// less than 100 ms apart make one reload. A reload is the web view's own: the app keeps running
// and keeps its data (storage, files, plugins' state). Main thread only.
std::unique_ptr<Platform::FolderWatch> reloadOnChange(const std::filesystem::path& www);

// The line logged for a reload after changes to `changed` (relative to www).
std::string reloadLine(const std::vector<std::filesystem::path>& changed);
