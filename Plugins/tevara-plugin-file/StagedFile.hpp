#pragma once

#include "Platform/FileDescriptor.hpp"
#include "Platform/StagingNames.hpp"

#include <memory>
#include <string>

// A new file for `target`, written under a hidden name of its own in the same folder and then
// renamed over the target in one step. Until it is in place the target is never touched, and a
// staged file dropped before that removes itself. Failures answer the errno.
class StagedFile {
public:
    // Made with the usual permissions for a new file; check with operator bool, errno then says
    // why it could not be made.
    explicit StagedFile(std::string target);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    explicit operator bool() const { return file_.isOpen(); }
    int descriptor() const { return file_.get(); }

    // The target's permissions, owner (where allowed) and extended attributes, when it exists.
    int takeOverAttributes();
    // Whether the bytes reach the disk before the rename. Either way no other process ever
    // sees a partial file under the target's name; only a system crash tells them apart.
    enum class Sync { ToDisk, None };
    // Renamed over the target, flushed to disk first (and the rename after it) unless told not to.
    int moveIntoPlace(Sync sync = Sync::ToDisk);

private:
    std::string target_;
    // Held until the staged file is gone or renamed, so a sweep of leftovers spares it.
    std::unique_ptr<Platform::StagingNames::Claim> name_;
    std::string path_;
    Platform::FileDescriptor file_;
    bool placed_ = false;
};
