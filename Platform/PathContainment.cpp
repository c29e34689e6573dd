/*
 * Decides whether paths and open files lie inside given root folders. The path checks resolve both
 * sides through the file system and then compare text in lexicallyInside(); the open-file checks
 * compare the location the kernel reports for the descriptor instead. pathBelowFolder() stands
 * apart: it works on text alone and never touches the disk.
 */
#include "Platform/PathContainment.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

std::optional<std::string> realPath(const std::string& path) {
    // Given no buffer, realpath allocates the result with malloc, so it must be released with
    // free.
    const std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

bool isDotComponent(std::string_view component) {
    return component == "." || component == "..";
}

bool lexicallyInside(std::string_view path, std::string_view root) {
    // The slash after the prefix keeps "/srv/application" out of "/srv/app". The root "/" needs
    // its own case because it already ends in that slash.
    return path == root || root == "/" ||
           (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/');
}

// Where an open file is, as the system records it.
std::optional<std::string> pathOfOpenFile(int descriptor) {
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = readlink(link.c_str(), path, sizeof path);
    // readlink cuts a long result short without an error, so a completely filled buffer counts as
    // failure.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path)
        return std::nullopt;
    return std::string(path, static_cast<size_t>(length));
}

} // namespace

std::optional<std::string> resolvedPath(const std::string& path) {
    if (!path.starts_with('/'))
        return std::nullopt;
    std::string existing = path;
    std::string missing; // what lies below the existing part, "/a/b"
    // With only "/a" existing, "/a/b/c" takes two rounds: missing grows to "/c", then "/b/c", and
    // existing ends as "/a".
    while (true) {
        struct stat info {};
        // lstat sees a dangling link as existing, so the walk stops there and realPath() then
        // fails, rather than treating the link as a missing name.
        if (lstat(existing.c_str(), &info) == 0)
            break;
        // Only a part that is missing lets the walk go up; any other failure decides nothing.
        if ((errno != ENOENT && errno != ENOTDIR) || existing == "/")
            return std::nullopt;
        const size_t slash = existing.rfind('/');
        const std::string_view component = std::string_view(existing).substr(slash + 1);
        if (isDotComponent(component))
            return std::nullopt;
        // A trailing or doubled slash gives an empty component, which adds nothing.
        if (!component.empty())
            missing.insert(0, "/" + std::string(component));
        existing = slash == 0 ? "/" : existing.substr(0, slash);
    }
    auto resolved = realPath(existing);
    if (!resolved)
        return std::nullopt;
    // Below "/" the leading slash is dropped, or the result would start with two.
    if (!missing.empty())
        resolved->append(*resolved == "/" ? missing.substr(1) : missing);
    return resolved;
}

bool isPathInside(const std::string& path, const std::string& root) {
    const auto resolvedRoot = realPath(root);
    // A root that cannot be resolved contains nothing.
    const auto resolved = resolvedRoot ? resolvedPath(path) : std::nullopt;
    return resolved && lexicallyInside(*resolved, *resolvedRoot);
}

bool isPathInsideAny(const std::string& path, std::span<const std::string> roots) {
    for (const std::string& root : roots)
        if (isPathInside(path, root))
            return true;
    return false;
}

bool isOpenFileInside(const FileDescriptor& file, std::span<const std::string> roots) {
    const auto opened = file ? pathOfOpenFile(file.get()) : std::nullopt;
    for (const std::string& root : roots) {
        const auto resolvedRoot = realPath(root);
        if (opened && resolvedRoot && lexicallyInside(*opened, *resolvedRoot))
            return true;
    }
    return false;
}

FileDescriptor openForReadingInside(const std::string& path, std::span<const std::string> roots) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // A failed open returns here with the errno of open untouched.
    if (!file || isOpenFileInside(file, roots))
        return file;
    // Closing comes before errno is set, since it may change errno.
    file.reset();
    errno = EACCES;
    return file;
}

std::optional<std::filesystem::path> pathBelowFolder(const std::filesystem::path& folder,
                                                     std::string_view relative) {
    if (relative.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string_view> segments;
    while (!relative.empty()) {
        // Without a further slash find gives npos; the clamp makes the rest the last segment.
        const size_t end = std::min(relative.find('/'), relative.size());
        const std::string_view segment = relative.substr(0, end);
        relative.remove_prefix(std::min(end + 1, relative.size()));
        if (segment.empty() || segment == ".")
            continue;
        // "a/../b" comes out as "b", while "a/../../b" finds the list empty at its second ".." and
        // is refused.
        if (segment == "..") {
            if (segments.empty())
                return std::nullopt;
            segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    // Segments hold no slash, so appending one can never replace the folder with an absolute path:
    // "/etc" ends up below it.
    std::filesystem::path result = folder;
    for (const auto segment : segments)
        result /= segment;
    return result;
}

} // namespace Platform
