/*
 * Works out MIME types from the extension alone; file contents are never read. A path is cut down
 * to the extension of its last component, lower-cased and looked up in the fixed table, and a miss
 * there goes on to GIO's registry. No state is kept between calls.
 */
#include "Platform/MimeTypes.hpp"

#include "Platform/Text.hpp"

#include <array>
#include <gio/gio.h>
#include <utility>

namespace Platform {

namespace {

// Types the web platform defines for content a page loads, which a machine's registry may lack
// or name otherwise.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> webTypes = {{
    {"css", "text/css"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"cjs", "text/javascript"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"wasm", "application/wasm"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"txt", "text/plain"},
}};

std::optional<std::string> registeredMimeType(std::string_view extension) {
    gboolean uncertain = FALSE;
    // With no data passed, GIO guesses from the made-up name alone.
    gchar* contentType =
        g_content_type_guess(("file." + std::string(extension)).c_str(), nullptr, 0, &uncertain);
    std::optional<std::string> mimeType;
    // An uncertain guess is dropped just when it is also the unknown type; an uncertain guess that
    // names a real type is kept.
    if (contentType && !(uncertain && g_content_type_is_unknown(contentType))) {
        if (gchar* mime = g_content_type_get_mime_type(contentType)) {
            mimeType = mime;
            g_free(mime);
        }
    }
    // Runs on every path, since g_free accepts null.
    g_free(contentType);
    return mimeType;
}

} // namespace

std::optional<std::string> mimeTypeForExtension(std::string_view extension) {
    if (extension.empty())
        return std::nullopt;
    // The table's keys are lower case, so "PNG" has to become "png" before comparing.
    const std::string lowered = lowercased(extension);
    for (const auto& [known, mimeType] : webTypes)
        if (known == lowered)
            return std::string(mimeType);
    return registeredMimeType(lowered);
}

std::optional<std::string> mimeTypeForPath(std::string_view path) {
    return mimeTypeForExtension(extensionOfPath(path));
}

std::string extensionOfPath(std::string_view path) {
    // "a/b.txt/" is treated as "a/b.txt"; a path of slashes alone ends up empty and gives "".
    while (path.ends_with('/'))
        path.remove_suffix(1);
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is the name.
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    // "a.tar.gz" gives "gz", and a name ending in a dot gives "".
    return std::string(name.substr(dot + 1));
}

} // namespace Platform
