/*
 * Opens the path, through the containment check when roots are given, and shares the open
 * descriptor with the body it returns.
 */
#include "Platform/SchemeFile.hpp"

#include "Platform/PathContainment.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace Platform {

std::optional<FileBody> openRegularFile(const std::filesystem::path& path,
                                        std::span<const std::string> roots) {
    auto descriptor = roots.empty()
                          ? FileDescriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
                          : openForReadingInside(path, roots);
    struct stat status {};
    // Type and size come from the descriptor, not the path, so they describe the very file that
    // gets sent.
    if (!descriptor || fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileBody{path, static_cast<std::uint64_t>(status.st_size),
                    std::make_shared<FileDescriptor>(std::move(descriptor))};
}

} // namespace Platform
