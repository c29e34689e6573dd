#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// A URL or a relative reference (RFC 3986), parsed by GUri. Components are kept as written
// (percent-encoded) except where a member says otherwise. Absolute URLs are normalised the way
// GUri does it: lower-case scheme, dot segments removed from the path; spaces and non-ASCII
// characters in path, query and fragment come out percent-encoded. An immutable value, safe
// to share between threads.
class URL {
public:
    // An empty relative reference; parse() never answers one.
    URL() = default;

    // nullopt when the text is empty or neither a URL nor a relative reference: bad
    // %-escapes, control characters, a port out of range, a host with characters no host
    // can have, or a relative path whose first segment holds a ':' (it would read as a scheme).
    static std::optional<URL> parse(std::string_view text);
    // Percent-encodes as needed (spaces, '#', '?', '%', non-ASCII). A relative path is taken
    // against the current folder. A trailing '/' is kept, none is added.
    static URL fileURLWithPath(const std::filesystem::path& absolutePath);

    bool isRelative() const { return scheme_.empty(); }
    bool isFileURL() const { return scheme_ == "file"; }

    std::string scheme() const { return scheme_; }
    // As written (an IPv6 address without its brackets); empty when none.
    std::string host() const { return host_; }
    // Only when written explicitly: "http://h/" has none, "http://h:80/" has 80.
    std::optional<int> port() const;
    // Percent-decoded. A path whose decoding would hold a NUL byte stays encoded.
    std::string path() const;
    std::string encodedPath() const { return path_; }
    // As written (encoded), without the '?'.
    std::optional<std::string> query() const { return query_; }
    // As written (encoded), without the '#'.
    std::optional<std::string> fragment() const { return fragment_; }
    std::string absoluteString() const { return text_; }

    // The reference resolved against this URL; nullopt when this URL is relative or the
    // reference does not parse.
    std::optional<URL> resolve(std::string_view reference) const;
    // The decoded, lexically normalised path of a file URL with no host or "localhost";
    // nullopt for other URLs and for paths that would hold a NUL byte.
    std::optional<std::filesystem::path> filePath() const;

    bool operator==(const URL& other) const { return text_ == other.text_; }

private:
    std::string text_;
    std::string scheme_;
    std::string host_;
    int port_ = -1;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

} // namespace Platform
