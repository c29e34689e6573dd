/*
 * Runs TEVLocalFilesystem against a real folder and checks both the answer meant for the page and
 * what the disk holds afterwards. The fixture sets up a root and a sibling folder "outside" with a
 * secret in it; its helpers turn full paths into URLs, call an operation and reduce the result to
 * an Answer that compares by value. Reads, metadata and copies report through callbacks, and the
 * helpers count on these having run before the call returns. Expected entries come from the file
 * system's own makeEntryForPath, whose output one test pins with literal values. The path, MIME
 * type and errno rules are tested apart from the fixture.
 */
#include "AssetLibraryURL.hpp"
#include "BackupFlag.hpp"
#include "FileFailure.hpp"
#include "LogCapture.hpp"
#include "PrivateFolders.hpp"
#include "TEVAssetLibraryFilesystem.hpp"
#include "TEVLocalFilesystem.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Platform::Bytes;
using Platform::JsonValue;
using std::nullopt;
using std::optional;
using std::string;

// A file that cannot be opened reads as an empty string, so comparing with "" does not prove that
// the file exists; tests that care check that separately. Binary mode and the stream copy keep
// zero bytes.
string contentsOf(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

// Replaces an existing file and makes missing parents. The temporary stream is closed at the end
// of its statement, so the bytes are in the file before the caller goes on.
void writeFile(const fs::path& path, std::string_view contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The expectation is not fatal: a bad URL marks the test as failed, but the object is still
// returned and the test carries on.
TEVFilesystemURL urlOf(const string& text) {
    const TEVFilesystemURL url(text);
    EXPECT_TRUE(url.url()) << text;
    return url;
}

// What a result tells the page.
struct Answer {
    TEVCommandStatus status;
    optional<JsonValue> message;
    // Status and message must both match, and a missing message is not equal to a JSON null.
    bool operator==(const Answer&) const = default;
};

// Lets the test library print answers in readable form when a comparison fails. It has to stay in
// the namespace of Answer to be found.
std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << "status " << answer.status << ", message "
               << (answer.message ? answer.message->dump() : "none");
}

Answer answerOf(const TEVPluginResult& result) {
    return {result.status(), result.message()};
}

// Without an argument this means success with nothing to report, as a removal answers.
Answer ok(optional<JsonValue> message = nullopt) {
    return {TEVCommandStatus_OK, std::move(message)};
}

// The status for a refused location or a failed lookup. A write to a path that leads out of the
// root answers this, although a write that fails on opening the file answers writeError, even
// where the code is NOT_FOUND_ERR in both.
Answer ioError(TEVFileError code) {
    return {TEVCommandStatus_IO_EXCEPTION, JsonValue(code)};
}

// The same codes under the plain error status, used by writes that got as far as the file and
// failed there.
Answer writeError(TEVFileError code) {
    return {TEVCommandStatus_ERROR, JsonValue(code)};
}

// Sets or clears the file's immutable flag; false where the file system or the process cannot.
bool makeImmutable(const fs::path& path, bool immutable) {
    // Opening for reading is enough, since the flags are changed through ioctl and not by writing
    // to the file.
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    int flags = 0;
    // The present flags are read first so that just the immutable bit changes. If reading them
    // fails, the short circuit below skips the second ioctl, and no made-up flags are stored.
    bool done = ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
    close(file);
    return done;
}

// A "persistent" file system in a private folder, with a sibling folder "outside" that no URL of
// the file system may reach.
class TEVLocalFilesystemTest : public ::testing::Test {
protected:
    // The folder's path is made canonical because the tests compare device paths as text, and a
    // symbolic link in the temporary path would make equal places look different. The root
    // directory itself is created after the file system object that uses it.
    TEVLocalFilesystemTest()
        : root(fs::canonical(folder.path()) / "persistent"),
          outside(fs::canonical(folder.path()) / "outside"), persistent("persistent", root) {
        fs::create_directories(root);
        writeFile(outside / "secret.txt", "secret");
    }

    // The full path goes in as it stands, so callers write escapes themselves. It starts with a
    // slash, or with "?" for a query on the root.
    static string url(const string& fullPath) {
        return "tevfile://localhost/persistent" + fullPath;
    }

    // Null options stand for no flags at all, and a missing path stands for a request without that
    // argument.
    Answer getFile(const string& base, optional<string> path, JsonValue options = nullptr) {
        return answerOf(persistent.getFileForURL(urlOf(url(base)), std::move(path), options));
    }

    // What the read callback delivered. The call count tells one callback from none or several,
    // which the other fields cannot show.
    struct Read {
        optional<Bytes> bytes;
        optional<string> mimeType;
        TEVFileError error;
        int calls = 0;
    };
    Read read(const string& fullPath, std::int64_t start, std::int64_t end) {
        return readURL(urlOf(url(fullPath)), start, end);
    }
    Read readURL(const TEVFilesystemURL& target, std::int64_t start, std::int64_t end) {
        Read read{};
        // The callback writes into a local variable by reference, so it must run before
        // readFileAtURL returns. A read that finished later would write to a dead object.
        persistent.readFileAtURL(
            target, start, end,
            [&read](optional<Bytes> bytes, optional<string> mime, TEVFileError error) {
                read.bytes = std::move(bytes);
                read.mimeType = std::move(mime);
                read.error = error;
                ++read.calls;
            });
        return read;
    }

    Answer metadata(const string& fullPath) {
        optional<Answer> answer;
        int calls = 0;
        persistent.getFileMetadataForURL(urlOf(url(fullPath)), [&](TEVPluginResult result) {
            answer = answerOf(result);
            ++calls;
        });
        EXPECT_EQ(calls, 1) << fullPath;
        // If no callback came, this answer stands in for it, so the comparison in the test fails
        // instead of an empty optional being read.
        return answer.value_or(Answer{TEVCommandStatus_NO_RESULT, nullopt});
    }

    // Without a source file system the source is a full path inside the fixture's root. With one,
    // the source must be a whole URL, because it belongs to another file system and gets no
    // "persistent" in front.
    Answer copy(const string& source, const string& destination, const string& name, bool isCopy,
                TEVFileSystem* sourceFileSystem = nullptr) {
        optional<Answer> answer;
        int calls = 0;
        persistent.copyFileToURL(
            urlOf(url(destination)), name, sourceFileSystem ? *sourceFileSystem : persistent,
            urlOf(sourceFileSystem ? source : url(source)), isCopy, [&](TEVPluginResult result) {
                answer = answerOf(result);
                ++calls;
            });
        EXPECT_EQ(calls, 1) << source << " -> " << destination << "/" << name;
        return answer.value_or(Answer{TEVCommandStatus_NO_RESULT, nullopt});
    }

    // Builds an expected entry with the code under test. A path that maps to nothing gives a JSON
    // null, which matches no real entry.
    JsonValue entry(const string& fullPath, bool isDirectory) {
        return persistent.makeEntryForPath(fullPath, isDirectory).value_or(nullptr);
    }

    // Does no escaping, so it fits plain paths; a test with a space adds the escaped part by hand.
    string nativeURL(const fs::path& path) const { return "file://" + path.string(); }

    // Members are initialised in the order of their declaration, and the two paths and the file
    // system are derived from this folder, so it must stay first. It is also destroyed last, after
    // everything that uses it.
    TemporaryFolder folder;
    fs::path root;
    fs::path outside;
    TEVLocalFilesystem persistent;
    LogCapture log;
};

// MARK: Paths

TEST_F(TEVLocalFilesystemTest, FullPathsAndDevicePathsMapBothWays) {
    // The query is cut off before the mapping and a trailing slash is dropped. Dot components are
    // not resolved here but make the mapping fail, even in "/./a", which would have stayed inside
    // the root.
    const string r = root.string();
    const struct {
        string fullPath;
        optional<string> devicePath;
    } cases[] = {
        {"", r},
        {"/", r},
        {"/a/b.txt", r + "/a/b.txt"},
        {"/a/dir/", r + "/a/dir"},
        {"/a.txt?v=2", r + "/a.txt"},
        {"/a b/c", r + "/a b/c"},
        {"x", nullopt}, // would continue the root's own name
        {"/../outside/secret.txt", nullopt},
        {"/a/../../outside", nullopt},
        {"/./a", nullopt},
        {"/a/..", nullopt},
    };
    for (const auto& [fullPath, devicePath] : cases)
        EXPECT_EQ(persistent.filesystemPathForFullPath(fullPath), devicePath) << fullPath;

    EXPECT_EQ(persistent.fullPathForFileSystemPath(r), "");
    EXPECT_EQ(persistent.fullPathForFileSystemPath(r + "/a/b"), "/a/b");
    // Sharing the root's first characters is not enough: the root must be followed by a slash or
    // by nothing, or "persistentx/a" would pass as a path inside "persistent".
    EXPECT_EQ(persistent.fullPathForFileSystemPath(r + "x/a"), nullopt);
    EXPECT_EQ(persistent.fullPathForFileSystemPath(outside.string()), nullopt);

    // With "/" as root, cutting the root off also takes the leading slash, so full paths come out
    // as "var/x". The way back therefore accepts "tmp" as well as "/tmp", while under any longer
    // root "x" is refused.
    TEVLocalFilesystem deviceRoot("root", "/");
    EXPECT_EQ(deviceRoot.fsRoot(), "/");
    EXPECT_EQ(deviceRoot.fullPathForFileSystemPath("/var/x"), "var/x");
    EXPECT_EQ(deviceRoot.fullPathForFileSystemPath("/"), "");
    EXPECT_EQ(deviceRoot.filesystemPathForFullPath("/tmp"), "/tmp");
    EXPECT_EQ(deviceRoot.filesystemPathForFullPath("tmp"), "/tmp");
    // A trailing slash on the given root is dropped, so that full paths can be appended to it
    // directly.
    EXPECT_EQ(TEVLocalFilesystem("x", r + "/").fsRoot(), r);
}

TEST_F(TEVLocalFilesystemTest, URLsOfFullPathsAndDevicePaths) {
    // A percent sign in a full path is an ordinary character. It is written as "%25" in the URL
    // and decodes to the same full path again; without that, "%b.t" would be read as a broken
    // escape.
    const auto spaced = persistent.URLforFullPath("/My Dir/a%b.txt");
    EXPECT_EQ(spaced.url()->absoluteString(), "tevfile://localhost/persistent/My%20Dir/a%25b.txt");
    EXPECT_EQ(spaced.fullPath(), "/My Dir/a%b.txt");
    // A missing leading slash is supplied, so "a" does not run into the file system's name.
    EXPECT_EQ(persistent.URLforFullPath("a").absoluteURL(), "tevfile://localhost/persistent/a");
    EXPECT_EQ(persistent.URLforFullPath("").fullPath(), "");

    const auto inside = persistent.URLforFilesystemPath(root.string() + "/d/e");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->fileSystemName(), "persistent");
    EXPECT_EQ(inside->fullPath(), "/d/e");
    EXPECT_FALSE(persistent.URLforFilesystemPath(outside.string()));
}

// This works on the text alone and asks nothing of the disk. In "/a/b/../../c" the first ".."
// removes "b" and the second removes "a", leaving "/c". A ".." with nothing before it is dropped,
// so the result cannot climb above its start. Single dots are kept.
TEST(TEVLocalFilesystemRulesTest, NormalisingRemovesEachDotDotWithItsPredecessor) {
    const struct {
        string path;
        string normalised;
    } cases[] = {
        {"/a/b/../c", "/a/c"}, {"/a/b/../../c", "/c"}, {"/../a", "/a"},      {"/a/..", "/"},
        {"../../x", "x"},      {"a/b/../../c", "c"},   {"/a/./b", "/a/./b"}, {"", ""},
        {"/a/b/", "/a/b"},
    };
    for (const auto& [path, normalised] : cases)
        EXPECT_EQ(TEVLocalFilesystem::normalizePath(path), normalised) << path;
}

TEST(TEVLocalFilesystemRulesTest, SmallRules) {
    // The rule asks whether the destination lies inside the source, and compares up to a slash, so
    // "/r/ab" is not inside "/r/a". Equal paths pass here; copying an item onto itself is refused
    // by copyFileToURL.
    EXPECT_FALSE(TEVLocalFilesystem::canCopyMoveSrc("/r/a", "/r/a/sub"));
    EXPECT_TRUE(TEVLocalFilesystem::canCopyMoveSrc("/r/a", "/r/ab"));
    EXPECT_TRUE(TEVLocalFilesystem::canCopyMoveSrc("/r/a", "/r/a"));

    // Booleans count as numbers because pages send flags in either form. The string "1" does not,
    // and options that are no object answer false.
    const JsonValue options = {{"n", 0}, {"b", true}, {"s", "1"}, {"o", JsonValue::object()}};
    EXPECT_TRUE(TEVLocalFilesystem::valueForKeyIsNumber(options, "n"));
    EXPECT_TRUE(TEVLocalFilesystem::valueForKeyIsNumber(options, "b"));
    EXPECT_FALSE(TEVLocalFilesystem::valueForKeyIsNumber(options, "s"));
    EXPECT_FALSE(TEVLocalFilesystem::valueForKeyIsNumber(options, "o"));
    EXPECT_FALSE(TEVLocalFilesystem::valueForKeyIsNumber(options, "missing"));
    EXPECT_FALSE(TEVLocalFilesystem::valueForKeyIsNumber(JsonValue(3), "n"));

    EXPECT_EQ(TEVLocalFilesystem::stripQueryParametersFromPath("/a?x"), "/a");
}

TEST(TEVLocalFilesystemRulesTest, MimeTypesFromTheTypeRegistryWithFallbacks) {
    const struct {
        string path;
        optional<string> mimeType;
    } cases[] = {
        {"/a/b.txt", "text/plain"}, {"/x.HTML", "text/html"},
        {"/p.png", "image/png"},    {"/s.css", "text/css"},
        {"/m.m4a", "audio/mp4"},    {"/noextension", nullopt},
        {"/a.unknownext", nullopt}, {"/a.xwavx", "audio/wav"},
        {"/a.xcssx", "text/css"},   {"", nullopt},
    };
    for (const auto& [path, mimeType] : cases)
        EXPECT_EQ(TEVLocalFilesystem::getMimeTypeFromPath(path), mimeType) << path;
}

// An errno is first reduced to a cause, and the operation then picks the code for it. The same
// cause can differ: a full disk is a quota error for a copy but an abort for a removal.
TEST(FileFailureTest, SystemErrorsMapToTheFileErrorCodes) {
    const struct {
        int error;
        TEVFileError copy;
        TEVFileError remove;
    } cases[] = {
        {ENOENT, INVALID_MODIFICATION_ERR, NOT_FOUND_ERR},
        {EACCES, NO_MODIFICATION_ALLOWED_ERR, NO_MODIFICATION_ALLOWED_ERR},
        {EROFS, NO_MODIFICATION_ALLOWED_ERR, NO_MODIFICATION_ALLOWED_ERR},
        {ENOSPC, QUOTA_EXCEEDED_ERR, ABORT_ERR},
        {EFBIG, NOT_READABLE_ERR, ABORT_ERR},
        {EIO, NOT_READABLE_ERR, ABORT_ERR},
        {EBUSY, INVALID_MODIFICATION_ERR, ABORT_ERR},
    };
    for (const auto& [error, copyCode, removeCode] : cases) {
        EXPECT_EQ(copyErrorCode(fileFailureFromErrno(error)), copyCode) << error;
        EXPECT_EQ(removeErrorCode(fileFailureFromErrno(error)), removeCode) << error;
    }
}

// The direction decides for many causes: EACCES means not readable for a read and no modification
// allowed for a write. EDQUOT and EFBIG count as a lack of space when writing, just like ENOSPC.
TEST(FileFailureTest, FailedAccessAnswersTheErrorThatFitsTheCause) {
    const struct {
        int error;
        TEVFileError reading;
        TEVFileError writing;
    } cases[] = {
        {ENOENT, NOT_FOUND_ERR, NOT_FOUND_ERR},
        {ENOTDIR, NOT_FOUND_ERR, NOT_FOUND_ERR},
        {EACCES, NOT_READABLE_ERR, NO_MODIFICATION_ALLOWED_ERR},
        {EPERM, NOT_READABLE_ERR, NO_MODIFICATION_ALLOWED_ERR},
        {EROFS, NOT_READABLE_ERR, NO_MODIFICATION_ALLOWED_ERR},
        {ENOSPC, NOT_READABLE_ERR, QUOTA_EXCEEDED_ERR},
        {EDQUOT, NOT_READABLE_ERR, QUOTA_EXCEEDED_ERR},
        {EFBIG, NOT_READABLE_ERR, QUOTA_EXCEEDED_ERR},
        {EIO, NOT_READABLE_ERR, INVALID_STATE_ERR},
        {EISDIR, TYPE_MISMATCH_ERR, TYPE_MISMATCH_ERR},
        {EBUSY, INVALID_STATE_ERR, INVALID_STATE_ERR},
        {ENXIO, INVALID_STATE_ERR, INVALID_STATE_ERR},
    };
    for (const auto& [error, reading, writing] : cases) {
        EXPECT_EQ(accessErrorCodeFromErrno(error, FileAccess::Reading), reading) << error;
        EXPECT_EQ(accessErrorCodeFromErrno(error, FileAccess::Writing), writing) << error;
    }
}

// MARK: Entries

TEST_F(TEVLocalFilesystemTest, EntriesDescribeFullPaths) {
    fs::create_directories(root / "docs");
    const string docsURL = nativeURL(root / "docs") + "/";
    // Making an entry does not need the item to exist: "/docs/a.txt" and "/My Dir" are not on the
    // disk. The full path keeps its query while the name and the native URL lose it. A directory's
    // full path and native URL end in exactly one slash, and the root written as "" has an empty
    // name but "/" as its full path.
    const struct {
        string fullPath;
        bool isDirectory;
        string name;
        string entryPath;
        string native;
    } cases[] = {
        {"/docs", true, "docs", "/docs/", docsURL},
        {"/docs/", true, "docs", "/docs/", docsURL},
        {"/docs/a.txt?v=3", false, "a.txt", "/docs/a.txt?v=3", nativeURL(root / "docs/a.txt")},
        {"/", true, "/", "/", nativeURL(root) + "/"},
        {"", true, "", "/", nativeURL(root) + "/"},
        {"/My Dir", false, "My Dir", "/My Dir", nativeURL(root) + "/My%20Dir"},
    };
    for (const auto& c : cases) {
        const JsonValue expected = {
            {"isFile", !c.isDirectory}, {"isDirectory", c.isDirectory},   {"name", c.name},
            {"fullPath", c.entryPath},  {"filesystemName", "persistent"}, {"nativeURL", c.native}};
        EXPECT_EQ(entry(c.fullPath, c.isDirectory), expected) << c.fullPath;
    }
    // A path out of the root gives no entry at all, which the helper turns into null.
    EXPECT_EQ(entry("/../outside", true), nullptr);
}

TEST_F(TEVLocalFilesystemTest, TheURLTransformerRewritesNativeURLs) {
    // The transformer gets the parsed file URL and its result takes the place of nativeURL. Using
    // the encoded path keeps escapes as they are.
    persistent.setUrlTransformer([](const Platform::URL& url) {
        return *Platform::URL::parse("app://files" + url.encodedPath());
    });
    EXPECT_EQ(entry("/a.txt", false)["nativeURL"], "app://files" + root.string() + "/a.txt");
}

TEST_F(TEVLocalFilesystemTest, LooksEntriesUpOnTheDisk) {
    writeFile(root / "f.txt", "x");
    fs::create_directories(root / "d");
    // Nobody says here whether the item is a file or a directory; the kind comes from the disk, as
    // the next lookups of "/d" and "/" show.
    EXPECT_EQ(answerOf(persistent.entryForLocalURI(urlOf(url("/f.txt")))),
              ok(entry("/f.txt", false)));
    EXPECT_EQ(answerOf(persistent.entryForLocalURI(urlOf(url("/d")))), ok(entry("/d", true)));
    EXPECT_EQ(answerOf(persistent.entryForLocalURI(urlOf(url("/")))), ok(entry("", true)));
    EXPECT_EQ(answerOf(persistent.entryForLocalURI(urlOf(url("/missing")))),
              ioError(NOT_FOUND_ERR));
    // The variant that returns a bare entry reports a missing item by being empty, without a code.
    EXPECT_FALSE(persistent.makeEntryForLocalURL(urlOf(url("/missing"))));
}

// MARK: Getting and creating

TEST_F(TEVLocalFilesystemTest, GetFileDecidesByExistenceKindAndFlags) {
    // The rows share one disk and run in order, so files made by an earlier row are still there
    // for later ones.
    writeFile(root / "file", "x");
    fs::create_directories(root / "dir");
    const JsonValue create = {{"create", true}};
    // Numbers and booleans both switch a flag on. "yes" and 0 leave it off, so those rows end in
    // NOT_FOUND_ERR instead of creating anything.
    const JsonValue createDir = {{"create", 1}, {"getDir", true}};
    const JsonValue exclusive = {{"create", true}, {"exclusive", 1}};
    const JsonValue getDir = {{"getDir", 1}};
    // The order of the checks shows in the rows. Asking for the wrong kind fails on an existing
    // item unless create is set, and then the entry is answered with the kind asked for. Exclusive
    // matters only together with create. A name with a colon is refused before the disk is
    // touched. Excess ".." is dropped, so "../../new.txt" becomes "/new.txt".
    const struct {
        string path;
        JsonValue options;
        optional<TEVFileError> error;
        // Left out in the rows that expect an error, where it is not looked at.
        string fullPath = {}; // of the entry answered when there is no error
        bool isDirectory = false;
    } cases[] = {
        {"file", nullptr, nullopt, "/file", false},
        {"file", getDir, TYPE_MISMATCH_ERR},
        {"dir", nullptr, TYPE_MISMATCH_ERR},
        {"dir", getDir, nullopt, "/dir", true},
        {"file", createDir, nullopt, "/file", true}, // existing: the kind asked for
        {"file", exclusive, PATH_EXISTS_ERR},
        {"file", {{"exclusive", true}}, nullopt, "/file", false},
        {"missing", nullptr, NOT_FOUND_ERR},
        {"missing", {{"create", "yes"}}, NOT_FOUND_ERR},
        {"missing", {{"create", 0}}, NOT_FOUND_ERR},
        {"x:y", create, ENCODING_ERR},
        {"new/deep", createDir, ABORT_ERR},
        {"../../new.txt", create, nullopt, "/new.txt", false},
        {"/abs.txt", create, nullopt, "/abs.txt", false},
        {"dir/a/b/../../c", createDir, nullopt, "/dir/c", true},
        {"", getDir, nullopt, "", true},
    };
    for (const auto& c : cases) {
        const Answer answer = getFile("/", c.path, c.options);
        EXPECT_EQ(answer, c.error ? ioError(*c.error) : ok(entry(c.fullPath, c.isDirectory)))
            << c.path << " " << c.options;
    }

    EXPECT_EQ(getFile("/", nullopt, create), ioError(ENCODING_ERR));
    EXPECT_TRUE(fs::is_regular_file(root / "new.txt"));
    EXPECT_TRUE(fs::is_regular_file(root / "abs.txt"));
    EXPECT_TRUE(fs::is_directory(root / "dir/c"));
    // Creating "new/deep" does not make the missing parent "new"; it fails, and the cause is
    // logged.
    EXPECT_FALSE(fs::exists(root / "new"));
    EXPECT_FALSE(fs::exists(root / "x:y"));
    EXPECT_TRUE(log.contains("error creating directory: No such file or directory"));
    // Asking to create a file that exists must not empty it.
    EXPECT_EQ(contentsOf(root / "file"), "x");
}

TEST_F(TEVLocalFilesystemTest, GetFileCreatesInsideTheBaseDirectory) {
    fs::create_directories(root / "base");
    EXPECT_EQ(getFile("/base", "a b.txt", {{"create", true}}), ok(entry("/base/a b.txt", false)));
    // Needed beside the next check, because contentsOf gives "" for a missing file too.
    EXPECT_TRUE(fs::is_regular_file(root / "base/a b.txt"));
    EXPECT_EQ(contentsOf(root / "base/a b.txt"), "");
    // Escapes in a requested name are part of the name.
    EXPECT_EQ(getFile("/base", "%2E%2E%2Fx", {{"create", true}}),
              ok(entry("/base/%2E%2E%2Fx", false)));
    // The percent signs reach the disk as typed, since decoding is for URLs and this is a plain
    // path. Decoding it here would turn the name into "../x" and lead out of the base directory.
    EXPECT_TRUE(fs::is_regular_file(root / "base/%2E%2E%2Fx"));
}

TEST_F(TEVLocalFilesystemTest, ParentsOfEntries) {
    fs::create_directories(root / "a");
    writeFile(root / "a/b.txt", "x");
    EXPECT_EQ(answerOf(persistent.getParentForURL(urlOf(url("/a/b.txt")))), ok(entry("/a", true)));
    EXPECT_EQ(answerOf(persistent.getParentForURL(urlOf(url("/a")))), ok(entry("", true)));
    // The root is its own parent, so a page that keeps asking for parents stops there and does not
    // leave the file system.
    EXPECT_EQ(answerOf(persistent.getParentForURL(urlOf(url("/")))), ok(entry("", true)));
    EXPECT_EQ(answerOf(persistent.getParentForURL(urlOf(url("/gone/x")))), ioError(NOT_FOUND_ERR));
}

// MARK: Removing and listing

TEST_F(TEVLocalFilesystemTest, RemovingChecksWhatIsThere) {
    fs::create_directories(root / "empty");
    fs::create_directories(root / "hidden");
    writeFile(root / "hidden/.dot", "x");
    writeFile(root / "tree/a/b.txt", "x");
    writeFile(root / "f.txt", "x");

    // A directory that holds nothing but a hidden file is not empty, so the plain removal refuses
    // it.
    EXPECT_EQ(answerOf(persistent.removeFileAtURL(urlOf(url("/hidden")))),
              ioError(INVALID_MODIFICATION_ERR));
    EXPECT_EQ(answerOf(persistent.removeFileAtURL(urlOf(url("/missing")))), ioError(NOT_FOUND_ERR));
    EXPECT_EQ(answerOf(persistent.removeFileAtURL(urlOf(url("/empty")))), ok());
    EXPECT_EQ(answerOf(persistent.removeFileAtURL(urlOf(url("/f.txt")))), ok());
    // The recursive removal takes the tree with its contents, but like the plain one it needs
    // something to be there.
    EXPECT_EQ(answerOf(persistent.recursiveRemoveFileAtURL(urlOf(url("/tree")))), ok());
    EXPECT_EQ(answerOf(persistent.recursiveRemoveFileAtURL(urlOf(url("/missing")))),
              ioError(NOT_FOUND_ERR));
    EXPECT_TRUE(log.contains("error removing filesystem entry at " + root.string() +
                             "/missing: No such file or directory"));
    // The root itself, however it is written, stays.
    for (const string& rootURL : {url("/"), url("//"), url("?x"), url("//?x")}) {
        // All these spellings mean the root. In "?x" the query is dropped and leaves an empty full
        // path, so a check against "/" alone would let it through and delete everything.
        EXPECT_EQ(answerOf(persistent.recursiveRemoveFileAtURL(urlOf(rootURL))),
                  ioError(NO_MODIFICATION_ALLOWED_ERR))
            << rootURL;
        EXPECT_EQ(answerOf(persistent.removeFileAtURL(urlOf(rootURL))),
                  ioError(NO_MODIFICATION_ALLOWED_ERR))
            << rootURL;
    }
    // This file lay below the root during the refused removals, so it shows that nothing was
    // deleted before the refusal.
    EXPECT_TRUE(fs::exists(root / "hidden/.dot"));
    EXPECT_FALSE(fs::exists(root / "empty"));
    EXPECT_FALSE(fs::exists(root / "f.txt"));
    EXPECT_FALSE(fs::exists(root / "tree"));
    EXPECT_TRUE(fs::is_directory(root));
}

TEST_F(TEVLocalFilesystemTest, ListsDirectoriesWithHiddenEntries) {
    writeFile(root / "d/.hidden", "x");
    writeFile(root / "d/f.txt", "x");
    fs::create_directories(root / "d/sub");
    fs::create_directories(root / "empty");

    const auto listed = answerOf(persistent.readEntriesAtURL(urlOf(url("/d"))));
    ASSERT_EQ(listed.status, TEVCommandStatus_OK);
    ASSERT_TRUE(listed.message && listed.message->is_array());
    // The disk lists entries in no fixed order, so they are sorted by name before they are
    // compared with the expected list.
    std::vector<JsonValue> entries(listed.message->begin(), listed.message->end());
    std::sort(entries.begin(), entries.end(),
              [](const JsonValue& a, const JsonValue& b) { return a["name"] < b["name"]; });
    EXPECT_EQ(entries, (std::vector<JsonValue>{entry("/d/.hidden", false), entry("/d/f.txt", false),
                                               entry("/d/sub", true)}));

    // An empty directory answers an empty array, which is different from an answer without a
    // message.
    EXPECT_EQ(answerOf(persistent.readEntriesAtURL(urlOf(url("/empty")))), ok(JsonValue::array()));
    // Listing a file answers the same code as listing a missing directory, not a type mismatch.
    EXPECT_EQ(answerOf(persistent.readEntriesAtURL(urlOf(url("/d/f.txt")))),
              ioError(NOT_FOUND_ERR));
    EXPECT_EQ(answerOf(persistent.readEntriesAtURL(urlOf(url("/missing")))),
              ioError(NOT_FOUND_ERR));
}

TEST(TEVLocalFilesystemRootTest, TheDeviceRootListsWithoutLeadingSlashes) {
    TemporaryFolder folder;
    writeFile(folder.path() / "x.txt", "x");
    TEVLocalFilesystem deviceRoot("root", "/");
    const auto url = deviceRoot.URLforFilesystemPath(folder.path().string());
    ASSERT_TRUE(url);
    const auto listed = answerOf(deviceRoot.readEntriesAtURL(*url));
    // Fatal, because the next line indexes into the list and needs exactly one entry there.
    ASSERT_TRUE(listed.message && listed.message->size() == 1u) << listed;
    const JsonValue& only = (*listed.message)[0];
    // Below the device root the full path has no leading slash, even for listed children, while
    // the native URL keeps all of its slashes.
    EXPECT_EQ(only["fullPath"], folder.path().relative_path().string() + "/x.txt");
    EXPECT_EQ(only["nativeURL"], "file://" + folder.path().string() + "/x.txt");
}

// MARK: Metadata

TEST_F(TEVLocalFilesystemTest, MetadataOfFilesAndDirectories) {
    writeFile(root / "a.txt", "hello");
    writeFile(root / "blob.unknownext", "x");
    fs::create_directories(root / "d");
    struct stat info {};
    ASSERT_EQ(stat((root / "a.txt").c_str(), &info), 0);
    // Whole seconds and nanoseconds are joined as doubles, since the test asks for exact equality:
    // 2 s and 500000000 ns give 2500.0. Dropping the nanoseconds would lose the fraction that the
    // metadata carries.
    const double milliseconds = static_cast<double>(info.st_mtim.tv_sec) * 1000.0 +
                                static_cast<double>(info.st_mtim.tv_nsec) / 1e6;

    // The query stays in the full path but is kept out of the name, the type and the lookup on the
    // disk.
    EXPECT_EQ(metadata("/a.txt?v=1"), ok(JsonValue{{"fullPath", "/a.txt?v=1"},
                                                   {"type", "text/plain"},
                                                   {"name", "a.txt"},
                                                   {"size", 5},
                                                   {"lastModifiedDate", milliseconds}}));
    const Answer directory = metadata("/d");
    ASSERT_TRUE(directory.message);
    // A directory reports size 0, whatever size the disk gives for it.
    EXPECT_EQ((*directory.message)["size"], 0);
    EXPECT_EQ((*directory.message)["name"], "d");
    EXPECT_EQ((*metadata("/blob.unknownext").message)["type"], "application/octet-stream");

    // Missing metadata is reported under the plain error status, unlike a missing entry, which
    // uses the IO exception status.
    EXPECT_EQ(metadata("/missing"), (Answer{TEVCommandStatus_ERROR, JsonValue(NOT_FOUND_ERR)}));
    EXPECT_TRUE(log.contains("error getting metadata: No such file or directory"));
}

TEST_F(TEVLocalFilesystemTest, TheBackupFlagIsKeptWhereTheFileSystemAllowsIt) {
    writeFile(root / "a.txt", "x");
    const string path = (root / "a.txt").string();
    // Not every file system takes user attributes. This trial attribute finds out, and the
    // expectations below follow its result, so the test holds in both places.
    const bool supported = setxattr(path.c_str(), "user.tevara.probe", "1", 1, 0) == 0;

    const Answer set = answerOf(
        persistent.setMetadataForURL(urlOf(url("/a.txt")), {{"com.apple.MobileBackup", 1}}));
    // The answer has no message in either case, so the status alone tells the page whether the
    // flag was stored.
    EXPECT_EQ(set, (Answer{supported ? TEVCommandStatus_OK : TEVCommandStatus_ERROR, nullopt}));
    EXPECT_EQ(isExcludedFromBackup(path), supported);
    if (supported) {
        EXPECT_EQ(answerOf(persistent.setMetadataForURL(urlOf(url("/a.txt")),
                                                        {{"com.apple.MobileBackup", false}})),
                  ok());
        EXPECT_FALSE(isExcludedFromBackup(path));
    }
    // Refusals look the same for an unknown key, a flag given as a string and a missing file. They
    // do not depend on attribute support, which is why they stand outside the condition.
    const Answer refused{TEVCommandStatus_ERROR, nullopt};
    EXPECT_EQ(answerOf(persistent.setMetadataForURL(urlOf(url("/a.txt")), {{"other", 1}})),
              refused);
    EXPECT_EQ(answerOf(persistent.setMetadataForURL(urlOf(url("/a.txt")),
                                                    {{"com.apple.MobileBackup", "1"}})),
              refused);
    EXPECT_EQ(answerOf(persistent.setMetadataForURL(urlOf(url("/missing")),
                                                    {{"com.apple.MobileBackup", 1}})),
              refused);
}

// MARK: Reading and writing

TEST_F(TEVLocalFilesystemTest, ReadsByteRanges) {
    writeFile(root / "digits.txt", "0123456789abcdef");
    // The start is included and the end is not, so 2 to 5 gives "234". An end before the start,
    // such as -1 or 10 to 4, means up to the end of the file. An end past the file is cut to it,
    // and a start past it gives no bytes and no error. For -3 to 2 the length is 2 - (-3) = 5,
    // read from position 0.
    const struct {
        std::int64_t start;
        std::int64_t end;
        string bytes;
    } cases[] = {
        {0, -1, "0123456789abcdef"},
        {10, 4, "abcdef"},
        {2, 5, "234"},
        {14, 100, "ef"},
        {16, -1, ""},
        {40, 50, ""},
        {0, 0, ""},
        {-3, 2, "01234"},
    };
    for (const auto& [start, end, bytes] : cases) {
        const Read result = read("/digits.txt", start, end);
        EXPECT_EQ(result.calls, 1);
        EXPECT_EQ(result.error, TEVFileNoError) << start << ".." << end;
        EXPECT_EQ(result.bytes, bytesOf(bytes)) << start << ".." << end;
        EXPECT_EQ(result.mimeType, "text/plain");
    }
    writeFile(root / "blob.unknownext", "x");
    EXPECT_EQ(read("/blob.unknownext", 0, -1).mimeType, "*/*");

    const Read missing = read("/missing.png", 0, -1);
    EXPECT_EQ(missing.calls, 1);
    EXPECT_EQ(missing.error, NOT_FOUND_ERR);
    EXPECT_FALSE(missing.bytes);
    // The type is derived from the path, so it is known even when there is no file to read.
    EXPECT_EQ(missing.mimeType, "image/png");

    fs::create_directories(root / "dir");
    // Reading a directory counts as finding no file.
    EXPECT_EQ(read("/dir", 0, -1).error, NOT_FOUND_ERR);
}

TEST_F(TEVLocalFilesystemTest, OnlyRegularFilesAreRead) {
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
    const Read pipe = read("/pipe", 0, -1); // would wait forever if opened for blocking reads
    EXPECT_EQ(pipe.error, NOT_FOUND_ERR);
    EXPECT_FALSE(pipe.bytes);
}

TEST_F(TEVLocalFilesystemTest, TruncatesAndExtends) {
    writeFile(root / "ten.bin", "0123456789");
    // The answer is the new length. Extending fills the gap with zero bytes, and the expected
    // string is built by count because a literal would end at its first zero.
    EXPECT_EQ(answerOf(persistent.truncateFileAtURL(urlOf(url("/ten.bin")), 20)),
              ok(JsonValue(20)));
    EXPECT_EQ(contentsOf(root / "ten.bin"), string("0123456789") + string(10, '\0'));
    EXPECT_EQ(answerOf(persistent.truncateFileAtURL(urlOf(url("/ten.bin")), 4)), ok(JsonValue(4)));
    EXPECT_EQ(contentsOf(root / "ten.bin"), "0123");
    EXPECT_EQ(answerOf(persistent.truncateFileAtURL(urlOf(url("/missing")), 4)),
              ioError(NOT_FOUND_ERR));
    // Truncating must not create the file it was asked to cut.
    EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST_F(TEVLocalFilesystemTest, WritesReplaceOrAppend) {
    const Bytes abc = bytesOf("abc");
    EXPECT_EQ(answerOf(persistent.writeToFileAtURL(urlOf(url("/w.txt")), abc, false)),
              ok(JsonValue(3)));
    // The answer counts the bytes of this call and not the size of the file: appending "de" to
    // "abc" answers 2 while the file holds 5 bytes.
    EXPECT_EQ(answerOf(persistent.writeToFileAtURL(urlOf(url("/w.txt")), bytesOf("de"), true)),
              ok(JsonValue(2)));
    EXPECT_EQ(contentsOf(root / "w.txt"), "abcde");
    EXPECT_EQ(answerOf(persistent.writeToFileAtURL(urlOf(url("/w.txt")), bytesOf("xy"), false)),
              ok(JsonValue(2)));
    EXPECT_EQ(contentsOf(root / "w.txt"), "xy");
    // Replacing with no bytes leaves the old contents alone. An empty write at position 0, by
    // contrast, empties the file.
    EXPECT_EQ(answerOf(persistent.writeToFileAtURL(urlOf(url("/w.txt")), Bytes{}, false)),
              ok(JsonValue(0)));
    EXPECT_EQ(contentsOf(root / "w.txt"), "xy");
    // Parents are not created for a write, so a missing folder is an error even when appending.
    EXPECT_EQ(answerOf(persistent.writeToFileAtURL(urlOf(url("/none/w.txt")), abc, true)),
              writeError(NOT_FOUND_ERR));
    fs::create_directories(root / "dir");
    EXPECT_EQ(answerOf(persistent.writeToFileAtURL(urlOf(url("/dir")), abc, true)),
              writeError(TYPE_MISMATCH_ERR));
}

TEST_F(TEVLocalFilesystemTest, WritesAtAPositionCutOffWhatFollows) {
    const auto writeAt = [&](const string& fullPath, std::string_view text,
                             std::uint64_t position) {
        return answerOf(
            persistent.writeToFileAtURLAtPosition(urlOf(url(fullPath)), bytesOf(text), position));
    };
    writeFile(root / "w.txt", "0123456789");
    // The first five bytes stay, "ab" goes to positions 5 and 6, and everything after is cut, so
    // ten bytes become seven.
    EXPECT_EQ(writeAt("/w.txt", "ab", 5), ok(JsonValue(2)));
    EXPECT_EQ(contentsOf(root / "w.txt"), "01234ab");
    EXPECT_EQ(writeAt("/w.txt", "Z", 9), ok(JsonValue(1)));
    // Position 9 lies past the seven bytes in the file, so positions 7 and 8 are filled with
    // zeros. The length 10 is given explicitly because the literal contains those zeros.
    EXPECT_EQ(contentsOf(root / "w.txt"), string("01234ab\0\0Z", 10));
    // With no bytes to write, what is left of the operation is the cut: the file ends at position
    // 3.
    EXPECT_EQ(writeAt("/w.txt", "", 3), ok(JsonValue(0)));
    EXPECT_EQ(contentsOf(root / "w.txt"), "012");
    EXPECT_EQ(writeAt("/w.txt", "new", 0), ok(JsonValue(3)));
    EXPECT_EQ(contentsOf(root / "w.txt"), "new");
    EXPECT_EQ(writeAt("/w.txt", "", 0), ok(JsonValue(0)));
    EXPECT_EQ(contentsOf(root / "w.txt"), "");
    // A missing file gets the bytes alone; nothing at all for no bytes.
    EXPECT_EQ(writeAt("/fresh.txt", "abc", 4), ok(JsonValue(3)));
    EXPECT_EQ(contentsOf(root / "fresh.txt"), "abc");
    EXPECT_EQ(writeAt("/empty.txt", "", 0), ok(JsonValue(0)));
    EXPECT_FALSE(fs::exists(root / "empty.txt"));
}

TEST_F(TEVLocalFilesystemTest, ARewriteKeepsWhatTheOldFileCarried) {
    // A write at position 0 must not give the page a file with new contents but lost properties.
    // Mode, attributes and a link to the file are set up here because replacing a file by a new
    // one would lose each of them unless they are carried over.
    writeFile(root / "doc.txt", "old text");
    fs::permissions(root / "doc.txt", fs::perms(0640));
    // Where the file system takes no user attributes, that part is skipped and the rest is still
    // checked.
    const bool xattrs = setxattr((root / "doc.txt").c_str(), "user.tag", "blue", 4, 0) == 0;
    // The target is relative to the link's own folder, so it names doc.txt beside it.
    fs::create_symlink("doc.txt", root / "link.txt");
    EXPECT_EQ(answerOf(persistent.writeToFileAtURLAtPosition(urlOf(url("/link.txt")),
                                                             bytesOf("new text"), 0)),
              ok(JsonValue(8)));
    EXPECT_EQ(contentsOf(root / "doc.txt"), "new text");
    // Had the new file been put in place of the link itself, the link would now be a regular file
    // and doc.txt would still hold the old text.
    EXPECT_TRUE(fs::is_symlink(root / "link.txt")) << "written through the link";
    EXPECT_EQ(fs::status(root / "doc.txt").permissions(), fs::perms(0640));
    if (xattrs) {
        // getxattr adds no terminating zero. The buffer starts zeroed and is longer than the four
        // bytes, so it can be compared as a C string.
        char value[8] = {};
        EXPECT_EQ(getxattr((root / "doc.txt").c_str(), "user.tag", value, sizeof value), 4);
        EXPECT_STREQ(value, "blue");
    }
    // A leftover temporary file would show up as a third name. The names are sorted because a
    // directory has no fixed order.
    std::vector<string> names;
    for (const auto& item : fs::directory_iterator(root))
        names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<string>{"doc.txt", "link.txt"})) << "no staging file is left";
}

// The process may write no file larger than `limit` bytes while it lives; writes past it fail
// with EFBIG instead of a signal.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is lowered, since by default a write past the limit
    // kills the process. The hard limit stays as it was; without that an unprivileged process
    // could not raise the soft limit again. Both settings hold for the whole process, so the
    // object should live briefly.
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{limit, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Undone in reverse: the limit goes back first, so that no write can meet the low limit with
    // the old handler in place.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previousHandler_);
    }

private:
    // Keeps both limits, as the hard one is needed for lowering and both for restoring.
    rlimit saved_{};
    sighandler_t previousHandler_;
};

TEST_F(TEVLocalFilesystemTest, AWriteThatFailsPartWayLeavesTheOldFileWhole) {
    // The sizes lie on either side of the 1 MiB limit: 300 KiB can be set up freely, and 2 MiB
    // fails after a part has been written, not on opening.
    const string old(300 * 1024, 'o');
    const string longer(2 * 1024 * 1024, 'n');
    writeFile(root / "big.txt", old);
    writeFile(root / "tail.txt", old);
    // Answers are gathered under the limit and checked once it is lifted, so that nothing the
    // checks write can run into it.
    std::vector<Answer> answers;
    {
        const FileSizeLimit limit(1024 * 1024);
        answers.push_back(answerOf(
            persistent.writeToFileAtURLAtPosition(urlOf(url("/big.txt")), bytesOf(longer), 0)));
        answers.push_back(
            answerOf(persistent.writeToFileAtURL(urlOf(url("/big.txt")), bytesOf(longer), false)));
        // The write starts at 100, so it works within the existing file, unlike the two writes
        // above, which replace the whole contents.
        answers.push_back(answerOf(
            persistent.writeToFileAtURLAtPosition(urlOf(url("/tail.txt")), bytesOf(longer), 100)));
    }
    // The limit shows up as EFBIG, which writing reports as a quota error.
    for (const Answer& answer : answers)
        EXPECT_EQ(answer, writeError(QUOTA_EXCEEDED_ERR));
    EXPECT_EQ(contentsOf(root / "big.txt"), old);
    // Written first and cut after: the failed write cut nothing off.
    EXPECT_EQ(fs::file_size(root / "tail.txt"), 1024u * 1024u);
    // What lies before the write position must not change. The bytes after it were already being
    // overwritten when the limit stopped the write at 1048576.
    EXPECT_EQ(contentsOf(root / "tail.txt").substr(0, 100), old.substr(0, 100));
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2)
        << "no staging file is left";
}

TEST_F(TEVLocalFilesystemTest, FailuresAnswerWhatWentWrong) {
    writeFile(root / "file.txt", "0123456789");
    fs::create_directories(root / "dir");
    // Nobody may write to an immutable file, root included; a file mode keeps out everyone else.
    writeFile(root / "locked.txt", "locked");
    // The immutable flag is tried first because it also binds root. Where it cannot be set, a
    // read-only mode does the job, but root ignores modes, so that way counts just for other
    // users.
    const bool locked = makeImmutable(root / "locked.txt", true) ||
                        (geteuid() != 0 && chmod((root / "locked.txt").c_str(), 0444) == 0);
    const Bytes data = bytesOf("data");
    const auto truncate = [&](const string& path) {
        return answerOf(persistent.truncateFileAtURL(urlOf(url(path)), 2));
    };
    const auto append = [&](const string& path) {
        return answerOf(persistent.writeToFileAtURL(urlOf(url(path)), data, true));
    };
    // Positions 0 and 3 are both tested because a whole rewrite and a write inside the file take
    // different routes and must still answer the same code.
    const auto rewrite = [&](const string& path) {
        return answerOf(persistent.writeToFileAtURLAtPosition(urlOf(url(path)), data, 0));
    };
    const auto writeInside = [&](const string& path) {
        return answerOf(persistent.writeToFileAtURLAtPosition(urlOf(url(path)), data, 3));
    };
    // Each row holds four answers because truncating reports its failure as an IO exception and
    // the writes report theirs as a plain error, with the same code in both.
    const struct {
        string path;
        Answer truncate, append, rewrite, writeInside;
    } cases[] = {
        {"/missing/file.txt", ioError(NOT_FOUND_ERR), writeError(NOT_FOUND_ERR),
         writeError(NOT_FOUND_ERR), writeError(NOT_FOUND_ERR)},
        {"/dir", ioError(TYPE_MISMATCH_ERR), writeError(TYPE_MISMATCH_ERR),
         writeError(TYPE_MISMATCH_ERR), writeError(TYPE_MISMATCH_ERR)},
        {"/file.txt/below", ioError(NOT_FOUND_ERR), writeError(NOT_FOUND_ERR),
         writeError(NOT_FOUND_ERR), writeError(NOT_FOUND_ERR)},
        {"/locked.txt", ioError(NO_MODIFICATION_ALLOWED_ERR),
         writeError(NO_MODIFICATION_ALLOWED_ERR), writeError(NO_MODIFICATION_ALLOWED_ERR),
         writeError(NO_MODIFICATION_ALLOWED_ERR)},
    };
    for (const auto& testCase : cases) {
        if (testCase.path == "/locked.txt" && !locked)
            continue; // neither way of locking a file works here
        SCOPED_TRACE(testCase.path);
        EXPECT_EQ(truncate(testCase.path), testCase.truncate);
        EXPECT_EQ(append(testCase.path), testCase.append);
        EXPECT_EQ(rewrite(testCase.path), testCase.rewrite);
        EXPECT_EQ(writeInside(testCase.path), testCase.writeInside);
        // The explicit this is needed: the new variable has the same name and already hides the
        // member function in its own initialiser.
        const Read read = this->read(testCase.path, 0, -1);
        // A locked file can still be read. For the other rows a read answers not found, even for
        // the directory, where writing answers a type mismatch.
        EXPECT_EQ(read.error, testCase.path == "/locked.txt" ? TEVFileNoError : NOT_FOUND_ERR);
    }
    // While the flag is set the file cannot be deleted, and the fixture could not clear away its
    // folder. If the flag was never set, the call changes nothing.
    makeImmutable(root / "locked.txt", false);
    EXPECT_EQ(contentsOf(root / "locked.txt"), "locked");
    // Paths below a regular file must fail without touching that file.
    EXPECT_EQ(contentsOf(root / "file.txt"), "0123456789");
}

TEST_F(TEVLocalFilesystemTest, ReadsLargerThanTheLimitAnswerAnError) {
    writeFile(root / "eleven.txt", "0123456789a");
    // The limit applies to the bytes asked for and not to the file's size, and reaching it exactly
    // is allowed. All 11 bytes are refused, but 1 to the end and 0 to 10 are 10 bytes each and
    // pass.
    persistent.setReadLimit(10);
    EXPECT_EQ(read("/eleven.txt", 0, -1).error, NOT_READABLE_ERR);
    EXPECT_TRUE(log.contains("Reading " + (root / "eleven.txt").string() +
                             " refused: 11 bytes is more than the read limit of 10 bytes"));
    EXPECT_EQ(read("/eleven.txt", 1, -1).bytes, bytesOf("123456789a"));
    EXPECT_EQ(read("/eleven.txt", 0, 10).bytes, bytesOf("0123456789"));

    // A sparse file of 1 TiB under the default limit: an answer, not an exhausted memory.
    persistent.setReadLimit(TEVFileSystem::defaultReadLimit);
    { std::ofstream(root / "huge.bin").put('x'); }
    // Growing the file this way writes no data, so it takes hardly any room on a disk that
    // supports holes. The wide type is needed because 1 shifted by 40 does not fit an int.
    fs::resize_file(root / "huge.bin", std::uintmax_t{1} << 40);
    const Read huge = read("/huge.bin", 0, -1);
    EXPECT_EQ(huge.calls, 1);
    EXPECT_EQ(huge.error, NOT_READABLE_ERR);
    EXPECT_FALSE(huge.bytes);
    // The same huge file can be read in small ranges, so the refusal depends on the request.
    EXPECT_EQ(read("/huge.bin", 0, 1).bytes, bytesOf("x"));
}

// MARK: Copying and moving

TEST_F(TEVLocalFilesystemTest, CopiesAndMovesOntoExistingItems) {
    // Setup, expected answer and check are functions because each case needs its own disk
    // contents. The answer is worked out after the operation has run.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        string source;
        string destination;
        string name;
        bool isCopy;
        std::function<Answer()> answer;
        std::function<void()> check;
    };
    // Together the rows give these rules. A copy replaces nothing. A move may replace a file with
    // a file, or an empty directory with a directory; mixed kinds and full directories are
    // refused. A directory cannot go into itself, yet "/a" to "/ab" is allowed because the
    // comparison respects slashes. Copying onto itself answers INVALID_MODIFICATION_ERR and not
    // PATH_EXISTS_ERR, so that check comes first.
    const Case cases[] = {
        {"copy a file", [&] { writeFile(root / "a.txt", "A"); }, "/a.txt", "/", "b.txt", true,
         [&] { return ok(entry("/b.txt", false)); },
         [&] {
             EXPECT_EQ(contentsOf(root / "b.txt"), "A");
             EXPECT_EQ(contentsOf(root / "a.txt"), "A");
         }},
        {"copy onto a file",
         [&] {
             writeFile(root / "a.txt", "A");
             writeFile(root / "b.txt", "B");
         },
         "/a.txt", "/", "b.txt", true, [] { return ioError(PATH_EXISTS_ERR); },
         [&] { EXPECT_EQ(contentsOf(root / "b.txt"), "B"); }},
        {"move onto a file",
         [&] {
             writeFile(root / "a.txt", "A");
             writeFile(root / "b.txt", "B");
         },
         "/a.txt", "/", "b.txt", false, [&] { return ok(entry("/b.txt", false)); },
         [&] {
             EXPECT_EQ(contentsOf(root / "b.txt"), "A");
             EXPECT_FALSE(fs::exists(root / "a.txt"));
         }},
        {"move a file onto a directory",
         [&] {
             writeFile(root / "a.txt", "A");
             fs::create_directories(root / "d");
         },
         "/a.txt", "/", "d", false, [] { return ioError(INVALID_MODIFICATION_ERR); },
         [&] { EXPECT_TRUE(fs::exists(root / "a.txt")); }},
        {"copy a directory onto a file",
         [&] {
             writeFile(root / "d/x", "X");
             writeFile(root / "f", "F");
         },
         "/d", "/", "f", true, [] { return ioError(INVALID_MODIFICATION_ERR); },
         [&] { EXPECT_EQ(contentsOf(root / "f"), "F"); }},
        {"move a directory onto an empty one",
         [&] {
             writeFile(root / "d/x", "X");
             fs::create_directories(root / "e");
         },
         "/d", "/", "e", false, [&] { return ok(entry("/e", true)); },
         [&] {
             EXPECT_EQ(contentsOf(root / "e/x"), "X");
             EXPECT_FALSE(fs::exists(root / "d"));
         }},
        {"move a directory onto a full one",
         [&] {
             writeFile(root / "d/x", "X");
             writeFile(root / "e/y", "Y");
         },
         "/d", "/", "e", false, [] { return ioError(INVALID_MODIFICATION_ERR); },
         [&] {
             EXPECT_EQ(contentsOf(root / "e/y"), "Y");
             EXPECT_EQ(contentsOf(root / "d/x"), "X");
         }},
        {"copy a directory into itself", [&] { writeFile(root / "a/x", "X"); }, "/a", "/a", "sub",
         true, [] { return ioError(INVALID_MODIFICATION_ERR); },
         [&] { EXPECT_FALSE(fs::exists(root / "a/sub")); }},
        {"copy a directory to a sibling with a longer name", [&] { writeFile(root / "a/x", "X"); },
         "/a", "/", "ab", true, [&] { return ok(entry("/ab", true)); },
         [&] { EXPECT_EQ(contentsOf(root / "ab/x"), "X"); }},
        {"move a directory into itself", [&] { writeFile(root / "a/x", "X"); }, "/a", "/a", "sub",
         false, [] { return ioError(INVALID_MODIFICATION_ERR); },
         [&] { EXPECT_TRUE(fs::exists(root / "a/x")); }},
        {"copy onto itself", [&] { writeFile(root / "a.txt", "A"); }, "/a.txt", "/", "a.txt", true,
         [] { return ioError(INVALID_MODIFICATION_ERR); },
         [&] { EXPECT_EQ(contentsOf(root / "a.txt"), "A"); }},
        {"missing source", [] {}, "/nothing", "/", "x", true, [] { return ioError(NOT_FOUND_ERR); },
         [&] { EXPECT_FALSE(fs::exists(root / "x")); }},
        {"missing destination", [&] { writeFile(root / "a.txt", "A"); }, "/a.txt", "/nowhere", "x",
         true, [] { return ioError(NOT_FOUND_ERR); },
         [&] { EXPECT_FALSE(fs::exists(root / "nowhere")); }},
        {"move the root away", [] {}, "/", "/", "x", false,
         [] { return ioError(INVALID_MODIFICATION_ERR); },
         [&] { EXPECT_TRUE(fs::is_directory(root)); }},
    };
    for (const Case& c : cases) {
        // Empties the root but keeps it, so a case cannot see what the one before left behind.
        for (const auto& item : fs::directory_iterator(root))
            fs::remove_all(item.path());
        c.arrange();
        const Answer answer = copy(c.source, c.destination, c.name, c.isCopy);
        EXPECT_EQ(answer, c.answer()) << c.what;
        // A refusal must also leave both sides as they were, which the answer alone would not
        // show.
        c.check();
    }
}

TEST_F(TEVLocalFilesystemTest, RacingCopiesToOneNameNeverDeleteTheWinnersFile) {
    writeFile(root / "a.txt", string(64 * 1024, 'A'));
    writeFile(root / "b.txt", string(64 * 1024, 'B'));
    // A race may go unnoticed in a single run, so it is repeated with a new, empty target folder
    // each time.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(root / "race");
        fs::create_directories(root / "race");
        // Both threads count themselves in and wait for each other, so that the copies start as
        // close together as possible. Without this the first could be done before the second
        // thread exists.
        std::atomic<int> ready{0};
        Answer answers[2];
        const auto racer = [&](int index, const string& source) {
            ++ready;
            while (ready < 2)
                std::this_thread::yield();
            // Both threads use the same file system object. Each writes its answer to its own
            // slot, and the slots are read after the joins, so the answers need no lock.
            persistent.copyFileToURL(
                urlOf(url("/race")), "target.txt", persistent, urlOf(url(source)), true,
                [&](TEVPluginResult result) { answers[index] = answerOf(result); });
        };
        std::thread first(racer, 0, "/a.txt");
        std::thread second(racer, 1, "/b.txt");
        first.join();
        second.join();

        const Answer won = ok(entry("/race/target.txt", false));
        // Exactly one copy may win, and the other must be told that the name is taken. A loser
        // that tidied up by deleting the target name would remove the winner's file.
        ASSERT_TRUE((answers[0] == won && answers[1] == ioError(PATH_EXISTS_ERR)) ||
                    (answers[1] == won && answers[0] == ioError(PATH_EXISTS_ERR)))
            << answers[0] << " / " << answers[1];
        const char winner = answers[0] == won ? 'A' : 'B';
        // The sources consist of one letter each, so a mixture of both copies or a short file
        // would be noticed.
        EXPECT_EQ(contentsOf(root / "race/target.txt"), string(64 * 1024, winner));
        EXPECT_EQ(std::distance(fs::directory_iterator(root / "race"), fs::directory_iterator()), 1)
            << "no staging name is left";
    }
}

TEST_F(TEVLocalFilesystemTest, MovingAFileSystemRootIsRefused) {
    fs::create_directories(root / "d");
    // The directory "d" is an ordinary item for the outer file system but the root of the inner
    // one. The refusal has to come from the source's own file system, since the outer paths look
    // like a plain move.
    TEVLocalFilesystem inner("inner", (root / "d").string());
    optional<Answer> answer;
    persistent.copyFileToURL(urlOf(url("/")), "moved", inner, urlOf("tevfile://localhost/inner/"),
                             false, [&](TEVPluginResult result) { answer = answerOf(result); });
    EXPECT_EQ(answer, ioError(NO_MODIFICATION_ALLOWED_ERR));
    EXPECT_TRUE(fs::is_directory(root / "d"));
    EXPECT_FALSE(fs::exists(root / "moved"));
}

TEST_F(TEVLocalFilesystemTest, NewNamesAreOneComponent) {
    writeFile(root / "a.txt", "A");
    fs::create_directories(root / "d");
    // A new name has to be one real component. Unlike getFile, which takes a path and drops excess
    // "..", copying refuses such names, including the empty one and an absolute one.
    for (const string name : {"../x", "..", ".", "", "d/x", "/x", "../../outside/x"}) {
        for (const bool isCopy : {true, false})
            EXPECT_EQ(copy("/a.txt", "/d", name, isCopy), ioError(ENCODING_ERR)) << name;
    }
    EXPECT_EQ(contentsOf(root / "a.txt"), "A");
    EXPECT_TRUE(fs::is_empty(root / "d"));
    // This is where "../../outside/x" would have landed from "/d"; "../x" would have landed in the
    // root, which the next line checks.
    EXPECT_FALSE(fs::exists(outside / "x"));
    EXPECT_FALSE(fs::exists(root / "x"));
}

TEST_F(TEVLocalFilesystemTest, CopiesAndMovesOutOfThePhotoLibraryLeaveThePhotoThere) {
    const fs::path pictures = fs::canonical(folder.path()) / "Pictures";
    writeFile(pictures / "photo.jpg", "JPEG BYTES");
    // The store is shared with the asset file system and also used here to find the photo's URL.
    const auto store =
        std::make_shared<Platform::MediaStore>(Platform::MediaFolders{pictures, {}});
    TEVAssetLibraryFilesystem assets("assets-library", store);
    // Taking the first item relies on the folder holding just this one photo.
    const string photo = AssetLibraryURL::forItem(store->items().at(0));

    EXPECT_EQ(copy(photo, "/", "copy.jpg", true, &assets), ok(entry("/copy.jpg", false)));
    // The move answers success like the copy, but the photo stays in the library, as the last
    // comparison of its bytes shows.
    EXPECT_EQ(copy(photo, "/", "moved.jpg", false, &assets), ok(entry("/moved.jpg", false)));
    EXPECT_EQ(contentsOf(root / "copy.jpg"), "JPEG BYTES");
    EXPECT_EQ(contentsOf(root / "moved.jpg"), "JPEG BYTES");
    EXPECT_EQ(contentsOf(pictures / "photo.jpg"), "JPEG BYTES");

    // This URL is well formed but matches no item in the store, so both ways answer not found and
    // leave no file behind.
    for (const bool isCopy : {true, false})
        EXPECT_EQ(copy("assets-library://asset/asset.JPG?id=1&ext=JPG", "/", "none.jpg", isCopy,
                       &assets),
                  ioError(NOT_FOUND_ERR));
    EXPECT_FALSE(fs::exists(root / "none.jpg"));
}

// MARK: Staying inside the root

TEST_F(TEVLocalFilesystemTest, EncodedDotsAndSlashesReachNothingOutside) {
    writeFile(root / "inside.txt", "in");
    // These paths hold encoded slashes, so the parser does not see separate dot segments and they
    // survive decoding. The last one decodes to "/./inside.txt": it would stay inside the root,
    // and is refused all the same because it has a dot component.
    for (const string text :
         {"tevfile://localhost/persistent/%2e%2e%2Foutside%2Fsecret.txt",
          "tevfile://localhost/persistent%2F..%2Foutside%2Fsecret.txt",
          "tevfile://localhost/persistent/x/%2E%2E%2F%2E%2E%2Foutside/secret.txt",
          "tevfile://localhost/persistent/%2E%2Finside.txt"}) {
        const TEVFilesystemURL escape = urlOf(text);
        // The URL must still name this file system. Otherwise the refusals below would say nothing
        // about the path check.
        ASSERT_EQ(escape.fileSystemName(), "persistent") << text;
        EXPECT_FALSE(persistent.filesystemPathForURL(escape)) << text;
        EXPECT_EQ(readURL(escape, 0, -1).error, NOT_FOUND_ERR) << text;
        EXPECT_EQ(answerOf(persistent.entryForLocalURI(escape)), ioError(NOT_FOUND_ERR)) << text;
        // The path is refused before any file is opened, so this write answers the IO exception
        // status and not the plain error of a failed write.
        EXPECT_EQ(answerOf(persistent.writeToFileAtURL(escape, bytesOf("x"), false)),
                  ioError(NOT_FOUND_ERR))
            << text;
        EXPECT_EQ(answerOf(persistent.truncateFileAtURL(escape, 0)), ioError(NOT_FOUND_ERR))
            << text;
        EXPECT_EQ(answerOf(persistent.recursiveRemoveFileAtURL(escape)), ioError(NOT_FOUND_ERR))
            << text;
        EXPECT_EQ(answerOf(persistent.readEntriesAtURL(escape)), ioError(NOT_FOUND_ERR)) << text;
    }
    // Raw and lone encoded dot segments never get this far: the URL parser resolves them.
    for (const string text : {"tevfile://localhost/persistent/../outside/secret.txt",
                              "tevfile://localhost/persistent/%2E%2E/outside/secret.txt"})
        EXPECT_EQ(urlOf(text).fileSystemName(), "outside") << text;
    // Checked after all the attempts, since an answer of not found does not by itself prove that
    // nothing was changed.
    EXPECT_EQ(contentsOf(outside / "secret.txt"), "secret");
    EXPECT_EQ(contentsOf(root / "inside.txt"), "in");
}

TEST_F(TEVLocalFilesystemTest, RequestedPathsStayInsideTheRoot) {
    const JsonValue create = {{"create", true}};
    // A folder of the same name inside the root shows where the requests end up:
    // "../outside/new.txt" loses its ".." and lands here and not in the sibling folder.
    fs::create_directories(root / "outside");
    // The first path creates the file and the others find it already there. Without the exclusive
    // flag both answer success with the same full path.
    for (const string path : {"../outside/new.txt", "../../../outside/new.txt",
                              "/../outside/new.txt", "a/../../outside/new.txt"}) {
        const Answer answer = getFile("/", path, create);
        ASSERT_EQ(answer.status, TEVCommandStatus_OK) << path;
        EXPECT_EQ((*answer.message)["fullPath"], "/outside/new.txt") << path;
    }
    EXPECT_TRUE(fs::is_regular_file(root / "outside/new.txt"));
    EXPECT_FALSE(fs::exists(outside / "new.txt"));
    // An absolute requested path is taken inside the base too.
    EXPECT_EQ(getFile("/", (outside / "secret.txt").string()), ioError(NOT_FOUND_ERR));
    EXPECT_EQ(contentsOf(outside / "secret.txt"), "secret");
}

TEST_F(TEVLocalFilesystemTest, SymbolicLinksOutOfTheRootAreNotFollowed) {
    fs::create_directory_symlink(outside, root / "out");
    fs::create_symlink(outside / "secret.txt", root / "secret-link");
    // The target does not exist, so following this link with a write would create a file outside.
    // The path check must look at the link itself, as a test for existence reports nothing there.
    fs::create_symlink(outside / "not-yet.txt", root / "dangling");
    writeFile(root / "real.txt", "R");
    fs::create_symlink(root / "real.txt", root / "inner-link");

    // The links cover a folder on the way, a file at the end, a target that does not exist and the
    // linked folder itself. All four are refused when the path is mapped, before the operations
    // reach the disk.
    for (const string fullPath : {"/out/secret.txt", "/secret-link", "/dangling", "/out"}) {
        EXPECT_FALSE(persistent.filesystemPathForFullPath(fullPath)) << fullPath;
        EXPECT_EQ(read(fullPath, 0, -1).error, NOT_FOUND_ERR) << fullPath;
        EXPECT_EQ(answerOf(persistent.writeToFileAtURL(urlOf(url(fullPath)), bytesOf("x"), false)),
                  ioError(NOT_FOUND_ERR))
            << fullPath;
        EXPECT_EQ(answerOf(persistent.truncateFileAtURL(urlOf(url(fullPath)), 0)),
                  ioError(NOT_FOUND_ERR))
            << fullPath;
        EXPECT_EQ(metadata(fullPath).status, TEVCommandStatus_ERROR) << fullPath;
    }
    // Here the base is the link, so the requested name is harmless and the base must be checked.
    EXPECT_EQ(getFile("/out", "new.txt", {{"create", true}}), ioError(NOT_FOUND_ERR));
    EXPECT_EQ(answerOf(persistent.readEntriesAtURL(urlOf(url("/out")))), ioError(NOT_FOUND_ERR));
    EXPECT_EQ(answerOf(persistent.recursiveRemoveFileAtURL(urlOf(url("/out/secret.txt")))),
              ioError(NOT_FOUND_ERR));
    // These three try the link as the source, as the destination folder and as the new name, since
    // each of these paths is given separately.
    EXPECT_EQ(copy("/out/secret.txt", "/", "copied.txt", true), ioError(NOT_FOUND_ERR));
    EXPECT_EQ(copy("/real.txt", "/out", "planted.txt", true), ioError(NOT_FOUND_ERR));
    EXPECT_EQ(copy("/real.txt", "/", "dangling", false), ioError(NOT_FOUND_ERR));

    EXPECT_EQ(contentsOf(outside / "secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(outside / "new.txt"));
    // Would exist if any operation had written through the dangling link.
    EXPECT_FALSE(fs::exists(outside / "not-yet.txt"));
    EXPECT_FALSE(fs::exists(outside / "planted.txt"));
    EXPECT_FALSE(fs::exists(root / "copied.txt"));
    // The refused move onto the dangling link must not have cost the source.
    EXPECT_EQ(contentsOf(root / "real.txt"), "R");

    // Links that stay inside the root work as usual.
    EXPECT_EQ(read("/inner-link", 0, -1).bytes, bytesOf("R"));
}

} // namespace
