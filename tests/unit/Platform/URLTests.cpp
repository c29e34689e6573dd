/*
 * Checks Platform::URL by taking text apart, resolving references against a base and converting
 * between file URLs and paths. Tables of cases drive much of it, with nullopt standing for a
 * refusal. Two rules recur: a URL's absoluteString() parses back to an equal URL, and path() is
 * decoded while encodedPath() keeps the escapes. The last test watches GLib's table of interned
 * strings, which is shared by the whole process.
 */
#include "Platform/URL.hpp"

#include <glib.h>
#include <gtest/gtest.h>

using Platform::URL;

namespace {

// One text and the parts expected from it. A missing scheme or host is an empty string, while
// port, query and fragment are optional, so a missing query can be told from an empty one.
struct ParseCase {
    std::string_view text;
    std::string scheme;
    std::string host;
    std::optional<int> port;
    // The decoded form, unlike encodedPath: "/tmp/a%20b%23c.html" reads as "/tmp/a b#c.html" here.
    std::string path;
    std::string encodedPath;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
    std::string absolute;
};

TEST(URLTest, ParsesAbsoluteURLsAndRelativeReferences) {
    // In the first row the scheme is lowered and the host keeps its case. The ".." removes the
    // segment before it, so "/a%20b/../c.html" becomes "/c.html", while the query keeps its "%20"
    // as written.
    const ParseCase cases[] = {
        {"HTTP://Example.com:8080/a%20b/../c.html?x=1&y=%20#top", "http", "Example.com", 8080,
         "/c.html", "/c.html", "x=1&y=%20", "top", "http://Example.com:8080/c.html?x=1&y=%20#top"},
        {"https://example.com/", "https", "example.com", std::nullopt, "/", "/", std::nullopt,
         std::nullopt, "https://example.com/"},
        // A default port written out is still reported.
        {"https://example.com:443/", "https", "example.com", 443, "/", "/", std::nullopt,
         std::nullopt, "https://example.com:443/"},
        {"index.html?x=1#top", "", "", std::nullopt, "index.html", "index.html", "x=1", "top",
         "index.html?x=1#top"},
        {"a b/\xC3\xA9.html", "", "", std::nullopt, "a b/\xC3\xA9.html", "a%20b/%C3%A9.html",
         std::nullopt, std::nullopt, "a%20b/%C3%A9.html"},
        {"#frag", "", "", std::nullopt, "", "", std::nullopt, "frag", "#frag"},
        {"//cdn.example.com/lib.js", "", "cdn.example.com", std::nullopt, "/lib.js", "/lib.js",
         std::nullopt, std::nullopt, "//cdn.example.com/lib.js"},
        {"file:///tmp/a%20b%23c.html", "file", "", std::nullopt, "/tmp/a b#c.html",
         "/tmp/a%20b%23c.html", std::nullopt, std::nullopt, "file:///tmp/a%20b%23c.html"},
        {"mailto:someone@example.com", "mailto", "", std::nullopt, "someone@example.com",
         "someone@example.com", std::nullopt, std::nullopt, "mailto:someone@example.com"},
        {"http://[::1]:8080/x", "http", "::1", 8080, "/x", "/x", std::nullopt, std::nullopt,
         "http://[::1]:8080/x"},
        // Decoding would put a NUL into the path, so it stays encoded.
        {"app://localhost/_app_file_/a%00b", "app", "localhost", std::nullopt, "/_app_file_/a%00b",
         "/_app_file_/a%00b", std::nullopt, std::nullopt, "app://localhost/_app_file_/a%00b"},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.text);
        const auto url = URL::parse(expected.text);
        ASSERT_TRUE(url);
        // Having no scheme is what makes a URL relative, so "//cdn.example.com/lib.js" is relative
        // although it names a host.
        EXPECT_EQ(url->isRelative(), expected.scheme.empty());
        EXPECT_EQ(url->isFileURL(), expected.scheme == "file");
        EXPECT_EQ(url->scheme(), expected.scheme);
        EXPECT_EQ(url->host(), expected.host);
        EXPECT_EQ(url->port(), expected.port);
        EXPECT_EQ(url->path(), expected.path);
        EXPECT_EQ(url->encodedPath(), expected.encodedPath);
        EXPECT_EQ(url->query(), expected.query);
        EXPECT_EQ(url->fragment(), expected.fragment);
        EXPECT_EQ(url->absoluteString(), expected.absolute);
        // The text it gives back reads as the same URL.
        EXPECT_EQ(URL::parse(url->absoluteString()), url);
    }
}

TEST(URLTest, RefusesTextThatIsNoURL) {
    // The refusals include broken escapes, a port above 65535, an unclosed bracket and a scheme
    // that starts with a digit. The length 20 covers "index.html", the NUL and "../secret" (10 + 1
    // + 9); without it the view would end at the NUL and hold a valid reference.
    const std::string_view invalid[] = {
        "",
        "%zz",
        "http://example.com/%4",
        "http://example.com:99999/",
        "http://ex ample.com/",
        "http://[::1/",
        "1http://x",
        "http://example.com/\n",
        std::string_view("index.html\0../secret", 20),
        // Dot segments that leave a path starting with "//" and no host to write it after.
        "a:/.//b",
        "x:/a/..//b",
    };
    for (const auto text : invalid) {
        // Printed through PrintToString so that a newline or NUL shows as an escape in the trace.
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        EXPECT_FALSE(URL::parse(text));
    }
}

TEST(URLTest, ResolvesReferencesAgainstAnAbsoluteURL) {
    const auto base = URL::parse("http://example.com/a/b/c.html?q=1#f");
    ASSERT_TRUE(base);
    // A relative path replaces what follows the base's last slash, so "../x/y.html" starts from
    // "/a/b/" and ends at "/a/x/y.html". A lone query keeps the base's path, a lone fragment keeps
    // path and query, and an empty reference keeps both but loses the base's fragment.
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"d.png", "http://example.com/a/b/d.png"},
        {"../x/y.html?z=2#top", "http://example.com/a/x/y.html?z=2#top"},
        {"/root.css", "http://example.com/root.css"},
        {"?only", "http://example.com/a/b/c.html?only"},
        {"#frag", "http://example.com/a/b/c.html?q=1#frag"},
        {"", "http://example.com/a/b/c.html?q=1"},
        {"//cdn.org/lib.js", "http://cdn.org/lib.js"},
        {"HTTPS://other.org/x", "https://other.org/x"},
        {"%zz", std::nullopt},
    };
    for (const auto& [reference, expected] : cases) {
        SCOPED_TRACE(reference);
        const auto resolved = base->resolve(reference);
        // Turned into optional text first, so a refused reference compares equal to nullopt and an
        // empty result is not dereferenced.
        EXPECT_EQ(resolved ? std::optional(resolved->absoluteString()) : std::nullopt, expected);
    }

    const auto page = URL::parse("file:///www/index.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->resolve("?a=1")->absoluteString(), "file:///www/index.html?a=1");
    EXPECT_EQ(page->resolve("#top")->absoluteString(), "file:///www/index.html#top");

    // Nothing to resolve against.
    EXPECT_FALSE(URL::parse("a/b.html")->resolve("c.html"));
    // A result whose path would read back as a host.
    EXPECT_FALSE(URL::parse("a:/x/y")->resolve("..//b"));
    // The counterpart that works: ".." steps from "/x/" up to "/", which gives "/b", whereas
    // "..//b" would give "//b".
    EXPECT_EQ(URL::parse("a:/x/y")->resolve("../b")->absoluteString(), "a:/b");
}

TEST(URLTest, FileURLsRoundTripPathsThatNeedEncoding) {
    // Left as they are, "#" and "?" in a file name would begin a fragment or a query and "%" an
    // escape. The slashes stay, as they separate the segments.
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {"/tmp/a b#c?d/\xC3\xA9%.html", "file:///tmp/a%20b%23c%3Fd/%C3%A9%25.html"},
        {"/www/", "file:///www/"},
    };
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(path);
        const URL url = URL::fileURLWithPath(path);
        EXPECT_EQ(url.absoluteString(), text);
        EXPECT_TRUE(url.isFileURL());
        EXPECT_EQ(url.path(), path.string());
        EXPECT_EQ(url.filePath(), path);
        EXPECT_FALSE(url.query());
        EXPECT_FALSE(url.fragment());
        EXPECT_EQ(URL::parse(text), url);
    }
    // A relative path is taken from the current directory, so both calls have to give the same
    // URL.
    EXPECT_EQ(URL::fileURLWithPath("rel/x.txt"),
              URL::fileURLWithPath(std::filesystem::current_path() / "rel/x.txt"));
}

TEST(URLTest, FilePathOnlyForLocalFileURLs) {
    // An empty host and "localhost" both count as local. Another host, another scheme or a
    // relative reference has no file path, nor has an encoded NUL, which a path cannot hold.
    const std::pair<std::string_view, std::optional<std::filesystem::path>> cases[] = {
        {"file://localhost/etc/hosts", "/etc/hosts"},
        {"file:///www/%2e%2e/etc/passwd", "/etc/passwd"},
        // An encoded slash decodes into a ".." segment that the path then resolves.
        {"file:///www/..%2Fetc/passwd", "/etc/passwd"},
        {"file:///a%00b", std::nullopt},
        {"file://server/share/x", std::nullopt},
        {"http://example.com/x", std::nullopt},
        {"x/y.txt", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto url = URL::parse(text);
        // The text has to parse first, so that a nullopt below is filePath()'s own answer.
        ASSERT_TRUE(url);
        EXPECT_EQ(url->filePath(), expected);
    }
}

TEST(URLTest, ParsingLeavesNothingBehindPerScheme) {
    // GLib numbers its interned strings in order, so two probes tell how many were made between.
    const GQuark before = g_quark_from_string("url-test-probe-before");
    for (int i = 0; i < 100; ++i) {
        const std::string scheme = "scheme" + std::to_string(i);
        EXPECT_TRUE(URL::parse(scheme + "://host/path"));
        EXPECT_TRUE(URL::parse(scheme + ":opaque"));
    }
    // The second probe gets the very next number if nothing was interned in between; one string
    // kept per scheme would push it at least 100 further.
    EXPECT_EQ(g_quark_from_string("url-test-probe-after"), before + 1);
}

} // namespace
