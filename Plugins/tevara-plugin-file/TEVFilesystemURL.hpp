#pragma once

#include "Platform/URL.hpp"

#include <optional>
#include <string>
#include <string_view>

inline constexpr char kTEVFilesystemURLPrefix[] = "tevfile";
inline constexpr char kTEVAssetsLibraryScheme[] = "assets-library";
inline constexpr char kTEVAssetsLibraryPrefix[] = "assets-library://";

// A parsed file-system URL, tevfile://localhost/<file system>/<full path>, or a photo-library
// URL. A value: its three parts are set once when it is built. Safe to share between threads.
class TEVFilesystemURL {
public:
    // A URL naming nothing: all three parts none.
    TEVFilesystemURL() = default;
    // Text that is not a valid URL as it stands (a space, a bad escape...) names nothing.
    explicit TEVFilesystemURL(std::string_view text);
    explicit TEVFilesystemURL(const Platform::URL& url);

    static TEVFilesystemURL fileSystemURLWithString(std::string_view text) {
        return TEVFilesystemURL(text);
    }
    static TEVFilesystemURL fileSystemURLWithURL(const Platform::URL& url) {
        return TEVFilesystemURL(url);
    }

    const std::optional<Platform::URL>& url() const { return url_; }
    const std::optional<std::string>& fileSystemName() const { return fileSystemName_; }
    // "" names the file system's root; may end in "?" and a query.
    const std::optional<std::string>& fullPath() const { return fullPath_; }

    // "tevfile://localhost/<file system><full path>".
    std::string absoluteURL() const;

private:
    std::optional<Platform::URL> url_;
    std::optional<std::string> fileSystemName_;
    std::optional<std::string> fullPath_;
};
