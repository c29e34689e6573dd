#pragma once

#include "Platform/FileDescriptor.hpp"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Platform {

// Where a path really leads: the deepest part of it that exists, with its symbolic links, "."
// and ".." resolved by the system, and the missing rest appended as written. None when the rest
// holds "." or "..", when a part cannot be looked at for another reason than being missing, or
// when the existing part is a dangling link (it could point anywhere once its target appears).
// Safe from any thread.
std::optional<std::string> resolvedPath(const std::string& path);

// Whether the path, resolved as above, lies inside the root (resolved too) or is the root.
// Symbolic links inside the root that point out of it therefore lead outside.
bool isPathInside(const std::string& path, const std::string& root);
bool isPathInsideAny(const std::string& path, std::span<const std::string> roots);

// Opens the path for reading (non-blocking, close-on-exec) and keeps it only when the file it
// opened lies inside one of the roots by the system's own record of the open file, so a link
// swapped in after a check leads nowhere. Not open, with errno set, otherwise (EACCES for a file
// outside).
FileDescriptor openForReadingInside(const std::string& path, std::span<const std::string> roots);

// Whether the open file lies inside one of the roots by the system's own record of it, for
// callers that must tell a file outside from one they may not open.
bool isOpenFileInside(const FileDescriptor& file, std::span<const std::string> roots);

// `relative` (a percent-decoded URL path) below `folder`, or none when its ".." segments climb
// out of it or it holds a NUL. Decoded "%2E%2E" and "%2F" arrive as dots and slashes that the
// web view never treated as segments, so they are weighed here. Only the text is looked at:
// open the result with openForReadingInside to keep symbolic links from leading out.
std::optional<std::filesystem::path> pathBelowFolder(const std::filesystem::path& folder,
                                                     std::string_view relative);

} // namespace Platform
