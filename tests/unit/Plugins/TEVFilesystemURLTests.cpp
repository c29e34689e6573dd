/*
 * Pins down how text turns into a file system name and a full path, along with the string rules
 * for paths. In the URL tests the text goes through TEVFilesystemURL: the parser resolves dot
 * segments first, then the first path component becomes the name and the decoded rest becomes the
 * full path. The FilePathRules tests call the helpers directly, with no URL object in between.
 * Tables pair inputs with expected values and print the input on failure, so a broken row can be
 * told apart. No state is shared between tests, but the device path test depends on which
 * directories exist on the disk.
 */
#include "FilePathRules.hpp"
#include "TEVFilesystemURL.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using std::nullopt;
using std::optional;
using std::string;

// A query stays undecoded at the end of the full path and a fragment is dropped:
// "a%20b?q=%20x#frag" gives "/a b?q=%20x". A query straight after the name is lost, and one
// trailing slash goes too. For an assets-library URL the scheme serves as the name and the host
// becomes the first part of the full path.
TEST(TEVFilesystemURLTest, ParsesTheFileSystemNameAndTheFullPath) {
    const struct {
        string text;
        optional<string> name;
        optional<string> fullPath;
    } cases[] = {
        {"tevfile://localhost/persistent/a/b.txt", "persistent", "/a/b.txt"},
        {"tevfile://localhost/persistent/", "persistent", ""},
        {"tevfile://localhost/persistent", "persistent", ""},
        {"tevfile://localhost/persistent/My%20Dir/", "persistent", "/My Dir"},
        {"tevfile://localhost/temporary/img.png?v=2", "temporary", "/img.png?v=2"},
        {"tevfile://localhost/temporary/a%20b?q=%20x#frag", "temporary", "/a b?q=%20x"},
        {"tevfile://localhost/persistent?x=1", "persistent", ""},
        {"tevfile://localhost/", nullopt, ""},
        {"tevfile://localhost", nullopt, ""},
        {"tevfile:///persistent/a", nullopt, nullopt},
        {"tevfile://otherhost/persistent/a", nullopt, nullopt},
        {"http://localhost/persistent/a", nullopt, nullopt},
        // Raw dot segments are resolved by the URL parser, clamped at the top.
        {"tevfile://localhost/persistent/a/../b", "persistent", "/b"},
        {"tevfile://localhost/persistent/../../x", "x", ""},
        // Encoded dots are dots to the parser too...
        {"tevfile://localhost/persistent/%2E%2E/x", "x", ""},
        {"tevfile://localhost/persistent/.%2e/x", "x", ""},
        {"tevfile://localhost/persistent/%2E/x", "persistent", "/x"},
        // ...but next to encoded slashes they survive into the decoded full path; the file
        // systems refuse such paths.
        {"tevfile://localhost/persistent/%2e%2e%2Fx", "persistent", "/../x"},
        {"tevfile://localhost/persistent/a/%2E%2E%2F%2E%2E%2Fx", "persistent", "/a/../../x"},
        {"tevfile://localhost/persistent%2F..%2F..%2Fetc", "persistent", "/../../etc"},
        {"assets-library://asset/asset.JPG?id=1&ext=JPG", "assets-library",
         "/asset/asset.JPG?id=1&ext=JPG"},
    };
    for (const auto& [text, name, fullPath] : cases) {
        const TEVFilesystemURL url(text);
        // Every row must parse, so a missing name comes from what the URL holds and not from a
        // failed parse.
        EXPECT_TRUE(url.url().has_value()) << text;
        EXPECT_EQ(url.fileSystemName(), name) << text;
        EXPECT_EQ(url.fullPath(), fullPath) << text;
    }
}

// Bad text is refused, not repaired: a raw space, a broken escape or a raw non-ASCII byte leaves
// the object without a URL, and the name and full path are then missing too.
TEST(TEVFilesystemURLTest, TextThatIsNotAURLAsItStandsNamesNothing) {
    for (const string text : {"tevfile://localhost/persistent/a b", "tevfile://localhost/p/%zz",
                              "tevfile://localhost/p/%2", "tevfile://localhost/p/<x>",
                              "tevfile://localhost/p/caf\xc3\xa9", "tevfile://localhost/p/[1]", "",
                              "tevfile://localhost/p/a\"b"}) {
        const TEVFilesystemURL url = TEVFilesystemURL::fileSystemURLWithString(text);
        EXPECT_FALSE(url.url()) << text;
        EXPECT_FALSE(url.fileSystemName()) << text;
        EXPECT_FALSE(url.fullPath()) << text;
    }
}

TEST(TEVFilesystemURLTest, WrapsAParsedURLAndWritesItsAbsoluteForm) {
    const auto parsed = Platform::URL::parse("tevfile://localhost/temporary/dir/a.txt?v=1");
    ASSERT_TRUE(parsed);
    const TEVFilesystemURL url = TEVFilesystemURL::fileSystemURLWithURL(*parsed);
    EXPECT_EQ(url.url(), parsed);
    EXPECT_EQ(url.absoluteURL(), "tevfile://localhost/temporary/dir/a.txt?v=1");
    // The absolute form is rebuilt from name and full path, so the trailing slash after the name
    // disappears and an assets-library URL is folded under the tevfile scheme with its name as
    // first component.
    EXPECT_EQ(TEVFilesystemURL("tevfile://localhost/persistent/").absoluteURL(),
              "tevfile://localhost/persistent");
    EXPECT_EQ(TEVFilesystemURL("assets-library://asset/a.JPG?id=7").absoluteURL(),
              "tevfile://localhost/assets-library/asset/a.JPG?id=7");
    // These constants are C strings, so the characters are compared; EXPECT_EQ would compare
    // pointers.
    EXPECT_STREQ(kTEVFilesystemURLPrefix, "tevfile");
    EXPECT_STREQ(kTEVAssetsLibraryScheme, "assets-library");
    EXPECT_STREQ(kTEVAssetsLibraryPrefix, "assets-library://");
}

TEST(FilePathRulesTest, ComponentsAndJoining) {
    using FilePathRules::pathComponents;
    // A leading slash counts as a component of its own, while doubled and trailing slashes add
    // none.
    EXPECT_EQ(pathComponents("/a//b/"), (std::vector<string>{"/", "a", "b"}));
    EXPECT_EQ(pathComponents("a/b"), (std::vector<string>{"a", "b"}));
    EXPECT_EQ(pathComponents("/"), (std::vector<string>{"/"}));
    EXPECT_TRUE(pathComponents("").empty());

    const struct {
        string path;
        string last;
    } lasts[] = {
        {"/a/b.txt", "b.txt"}, {"/a/b/", "b"}, {"/", "/"}, {"", ""}, {"x", "x"}, {"//", "/"}};
    for (const auto& [path, last] : lasts)
        EXPECT_EQ(FilePathRules::lastPathComponent(path), last) << path;

    const struct {
        string path;
        string component;
        string joined;
    } joins[] = {{"", "x", "x"},       {"/", "x", "/x"},     {"/a", "x", "/a/x"},
                 {"/a/", "x", "/a/x"}, {"/a", "/x", "/a/x"}, {"a", "x/y", "a/x/y"}};
    // Joining leaves exactly one slash at the seam, whichever side brings it, and an empty path
    // adds none, so "" and "x" give the relative "x".
    for (const auto& [path, component, joined] : joins)
        EXPECT_EQ(FilePathRules::appendPathComponent(path, component), joined) << path << component;

    EXPECT_EQ(FilePathRules::stripQuery("/a?b?c"), "/a");
    EXPECT_EQ(FilePathRules::stripQuery("/a"), "/a");
}

TEST(FilePathRulesTest, DotComponentsAreFound) {
    // A dot component is a whole component equal to "." or ".."; dots inside longer names such as
    // "a..b" or "..." do not count.
    for (const string path : {"/..", "/a/../b", "..", "/a/.", "./a", "a/./b"})
        EXPECT_TRUE(FilePathRules::hasDotComponent(path)) << path;
    for (const string path : {"", "/", "/a..b", "/.hidden", "/a/...", "a/b."})
        EXPECT_FALSE(FilePathRules::hasDotComponent(path)) << path;
}

TEST(FilePathRulesTest, LegacyEscapingLeavesReservedCharacters) {
    // The percent sign is itself escaped, so escaping twice changes the text again: "%" becomes
    // "%25" and then "%2525".
    EXPECT_EQ(FilePathRules::legacyEscaped("/a b/%\"<>[]\\^`{|}\x01\x7f"),
              "/a%20b/%25%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D%01%7F");
    EXPECT_EQ(FilePathRules::legacyEscaped("/x?y#z:;@&=+$,"), "/x?y#z:;@&=+$,");
    EXPECT_EQ(FilePathRules::legacyEscaped("caf\xc3\xa9"), "caf%C3%A9");
}

TEST(FilePathRulesTest, PercentDecodingNeedsValidEscapesAndText) {
    EXPECT_EQ(FilePathRules::percentDecoded("a%20b%2Fc"), "a b/c");
    EXPECT_EQ(FilePathRules::percentDecoded("caf%C3%A9"), "caf\xc3\xa9");
    EXPECT_EQ(FilePathRules::percentDecoded("plain text"), "plain text");
    // "%00" is a well-formed escape and still refused, "%FF" decodes to a byte that is not UTF-8,
    // and "100%" ends inside an escape.
    for (const string bad : {"%zz", "100%", "%00", "%FF"})
        EXPECT_FALSE(FilePathRules::percentDecoded(bad)) << bad;
}

TEST(FilePathRulesTest, FileURLOfADevicePathMarksExistingDirectories) {
    EXPECT_EQ(FilePathRules::fileURLStringForDevicePath("/"), "file:///");
    EXPECT_EQ(FilePathRules::fileURLStringForDevicePath("/tmp"), "file:///tmp/");
    // Unlike legacyEscaped, this escapes "?" and "#", which would otherwise start a query or a
    // fragment. No slash is added because the path does not exist.
    EXPECT_EQ(FilePathRules::fileURLStringForDevicePath("/no/such dir/a?b#c.txt"),
              "file:///no/such%20dir/a%3Fb%23c.txt");
}

} // namespace
