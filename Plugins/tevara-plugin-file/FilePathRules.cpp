/*
 * Splits, joins, escapes and checks paths and URL text. One character test, needsLegacyEscape(),
 * serves both legacyEscaped() and isURLText(), so what one escapes the other refuses, apart from
 * valid escapes and brackets in the authority. The rules work on the text alone, except that
 * fileURLStringForDevicePath() asks the file system whether the path is a folder.
 */
#include "FilePathRules.hpp"

#include "Platform/Text.hpp"

#include <glib.h>
#include <sys/stat.h>

namespace FilePathRules {

namespace {

bool needsLegacyEscape(unsigned char c) {
    constexpr std::string_view escaped = "\"%<>[]\\^`{|}";
    return c <= 0x20 || c >= 0x7f || escaped.find(static_cast<char>(c)) != std::string_view::npos;
}

bool isExistingDirectory(std::string_view path) {
    struct stat info {};
    return stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Where the authority of "scheme://authority/..." ends, or 0 when there is none.
size_t authorityEnd(std::string_view text) {
    const size_t start = text.find("://");
    if (start == std::string_view::npos ||
        text.substr(0, start).find_first_of("/?#") != std::string_view::npos)
        return 0;
    const size_t end = text.find_first_of("/?#", start + 3);
    return end == std::string_view::npos ? text.size() : end;
}

} // namespace

std::string_view stripQuery(std::string_view path) {
    return path.substr(0, path.find('?'));
}

std::vector<std::string> pathComponents(std::string_view path) {
    std::vector<std::string> components;
    if (path.starts_with('/'))
        components.emplace_back("/");
    size_t start = 0;
    // Empty stretches between slashes are skipped: "/a//b/" gives "/", "a" and "b".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            components.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

std::string lastPathComponent(std::string_view path) {
    // For "/a/b//" the last other character is at 3, which leaves "/a/b" and so "b". Text made
    // only of slashes has none and gives "/".
    const size_t last = path.find_last_not_of('/');
    if (last == std::string_view::npos)
        return path.empty() ? "" : "/";
    const std::string_view trimmed = path.substr(0, last + 1);
    const size_t slash = trimmed.rfind('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::string appendPathComponent(std::string_view path, std::string_view component) {
    // Leading slashes of the component go, so "/a/" and "/b" join as "/a/b" and an absolute
    // component cannot replace the path.
    while (component.starts_with('/'))
        component.remove_prefix(1);
    if (path.empty())
        return std::string(component);
    std::string joined(path);
    if (!joined.ends_with('/'))
        joined.push_back('/');
    return joined.append(component);
}

bool hasDotComponent(std::string_view path) {
    // Whole components are compared, so "a..b" passes. Escapes are not decoded here: the answer
    // holds for the text as given.
    for (const auto& component : pathComponents(path))
        if (component == "." || component == "..")
            return true;
    return false;
}

std::string legacyEscaped(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (const unsigned char c : text) {
        // '%' is escaped as well, so text that is already escaped changes again: "%20" becomes
        // "%2520".
        if (needsLegacyEscape(c)) {
            escaped.push_back('%');
            escaped.push_back(hex[c >> 4]);
            escaped.push_back(hex[c & 0xf]);
        } else {
            escaped.push_back(static_cast<char>(c));
        }
    }
    return escaped;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    // The end pointer is passed because a string_view need not end in NUL. The result is a GLib
    // allocation, copied and freed before the UTF-8 check so that both returns leave nothing
    // behind.
    char* decoded = g_uri_unescape_segment(text.data(), text.data() + text.size(), nullptr);
    if (!decoded)
        return std::nullopt;
    std::string result(decoded);
    g_free(decoded);
    if (!g_utf8_validate(result.data(), static_cast<gssize>(result.size()), nullptr))
        return std::nullopt;
    return result;
}

bool isURLText(std::string_view text) {
    const size_t authority = authorityEnd(text);
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // Both digits must lie within the text: "a%20" passes with its last digit at index 3,
            // while "a%2" fails.
            if (i + 2 >= text.size() || !g_ascii_isxdigit(text[i + 1]) ||
                !g_ascii_isxdigit(text[i + 2]))
                return false;
            continue;
        }
        if ((c == '[' || c == ']') && i < authority)
            continue;
        if (needsLegacyEscape(c))
            return false;
    }
    return true;
}

std::string fileURLStringForDevicePath(std::string_view devicePath) {
    std::string url = "file://" + Platform::percentEncodedForPath(devicePath);
    // The folder test uses the unescaped path, since the escaped form would name a different file.
    if (!url.ends_with('/') && isExistingDirectory(devicePath))
        url.push_back('/');
    return url;
}

std::string withoutTrailingSlash(std::string path) {
    if (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    return path;
}

} // namespace FilePathRules
