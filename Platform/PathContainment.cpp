#include "Platform/PathContainment.hpp"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <sys/stat.h>

namespace Platform {

namespace {

std::optional<std::string> realPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

bool isDotComponent(std::string_view component) {
    return component == "." || component == "..";
}

bool lexicallyInside(std::string_view path, std::string_view root) {
    return path == root || root == "/" ||
           (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/');
}

} // namespace

std::optional<std::string> resolvedPath(const std::string& path) {
    if (!path.starts_with('/'))
        return std::nullopt;
    std::string existing = path;
    std::string missing; // what lies below the existing part, "/a/b"
    while (true) {
        struct stat info {};
        if (lstat(existing.c_str(), &info) == 0)
            break;
        // Only a part that is missing lets the walk go up; any other failure decides nothing.
        if ((errno != ENOENT && errno != ENOTDIR) || existing == "/")
            return std::nullopt;
        const size_t slash = existing.rfind('/');
        const std::string_view component = std::string_view(existing).substr(slash + 1);
        if (isDotComponent(component))
            return std::nullopt;
        if (!component.empty())
            missing.insert(0, "/" + std::string(component));
        existing = slash == 0 ? "/" : existing.substr(0, slash);
    }
    auto resolved = realPath(existing);
    if (!resolved)
        return std::nullopt;
    if (!missing.empty())
        resolved->append(*resolved == "/" ? missing.substr(1) : missing);
    return resolved;
}

bool isPathInside(const std::string& path, const std::string& root) {
    const auto resolvedRoot = realPath(root);
    const auto resolved = resolvedRoot ? resolvedPath(path) : std::nullopt;
    return resolved && lexicallyInside(*resolved, *resolvedRoot);
}

bool isPathInsideAny(const std::string& path, std::span<const std::string> roots) {
    for (const std::string& root : roots)
        if (isPathInside(path, root))
            return true;
    return false;
}

} // namespace Platform
