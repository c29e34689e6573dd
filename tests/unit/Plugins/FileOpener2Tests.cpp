#include "FileOpener2.hpp"

#include <gtest/gtest.h>

namespace {

TEST(FileOpener2Test, PathsWithEscapesAreURLsAndOthersArePathsMadeIntoURLs) {
    struct Case {
        const char* path;
        bool wasEncoded;
        const char* url;
        const char* localFile;
    };
    const Case cases[] = {
        {"/docs/a b.pdf", false, "file:///docs/a%20b.pdf", "/docs/a b.pdf"},
        {"/docs/a%20b.pdf", true, "/docs/a%20b.pdf", "/docs/a b.pdf"},
        {"file:///docs/a%20b.pdf", true, "file:///docs/a%20b.pdf", "/docs/a b.pdf"},
        // Every "file://" goes before the path is made into a URL.
        {"file:///docs/a b.pdf", false, "file:///docs/a%20b.pdf", "/docs/a b.pdf"},
        {"file://file:///docs/x.pdf", false, "file:///docs/x.pdf", "/docs/x.pdf"},
        {"/docs/ünï.txt", false, "file:///docs/%C3%BCn%C3%AF.txt", "/docs/ünï.txt"},
        // A bad escape is no escape: the text is a path.
        {"/docs/100%.txt", false, "file:///docs/100%25.txt", "/docs/100%.txt"},
        // Relative paths name no file.
        {"docs/a.pdf", false, "docs/a.pdf", ""},
        {"", false, "", ""},
    };
    for (const auto& test : cases) {
        const auto target = FileOpener2::targetOf(test.path);
        EXPECT_EQ(target.wasEncoded, test.wasEncoded) << test.path;
        EXPECT_EQ(target.url, test.url) << test.path;
        EXPECT_EQ(target.localFile, std::filesystem::path(test.localFile)) << test.path;
    }
}

TEST(FileOpener2Test, TheTypeIsTheGivenOneElseThatOfTheTextAfterTheLastDot) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/docs/a.pdf", "", "application/pdf"},
        {"/docs/a.PDF", "", "application/pdf"},
        {"/docs/a.pdf", "text/plain", "text/plain"},
        {"/docs/a.tar.gz", "", "application/gzip"},
        {"/docs/a.zzzunknown", "", ""},
        // No '.' at all: the whole path is the "extension", which no type has.
        {"/docs/README", "", ""},
        // The last '.' in a folder's name is no extension of the file.
        {"/app.data/README", "", ""},
    };
    for (const auto& [path, given, type] : cases)
        EXPECT_EQ(FileOpener2::contentTypeFor(path, given), type) << path << " " << given;
}

} // namespace
