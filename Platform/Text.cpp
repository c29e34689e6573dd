#include "Text.hpp"

#include <algorithm>
#include <glib.h>

namespace Platform {

std::string lowercased(std::string_view text) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        std::string bytes(text);
        std::transform(bytes.begin(), bytes.end(), bytes.begin(),
                       [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
        return bytes;
    }
    gchar* lowered = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result(lowered);
    g_free(lowered);
    return result;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

} // namespace Platform

namespace Platform {

std::string percentEncodedForPath(std::string_view text) {
    gchar* escaped =
        g_uri_escape_string(std::string(text).c_str(), G_URI_RESERVED_CHARS_ALLOWED_IN_PATH, FALSE);
    std::string result(escaped);
    g_free(escaped);
    return result;
}

std::string escapedForHTML(std::string_view text) {
    gchar* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
    std::string result(escaped);
    g_free(escaped);
    return result;
}

} // namespace Platform

namespace Platform {

std::string percentEncodedForFragment(std::string_view text) {
    gchar* escaped = g_uri_escape_string(std::string(text).c_str(),
                                         G_URI_RESERVED_CHARS_ALLOWED_IN_PATH "?", FALSE);
    std::string result(escaped);
    g_free(escaped);
    return result;
}

} // namespace Platform
