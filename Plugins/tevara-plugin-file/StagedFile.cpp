#include "StagedFile.hpp"

#include "Platform/Log.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Every extended attribute of `from` set on `to`; 0 or the errno of the first failure.
int copyExtendedAttributes(const std::string& from, int to) {
    const ssize_t length = listxattr(from.c_str(), nullptr, 0);
    if (length < 0)
        return errno == ENOTSUP ? 0 : errno;
    std::vector<char> names(static_cast<size_t>(length));
    const ssize_t listed = listxattr(from.c_str(), names.data(), names.size());
    if (listed < 0)
        return errno;
    for (const char* name = names.data(); name < names.data() + listed;
         name += std::char_traits<char>::length(name) + 1) {
        const ssize_t size = getxattr(from.c_str(), name, nullptr, 0);
        std::vector<char> value(size > 0 ? static_cast<size_t>(size) : 0);
        if (size < 0 || getxattr(from.c_str(), name, value.data(), value.size()) != size ||
            fsetxattr(to, name, value.data(), value.size(), 0) != 0)
            return errno;
    }
    return 0;
}

} // namespace

StagedFile::StagedFile(std::string target) : target_(std::move(target)) {
    // Opened with O_EXCL under a random name rather than by mkstemp, so the new file gets the
    // process's usual permissions (0666 less the umask), not mkstemp's 0600.
    for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
        name_ = std::make_unique<Platform::StagingNames::Claim>(
            Platform::StagingNames::Claim::Kind::File);
        path_ = folderOf(target_) + "/" + name_->name();
        file_ = Platform::FileDescriptor(
            open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!file_ && errno != EEXIST)
            break;
    }
    if (!file_) {
        path_.clear();
        name_.reset();
    }
}

StagedFile::~StagedFile() {
    if (!placed_ && !path_.empty())
        unlink(path_.c_str());
}

int StagedFile::takeOverAttributes() {
    struct stat old {};
    if (stat(target_.c_str(), &old) != 0)
        return errno == ENOENT ? 0 : errno;
    if (fchmod(file_.get(), old.st_mode & 07777) != 0)
        return errno;
    // Only a privileged process may give the file away; everyone else keeps it as their own.
    [[maybe_unused]] const int ignored = fchown(file_.get(), old.st_uid, old.st_gid);
    return copyExtendedAttributes(target_, file_.get());
}

int StagedFile::moveIntoPlace(Sync sync) {
    if ((sync == Sync::ToDisk && fsync(file_.get()) != 0) ||
        rename(path_.c_str(), target_.c_str()) != 0)
        return errno;
    placed_ = true;
    if (sync == Sync::None)
        return 0;
    // The rename itself lasts through a crash once the folder is on disk too.
    const Platform::FileDescriptor folder(
        open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        fsync(folder.get());
    return 0;
}
