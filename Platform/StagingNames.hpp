#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace Platform {

class SandboxFolders;

// The hidden names under which files and folders are built beside their final name before a
// rename puts them in place: ".tevara-write-" or ".tevara-copy-" and eight lowercase hex digits.
// A crash leaves them behind; sweep() removes such leftovers. A staging claims its name before
// the item exists and keeps the claim until the item is gone or renamed, so a sweep running
// at the same time never removes a name this process is still using. Safe from any thread.
class StagingNames {
public:
    // A fresh random staging name, claimed by this process for as long as the claim lives.
    class Claim {
    public:
        enum class Kind { File, Folder };
        explicit Claim(Kind kind);
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

        // The bare name, without a folder.
        const std::string& name() const { return name_; }

    private:
        std::string name_;
    };

    static bool isStagingName(std::string_view name);

    // Removes every unclaimed item with a staging name inside `root`, at any depth, never
    // following a symbolic link (a link with such a name is removed itself, never its target).
    // Answers how many items went.
    static size_t sweep(const std::filesystem::path& root);
    // The app's own folders: its container (Documents, Library), Caches and tmp.
    static size_t sweep(const SandboxFolders& folders);
};

} // namespace Platform
