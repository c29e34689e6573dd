/*
 * Splits a URL into a file-system name and a full path. Text is checked and parsed first, then
 * handed to the constructor for parsed URLs, which does the splitting; a URL of neither kind keeps
 * url() but gets no name or path. absoluteURL() joins the parts again.
 */
#include "TEVFilesystemURL.hpp"

#include "FilePathRules.hpp"

#include <cstring>

TEVFilesystemURL::TEVFilesystemURL(std::string_view text) {
    if (!FilePathRules::isURLText(text))
        return;
    if (const auto parsed = Platform::URL::parse(text))
        *this = TEVFilesystemURL(*parsed);
}

TEVFilesystemURL::TEVFilesystemURL(const Platform::URL& url) : url_(url) {
    if (url.scheme() == kTEVFilesystemURLPrefix && url.host() == "localhost") {
        const std::string path = FilePathRules::withoutTrailingSlash(url.path());
        const auto components = FilePathRules::pathComponents(path);
        if (components.size() >= 2)
            fileSystemName_ = components[1];
        std::string withQuery = path;
        if (const auto query = url.query())
            withQuery.append("?").append(*query);
        const size_t slash = withQuery.size() > 1 ? withQuery.find('/', 1) : std::string::npos;
        fullPath_ = slash == std::string::npos ? "" : withQuery.substr(slash);
    } else if (url.scheme() == kTEVAssetsLibraryScheme) {
        fileSystemName_ = kTEVAssetsLibraryScheme;
        // Without "assets-library:/", so the full path starts with the '/' of "//".
        const size_t prefixLength = std::strlen(kTEVAssetsLibraryScheme) + 2;
        const std::string text = url.absoluteString();
        fullPath_ = text.size() > prefixLength ? text.substr(prefixLength) : "";
    }
}

std::string TEVFilesystemURL::absoluteURL() const {
    return std::string(kTEVFilesystemURLPrefix) + "://localhost/" + fileSystemName_.value_or("") +
           fullPath_.value_or("");
}
