#include "Text.hpp"

#include <algorithm>
#include <glib.h>

namespace Platform {

std::string lowercased(std::string_view text) {
    // An empty view may have no data at all, on which g_utf8_strdown answers nothing.
    if (text.empty())
        return {};
    // Names are mostly ASCII, whose lower case needs no table (service names are looked up so
    // for every command).
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
    if (ascii || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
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

std::string validUTF8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        const char* bad = nullptr;
        const bool wellFormed = g_utf8_validate_len(p, static_cast<gsize>(end - p), &bad);
        valid.append(p, wellFormed ? end : bad);
        if (wellFormed)
            break;
        // GLib stops at NUL as if the text ended there.
        valid.append(*bad == '\0' ? std::string_view("\0", 1) : std::string_view("\xEF\xBF\xBD"));
        p = bad + 1;
    }
    return valid;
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

std::string percentEncodedForQueryValue(std::string_view text) {
    // The characters a query allows, less those that end or change a parameter's value.
    gchar* escaped = g_uri_escape_string(std::string(text).c_str(), "!$'()*,;:@/?", FALSE);
    std::string result(escaped);
    g_free(escaped);
    return result;
}

} // namespace Platform
