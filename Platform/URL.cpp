#include "Platform/URL.hpp"

#include "Platform/Log.hpp"

#include <glib.h>

namespace Platform {

namespace {

// Components stay percent-encoded; decoding is left to the members that promise it.
constexpr GUriFlags parseFlags = G_URI_FLAGS_ENCODED;

std::string takeString(char* text) {
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

std::optional<std::string> takeOptional(char* text) {
    if (!text)
        return std::nullopt;
    return takeString(text);
}

bool hasControlCharacter(std::string_view text) {
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

// GUri takes anything between "//" and the next '/' as the host, spaces included.
bool isValidHost(std::string_view host) {
    constexpr std::string_view allowed = "-._~!$&'()*+,;=%:";
    for (const unsigned char c : host) {
        if (!g_ascii_isalnum(c) && allowed.find(static_cast<char>(c)) == std::string_view::npos)
            return false;
    }
    return true;
}

// A relative path whose first segment holds a ':' cannot be told apart from a scheme.
bool isValidRelativePath(std::string_view path) {
    return path.substr(0, path.find('/')).find(':') == std::string_view::npos;
}

// The text of a parsed URL, whose reference it takes over. Without a host, a path the dot
// segments left starting with "//" ("a:/.//b") would read back as a host: GUri cannot write
// such a URL, and it is refused.
std::optional<std::string> written(GUri* uri) {
    if (!uri)
        return std::nullopt;
    std::optional<std::string> text;
    if (g_uri_get_host(uri) || !g_str_has_prefix(g_uri_get_path(uri), "//"))
        text = takeOptional(g_uri_to_string(uri));
    g_uri_unref(uri);
    return text;
}

// GUri's normal form of an absolute URL (lower-case scheme, no dot segments); relative
// references are left as they are.
std::optional<std::string> normalised(const std::string& text) {
    // Not g_uri_peek_scheme: it interns every scheme it reads, and a page's URLs could then
    // grow the process's intern table without end.
    if (!takeOptional(g_uri_parse_scheme(text.c_str())))
        return text;
    return written(g_uri_parse(text.c_str(), parseFlags, nullptr));
}

std::optional<std::string> decodedPath(const std::string& encoded) {
    return takeOptional(g_uri_unescape_string(encoded.c_str(), nullptr));
}

} // namespace

std::optional<URL> URL::parse(std::string_view text) {
    if (text.empty() || hasControlCharacter(text))
        return std::nullopt;
    const auto normal = normalised(std::string(text));
    if (!normal)
        return std::nullopt;

    char* scheme = nullptr;
    char* userinfo = nullptr;
    char* host = nullptr;
    int port = -1;
    char* path = nullptr;
    char* query = nullptr;
    char* fragment = nullptr;
    if (!g_uri_split(normal->c_str(), parseFlags, &scheme, &userinfo, &host, &port, &path, &query,
                     &fragment, nullptr))
        return std::nullopt;

    URL url;
    // Joining the parts again gives relative references the encoding GUri applied to them.
    url.text_ =
        takeString(g_uri_join(parseFlags, scheme, userinfo, host, port, path, query, fragment));
    url.scheme_ = takeString(scheme);
    url.host_ = takeString(host);
    url.port_ = port;
    url.path_ = takeString(path);
    url.query_ = takeOptional(query);
    url.fragment_ = takeOptional(fragment);
    const bool hasAuthority = userinfo || !url.host_.empty() || port >= 0;
    g_free(userinfo);

    if (!isValidHost(url.host_))
        return std::nullopt;
    if (url.isRelative() && !hasAuthority && !isValidRelativePath(url.path_))
        return std::nullopt;
    return url;
}

URL URL::fileURLWithPath(const std::filesystem::path& absolutePath) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(absolutePath, error);
    const std::string& native = path.native();
    if (error || native.find('\0') != std::string::npos) {
        log(format("Cannot make a file URL of the path %s", absolutePath.c_str()));
        return URL();
    }
    const auto url = parse(takeString(g_filename_to_uri(native.c_str(), nullptr, nullptr)));
    if (!url) {
        log(format("Cannot make a file URL of the path %s", native.c_str()));
        return URL();
    }
    return *url;
}

std::optional<int> URL::port() const {
    if (port_ < 0)
        return std::nullopt;
    return port_;
}

std::string URL::path() const {
    return decodedPath(path_).value_or(path_);
}

std::optional<URL> URL::resolve(std::string_view reference) const {
    if (isRelative())
        return std::nullopt;
    // An empty reference is valid here: it names this document.
    std::string referenceText;
    if (!reference.empty()) {
        const auto parsed = parse(reference);
        if (!parsed)
            return std::nullopt;
        referenceText = parsed->text_;
    }
    GUri* base = g_uri_parse(text_.c_str(), parseFlags, nullptr);
    if (!base)
        return std::nullopt;
    const auto resolved =
        written(g_uri_parse_relative(base, referenceText.c_str(), parseFlags, nullptr));
    g_uri_unref(base);
    return resolved ? parse(*resolved) : std::nullopt;
}

std::optional<std::filesystem::path> URL::filePath() const {
    if (!isFileURL() || !(host_.empty() || g_ascii_strcasecmp(host_.c_str(), "localhost") == 0))
        return std::nullopt;
    const auto decoded = decodedPath(path_);
    if (!decoded || !decoded->starts_with('/'))
        return std::nullopt;
    return std::filesystem::path(*decoded).lexically_normal();
}

} // namespace Platform
