#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace Platform {

// Watches a folder and every folder below it, folders made later included, and reports changes
// once they have come to rest: changes less than `quietPeriod` apart make one report. An editor
// saving a file (a temporary file written, renamed over the old one) thus makes one report,
// not five. Main thread only; watching stops when the watch is destroyed.
class FolderWatch {
public:
    // The files and folders that were made, changed, removed or renamed (by their new name),
    // relative to the watched folder, each once, in the order of their first change.
    using Handler = std::function<void(const std::vector<std::filesystem::path>& changed)>;

    FolderWatch(const std::filesystem::path& folder, std::chrono::milliseconds quietPeriod,
                Handler handler);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // How many folders are watched now.
    size_t watchedFolders() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace Platform
