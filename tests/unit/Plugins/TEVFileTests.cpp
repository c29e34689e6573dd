#include "AssetLibraryURL.hpp"
#include "BackupFlag.hpp"
#include "FakeSchemeTask.hpp"
#include "HostFixture.hpp"
#include "Platform/AppPackage.hpp"
#include "Platform/Application.hpp"
#include "Platform/Base64.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/MediaStore.hpp"
#include "Platform/SandboxFolders.hpp"
#include "Platform/URLSchemes.hpp"
#include "PrivateFolders.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVCommandQueue.hpp"
#include "TEVFile.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVLocalFilesystem.hpp"
#include "TEVStartupStop.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/xattr.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Platform::JsonValue;
using std::string;

[[maybe_unused]] const PrivateXdgEnvironment* const xdg = registerPrivateXdgEnvironment();

// A file that cannot be opened gives an empty string, just as an empty file does, so a test that
// cares about the difference has to ask fs::exists as well.
string contentsOf(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

// Makes missing parent folders first, because an ofstream does not create them, and replaces
// whatever the file held before.
void writeFile(const fs::path& path, std::string_view contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// Finds out by trying, since some file systems refuse user attributes. Tests expect the backup
// flag to stick just where this succeeds. The probe attribute stays on the folder afterwards.
bool xattrsWork(const fs::path& folder) {
    return setxattr(folder.c_str(), "user.tevara.probe", "1", 1, 0) == 0;
}

// What the page's callback receives.
struct Answer {
    unsigned status = 0;
    // Stays null when no message text could be parsed, which compares equal to an answer that
    // carries a JSON null.
    JsonValue message;
    bool operator==(const Answer&) const = default;
};

// googletest prints both sides of a failed comparison with this, so a mismatch shows the status
// and the message as JSON.
std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << "status " << answer.status << ", message " << answer.message.dump();
}

Answer ok(JsonValue message = nullptr) {
    return {TEVCommandStatus_OK, std::move(message)};
}

// Equality covers the status as well as the code, so a test has to pick ioError() or error() by
// the command it calls. A missing file, for instance, is ioError(NOT_FOUND_ERR) from readAsText
// but error(NOT_FOUND_ERR) from getFileMetadata.
Answer ioError(TEVFileError code) {
    return {TEVCommandStatus_IO_EXCEPTION, code};
}

Answer error(JsonValue message) {
    return {TEVCommandStatus_ERROR, std::move(message)};
}

// Every answer on the callback id in the scripts the host evaluated.
std::vector<Answer> answersIn(const std::vector<string>& scripts, const string& callbackId) {
    // The closing quote and comma belong to the search text, so looking for File1 does not also
    // find the answers to File10.
    const string head = "nativeCallback('" + callbackId + "',";
    std::vector<Answer> answers;
    for (const string& script : scripts) {
        // Goes on one character past the last match, because a single script may hold several
        // callbacks.
        for (size_t at = script.find(head); at != string::npos; at = script.find(head, at + 1)) {
            const size_t statusStart = at + head.size();
            const size_t comma = script.find(',', statusStart);
            Answer answer{static_cast<unsigned>(std::stoul(script.substr(statusStart))), nullptr};
            // The message runs up to the first tail after which it parses.
            for (size_t end = script.find(",0, 1)", comma); end != string::npos;
                 end = script.find(",0, 1)", end + 1)) {
                // One try is not enough when the message itself contains the tail. For the message
                // "x,0, 1)y" the first cut leaves an opening quote and x, which does not parse, so
                // the search moves on to the next tail. The false argument makes a failed parse
                // return a discarded value where it would otherwise throw.
                auto message =
                    JsonValue::parse(script.substr(comma + 1, end - comma - 1), nullptr, false);
                if (!message.is_discarded()) {
                    answer.message = std::move(message);
                    break;
                }
            }
            // Added even if no message parsed, so that an answer in an unexpected form still
            // counts as one and fails on its contents.
            answers.push_back(std::move(answer));
        }
    }
    return answers;
}

class TEVFileTest : public HostFixture {
protected:
    TEVFileTest() {
        TEVClassRegistry::shared().addPlugin<TEVFile>("TEVFile");
        // The sandbox folders are shared by the tests of this process, so each test empties them
        // first; files left by an earlier one would otherwise show up in listings and existence
        // checks.
        auto& folders = Platform::SandboxFolders::current();
        for (const fs::path& folder :
             {folders.documents(), folders.library(), folders.caches(), folders.temporary()})
            for (const auto& item : fs::directory_iterator(folder))
                fs::remove_all(item.path());
        // Symbolic links are resolved here because the tests compare these paths as text with the
        // roots and URLs the plugin reports. canonical() throws if a folder does not exist.
        documents = fs::canonical(folders.documents());
        library = fs::canonical(folders.library());
        caches = fs::canonical(folders.caches());
        temporary = fs::canonical(folders.temporary());
        container = fs::canonical(folders.container());
    }

    // May be called again within a test to start over with other preferences, which are pasted as
    // raw XML after the feature element. The onload parameter has the plugin made along with the
    // host, so a bad configuration throws out of this call. The files on disk are left as they
    // are.
    TEVFile& start(std::string_view preferences = {}) {
        writeConfig(
            R"(<feature name="File"><param name="ios-package" value="TEVFile"/><param name="onload" value="true"/></feature>)" +
            string(preferences));
        host_.reset();
        makeHost();
        plugin = std::dynamic_pointer_cast<TEVFile>(host().getCommandInstance("File"));
        EXPECT_NE(plugin, nullptr);
        return *plugin;
    }

    // Runs a page command through the queue and answers what the page received; checks that it
    // received exactly one answer.
    Answer run(const string& action, JsonValue arguments = JsonValue::array()) {
        // The counter keeps rising across start() calls, so an id made here cannot match the
        // answer to an earlier command.
        const string callbackId = "File" + std::to_string(++commandCount);
        host().commandQueue()->execute(
            TEVInvokedUrlCommand(std::move(arguments), callbackId, "File", action));
        // The answer may come from the plugin's own queue after execute() has returned, so it has
        // to be waited for.
        const bool answered =
            waitFor([&] { return !answersIn(engine().evaluatedScripts, callbackId).empty(); });
        EXPECT_TRUE(answered) << action << " was not answered";
        // Lets anything still pending reach the page, so that a second answer would be seen by the
        // count below.
        drainMainLoop();
        const auto answers = answersIn(engine().evaluatedScripts, callbackId);
        EXPECT_LE(answers.size(), 1u) << action << " was answered more than once";
        // The status 999 matches no expected answer, so a missing one fails the caller's
        // comparison and front() is not called on an empty list.
        return answers.empty() ? Answer{999, "no answer"} : answers.front();
    }

    std::vector<string> fileSystemNames() const {
        std::vector<string> names;
        for (const auto& fileSystem : plugin->fileSystems())
            names.push_back(fileSystem->name());
        return names;
    }

    // The cast gives null for a file system that is not a TEVLocalFilesystem, and the result is
    // then nullopt, not an empty path.
    std::optional<string> rootOf(const string& name) const {
        const auto local =
            std::dynamic_pointer_cast<TEVLocalFilesystem>(plugin->fileSystemByName(name));
        return local ? std::optional<string>(local->fsRoot()) : std::nullopt;
    }

    // Expected entries are built by the plugin itself, so comparing with them checks which path,
    // file system and kind a command chose, but not the layout of an entry.
    // RequestsFileSystemsByIndex spells one out in full for that. If the plugin makes no entry,
    // this gives null.
    JsonValue entry(const string& fullPath, const string& fileSystem, bool isDirectory) const {
        return plugin->makeEntryForPath(fullPath, fileSystem, isDirectory).value_or(nullptr);
    }

    // Joins the text without percent-encoding, so it fits folders whose paths need none. The
    // closing slash is how the plugin writes a directory's URL.
    static string fileURL(const fs::path& folder) { return "file://" + folder.string() + "/"; }

    // A tevfile:// request of the page in the host's web view, answered.
    std::shared_ptr<FakeSchemeTask> request(const string& url,
                                            const Platform::View* view = nullptr) {
        auto task = FakeSchemeTask::make(url);
        task->requestingView = view ? view : plugin->webView();
        // Calls the handler directly. Callers read the response as soon as this returns, so they
        // count on the handler answering before it comes back.
        Platform::urlSchemeHandler("tevfile")(task);
        return task;
    }

    // Keeps the plugin alive independently of the host, so a test that wants it gone has to reset
    // this as well as host_.
    std::shared_ptr<TEVFile> plugin;
    fs::path documents;
    fs::path library;
    fs::path caches;
    fs::path temporary;
    fs::path container;
    int commandCount = 0;
};

// MARK: Start-up

TEST_F(TEVFileTest, StartsTheFileSystemsInTheirOrder) {
    start();
    // The order matters beyond this list, because requestFileSystem picks a file system by its
    // index: 0 is temporary, 1 persistent and 9 root.
    EXPECT_EQ(fileSystemNames(),
              (std::vector<string>{"temporary", "persistent", "assets-library", "library",
                                   "library-nosync", "documents", "documents-nosync", "cache",
                                   "bundle", "root"}));
    // The photo library is left out since it has no folder of its own to compare. Persistent and
    // documents share one root, so for paths there it is the order that decides which of them
    // answers.
    const std::pair<string, string> roots[] = {
        {"temporary", temporary.string()}, {"persistent", documents.string()},
        {"library", library.string()},     {"library-nosync", (library / "NoCloud").string()},
        {"documents", documents.string()}, {"documents-nosync", (documents / "NoCloud").string()},
        {"cache", caches.string()},        {"bundle", fs::canonical(package.root()).string()},
        {"root", container.string()},
    };
    for (const auto& [name, root] : roots)
        EXPECT_EQ(rootOf(name), root) << name;
    EXPECT_EQ(plugin->rootDocsPath(), documents.string());
    EXPECT_EQ(plugin->appLibraryPath(), (library / "files").string());
    EXPECT_EQ(plugin->appTempPath(), temporary.string());
    EXPECT_EQ(TEVFile::filePlugin(), plugin);

    EXPECT_TRUE(fs::is_directory(library / "NoCloud"));
    EXPECT_TRUE(fs::is_directory(documents / "NoCloud"));
    // Where the disk refuses extended attributes the flag cannot be stored, and the test then
    // expects it to be absent.
    const bool flagged = xattrsWork(library);
    EXPECT_EQ(isExcludedFromBackup((library / "NoCloud").string()), flagged);
    EXPECT_EQ(isExcludedFromBackup((documents / "NoCloud").string()), flagged);
}

TEST_F(TEVFileTest, ThePersistentLocationComesFromThePreference) {
    // The letter case differs on purpose: Library is accepted as library, and the preference name
    // works with both ios and iOS. Without a preference the root is the same as for compatibility.
    const struct {
        string preference;
        fs::path root;
    } cases[] = {
        {"", documents},
        {R"(<preference name="iosPersistentFileLocation" value="Library"/>)", library / "files"},
        {R"(<preference name="iOSPersistentFileLocation" value="compatibility"/>)", documents},
    };
    for (const auto& [preference, root] : cases) {
        start(preference);
        EXPECT_EQ(rootOf("persistent"), root.string()) << preference;
        EXPECT_TRUE(fs::is_directory(root)) << preference;
        // The chosen root changes, but persistent keeps index 1, which pages use to ask for it.
        EXPECT_EQ(fileSystemNames()[1], "persistent");
    }
}

TEST_F(TEVFileTest, AnUnknownPersistentLocationStopsStartUp) {
    try {
        start(R"(<preference name="iosPersistentFileLocation" value="cloud"/>)");
        FAIL() << "start-up went on";
    } catch (const TEVStartupStop& stop) {
        EXPECT_STREQ(stop.what(),
                     "File plugin configuration error: Please set iosPersistentFileLocation in "
                     "config.xml to one of \"library\" (for new applications) or "
                     "\"compatibility\" (for compatibility with previous versions)");
    }
    // A plugin that stopped during start-up must not stay reachable as the shared one.
    EXPECT_FALSE(TEVFile::filePlugin());
}

TEST_F(TEVFileTest, AnUnknownPersistentLocationFoundOnTheFirstCallStopsTheApp) {
    // Without the onload parameter the host starts without touching the plugin, so the bad
    // preference goes unnoticed until a command needs it.
    writeConfig(R"(<feature name="File"><param name="ios-package" value="TEVFile"/></feature>)"
                R"(<preference name="iosPersistentFileLocation" value="cloud"/>)");
    host_.reset();
    makeHost();
    int quits = 0;
    Platform::Application::shared().setQuitHandler([&] { ++quits; });
    // The first call makes the plugin, which stops; the app is on its way out by the second.
    for (int call = 0; call < 2; ++call)
        host().commandQueue()->execute(
            TEVInvokedUrlCommand(JsonValue::array(), "File1", "File", "getFreeDiskSpace"));
    // The handler refers to the local quits, so it has to be taken out before this function
    // returns.
    Platform::Application::shared().setQuitHandler(nullptr);
    // Two calls lead to one quit and one logged message, so the second call must not repeat the
    // failed start.
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(log.count("File plugin configuration error: Please set iosPersistentFileLocation in "
                        "config.xml to one of \"library\" (for new applications) or "
                        "\"compatibility\" (for compatibility with previous versions)"),
              1u);
    EXPECT_FALSE(TEVFile::filePlugin());
}

TEST_F(TEVFileTest, ExtraFileSystemsComeFromThePreferenceInItsOrder) {
    // Names are split at commas without trimming, so the space in "Documents, cache" makes the
    // second name unknown. In "root,bundle,root,nonsense,cache" the repeated root is added once,
    // at its first place, and nonsense is skipped while cache after it still counts. An empty
    // value is read as one empty name and reported like any unknown one.
    const struct {
        string value;
        std::vector<string> extras;
        std::vector<string> unrecognized;
    } cases[] = {
        {"Documents, cache", {"documents"}, {" cache"}},
        {"root,bundle,root,nonsense,cache", {"root", "bundle", "cache"}, {"nonsense"}},
        {"", {}, {""}},
        {"documents-nosync", {"documents-nosync"}, {}},
    };
    for (const auto& [value, extras, unrecognized] : cases) {
        // Emptied for each case, so that a count of one refers to this start alone.
        log.clear();
        start(R"(<preference name="iosExtraFilesystems" value=")" + value + R"("/>)");
        std::vector<string> expected = {"temporary", "persistent", "assets-library"};
        expected.insert(expected.end(), extras.begin(), extras.end());
        EXPECT_EQ(fileSystemNames(), expected) << value;
        for (const string& name : unrecognized)
            EXPECT_EQ(log.count("Unrecognized extra filesystem identifier: " + name), 1u)
                << value << ": " << name;
    }
    // The last case asks for documents-nosync, and its folder has to exist once the plugin has
    // started.
    EXPECT_TRUE(fs::is_directory(documents / "NoCloud"));
}

TEST_F(TEVFileTest, TheDelegatesURLTransformerAppliesToNativeURLs) {
    start();
    writeFile(documents / "a.txt", "x");
    const string plain = "file://" + documents.string() + "/a.txt";
    EXPECT_EQ(entry("/a.txt", "persistent", false)["nativeURL"], plain);
    // Set after start-up, so this also checks that the transformer is consulted when an entry is
    // made. It swaps the scheme and host and keeps the path, which makes the change easy to see in
    // nativeURL.
    host().commandDelegate()->setUrlTransformer([](const Platform::URL& url) {
        return *Platform::URL::parse("app://local" + url.encodedPath());
    });
    EXPECT_EQ(entry("/a.txt", "persistent", false)["nativeURL"],
              "app://local" + documents.string() + "/a.txt");
    EXPECT_EQ(run("resolveLocalFileSystemURI", {"tevfile://localhost/persistent/a.txt"})
                  .message["nativeURL"],
              "app://local" + documents.string() + "/a.txt");
}

// MARK: File systems and paths

TEST_F(TEVFileTest, RequestsFileSystemsByIndex) {
    start();
    const JsonValue persistentRoot = {{"isFile", false},
                                      {"isDirectory", true},
                                      {"name", "/"},
                                      {"fullPath", "/"},
                                      {"filesystemName", "persistent"},
                                      {"nativeURL", fileURL(documents)}};
    EXPECT_EQ(run("requestFileSystem", {1, 0}),
              ok({{"name", "persistent"}, {"root", persistentRoot}}));
    // The second argument is the space the page wants, and 1024 bytes fit. The next request passes
    // both numbers as strings, which are accepted too.
    EXPECT_EQ(run("requestFileSystem", {0, 1024}).message["name"], "temporary");
    EXPECT_EQ(run("requestFileSystem", {"9", "0"}).message["name"], "root");
    // With ten file systems the valid indexes are 0 to 9, so these two lie just outside either
    // end.
    for (const JsonValue& type : {JsonValue(10), JsonValue(-1)}) {
        log.clear();
        EXPECT_EQ(run("requestFileSystem", {type, 0}), error(NOT_FOUND_ERR)) << type;
        EXPECT_TRUE(log.contains("No filesystem of type requested"));
    }
    ASSERT_TRUE(TEVFile::checkFreeDiskSpace(documents.string()));
    // Asking for 1 TiB more than is free leaves room for other programs to delete files between
    // the measurement and the request.
    const auto tooMuch = *TEVFile::checkFreeDiskSpace(documents.string()) + (1ull << 40);
    EXPECT_EQ(run("requestFileSystem", {1, tooMuch}), ioError(QUOTA_EXCEEDED_ERR));
    // A negative size is refused with the same code as one that is too large.
    EXPECT_EQ(run("requestFileSystem", {1, -1}), ioError(QUOTA_EXCEEDED_ERR));
}

TEST_F(TEVFileTest, RequestsEveryFileSystemsRoot) {
    start();
    const Answer all = run("requestAllFileSystems");
    ASSERT_EQ(all.status, TEVCommandStatus_OK);
    // Has to stop the test on a mismatch, because the checks below index the list up to 9.
    ASSERT_EQ(all.message.size(), 10u);
    for (size_t index = 0; index < 10; ++index) {
        const string name = plugin->fileSystems()[index]->name();
        EXPECT_EQ(all.message[index], entry("/", name, true)) << name;
        EXPECT_EQ(all.message[index]["fullPath"], "/");
    }
    EXPECT_EQ(all.message[2]["nativeURL"], "assets-library://");
    EXPECT_EQ(all.message[9]["nativeURL"], fileURL(container));
}

TEST_F(TEVFileTest, AnswersTheAppsPaths) {
    start();
    const Answer paths = run("requestAllPaths");
    // Compares the whole dictionary, so an extra or missing path fails as well. The storage
    // directory is the parent of Library, not a file system root from the start-up list.
    EXPECT_EQ(paths, ok({
                         {"applicationDirectory", fileURL(package.root())},
                         {"applicationStorageDirectory", fileURL(library.parent_path())},
                         {"dataDirectory", fileURL(library / "NoCloud")},
                         {"syncedDataDirectory", fileURL(library / "Cloud")},
                         {"documentsDirectory", fileURL(documents)},
                         {"cacheDirectory", fileURL(caches)},
                         {"tempDirectory", fileURL(temporary)},
                     }));
    EXPECT_TRUE(fs::is_directory(library / "Cloud"));
    // Cloud and NoCloud differ in the backup flag: the synced folder must stay without it even
    // where the disk could store it.
    EXPECT_FALSE(isExcludedFromBackup((library / "Cloud").string()));
    EXPECT_EQ(isExcludedFromBackup((library / "NoCloud").string()), xattrsWork(library));
}

TEST_F(TEVFileTest, ResolvesURLs) {
    start();
    writeFile(documents / "My Dir/a.txt", "x");
    writeFile(temporary / "t.txt", "x");
    const struct {
        JsonValue url;
        Answer answer;
    } cases[] = {
        {"tevfile://localhost/persistent/My Dir/a.txt",
         ok(entry("/My Dir/a.txt", "persistent", false))},
        {"tevfile://localhost/persistent/My%20Dir/a.txt",
         ok(entry("/My Dir/a.txt", "persistent", false))},
        {"tevfile://localhost/persistent/My%20Dir", ok(entry("/My Dir", "persistent", true))},
        {"file://" + temporary.string() + "/t.txt", ok(entry("/t.txt", "temporary", false))},
        {"file://" + documents.string() + "/My%20Dir/a.txt",
         ok(entry("/My Dir/a.txt", "persistent", false))},
        {"tevfile://localhost/persistent/missing.txt", ioError(NOT_FOUND_ERR)},
        {"tevfile://localhost/nonesuch/a.txt", error(ENCODING_ERR)},
        {"tevfile://localhost/", error(ENCODING_ERR)},
        {"not a url at all", error(ENCODING_ERR)},
        {"tevfile://localhost/persistent/100%", error(ENCODING_ERR)},
        {42, error(ENCODING_ERR)},
        {nullptr, error(ENCODING_ERR)},
        {"assets-library://asset/asset.JPG?id=1&ext=JPG",
         ok(entry("/asset/asset.JPG?id=1&ext=JPG", "assets-library", false))},
    };
    for (const auto& [url, answer] : cases)
        EXPECT_EQ(run("resolveLocalFileSystemURI", {url}), answer) << url;
}

TEST_F(TEVFileTest, SmallAnswers) {
    start();
    writeFile(documents / "a.txt", "x");
    // These two commands take plain paths, not URLs, and answer the numbers 1 and 0. A folder also
    // passes testFileExists, whereas testDirectoryExists turns down a file.
    EXPECT_EQ(run("testFileExists", {(documents / "a.txt").string()}), ok(1));
    EXPECT_EQ(run("testFileExists", {(documents / "b.txt").string()}), ok(0));
    EXPECT_EQ(run("testFileExists", {documents.string()}), ok(1));
    EXPECT_EQ(run("testDirectoryExists", {documents.string()}), ok(1));
    EXPECT_EQ(run("testDirectoryExists", {(documents / "a.txt").string()}), ok(0));
    EXPECT_EQ(run("testDirectoryExists", {nullptr}), ok(0));

    const Answer space = run("getFreeDiskSpace");
    // The free space arrives as text. Checking that first keeps get() from throwing on another
    // type.
    ASSERT_TRUE(space.message.is_string()) << space;
    // Other programs write meanwhile: the answer is the free space give or take their writes.
    const double answered = std::stod(space.message.get<std::string>());
    const double measured = static_cast<double>(*TEVFile::checkFreeDiskSpace(documents.string()));
    // The tolerance of 256 MiB is 268435456 bytes either way.
    EXPECT_NEAR(answered, measured, 256.0 * 1024 * 1024);

    EXPECT_EQ(run("_getLocalFilesystemPath", {"tevfile://localhost/persistent/a.txt"}),
              ok((documents / "a.txt").string()));
    EXPECT_EQ(run("_getLocalFilesystemPath", {"tevfile://localhost/temporary/"}),
              ok(temporary.string()));
    // The last URL decodes to ../x, which would leave the persistent root, and it gets the same
    // answer as an unknown file system or a null.
    for (const JsonValue& unresolvable :
         {JsonValue("tevfile://localhost/nonesuch/a"), JsonValue(nullptr),
          JsonValue("tevfile://localhost/persistent/%2E%2E%2Fx")})
        EXPECT_EQ(run("_getLocalFilesystemPath", {unresolvable}),
                  error("Cannot resolve URL to a file"))
            << unresolvable;
}

// MARK: Entries

TEST_F(TEVFileTest, GetsAndCreatesEntries) {
    start();
    const string base = "tevfile://localhost/persistent/";
    // Without the create option this is a pure look-up, so a missing folder is an error. Only the
    // next call makes it, and the two after that find it whether the options are left out or null.
    EXPECT_EQ(run("getDirectory", {base, "dir"}), ioError(NOT_FOUND_ERR));
    EXPECT_EQ(run("getDirectory", {base, "dir", {{"create", true}}}).message["isDirectory"], true);
    EXPECT_EQ(run("getDirectory", {base, "dir"}), ok(entry("/dir", "persistent", true)));
    EXPECT_EQ(run("getDirectory", {base, "dir", nullptr}), ok(entry("/dir", "persistent", true)));
    EXPECT_EQ(run("getFile", {base + "dir", "a.txt", {{"create", true}}}),
              ok(entry("/dir/a.txt", "persistent", false)));
    // The name exists but belongs to a folder, which is reported as a mismatch and not as missing.
    EXPECT_EQ(run("getFile", {base, "dir"}), ioError(TYPE_MISMATCH_ERR));
    EXPECT_EQ(run("getFile", {base, "x:y", {{"create", true}}}), ioError(ENCODING_ERR));
    EXPECT_EQ(run("getFile", {base, nullptr, {{"create", true}}}), ioError(ENCODING_ERR));
    // Climbing stops at the root of the file system: from /dir the first step up reaches the root
    // and the other three stay there, leaving /escape.txt. copyTo refuses such a name outright.
    EXPECT_EQ(run("getFile", {base + "dir", "../../../../escape.txt", {{"create", true}}}),
              ok(entry("/escape.txt", "persistent", false)));
    EXPECT_TRUE(fs::is_regular_file(documents / "dir/a.txt"));
    EXPECT_TRUE(fs::is_regular_file(documents / "escape.txt"));

    EXPECT_EQ(run("getParent", {base + "dir/a.txt"}), ok(entry("/dir", "persistent", true)));
    const Answer listed = run("readEntries", {base + "dir"});
    EXPECT_EQ(listed, ok(JsonValue::array({entry("/dir/a.txt", "persistent", false)})));

    const Answer metadata = run("getFileMetadata", {base + "dir/a.txt"});
    EXPECT_EQ(metadata.message["size"], 0);
    EXPECT_EQ(metadata.message["type"], "text/plain");
    EXPECT_EQ(run("getFileMetadata", {base + "gone"}), error(NOT_FOUND_ERR));
    // Setting the backup flag needs extended attributes, so the expected status depends on what
    // the disk supports.
    EXPECT_EQ(run("setMetadata", {base + "dir/a.txt", {{"com.apple.MobileBackup", 1}}}).status,
              xattrsWork(documents) ? TEVCommandStatus_OK : TEVCommandStatus_ERROR);
}

TEST_F(TEVFileTest, RemovesEntriesButNoRoot) {
    start();
    writeFile(documents / "tree/a/b.txt", "x");
    writeFile(documents / "f.txt", "x");
    const string base = "tevfile://localhost/persistent";
    // Four spellings of the root: with a slash, without one, with two, and with a query. Missing
    // any of them would let a page delete the whole documents folder.
    for (const string action : {"remove", "removeRecursively"})
        for (const string& root : {base + "/", base, base + "//", base + "?q=1"})
            EXPECT_EQ(run(action, {root}), ioError(NO_MODIFICATION_ALLOWED_ERR)) << action << root;
    // remove refuses a folder that still has contents. The tree is therefore intact for
    // removeRecursively two lines below, and repeating that call finds nothing.
    EXPECT_EQ(run("remove", {base + "/tree"}), ioError(INVALID_MODIFICATION_ERR));
    EXPECT_EQ(run("remove", {base + "/f.txt"}), ok());
    EXPECT_EQ(run("removeRecursively", {base + "/tree"}), ok());
    EXPECT_EQ(run("removeRecursively", {base + "/tree"}), ioError(NOT_FOUND_ERR));
    EXPECT_FALSE(fs::exists(documents / "tree"));
    EXPECT_FALSE(fs::exists(documents / "f.txt"));
    EXPECT_TRUE(fs::is_directory(documents));
}

TEST_F(TEVFileTest, CopiesAndMoves) {
    start();
    writeFile(documents / "a.txt", "A");
    writeFile(temporary / "t.txt", "T");
    fs::create_directories(documents / "d");
    const string persistent = "tevfile://localhost/persistent";
    const string temp = "tevfile://localhost/temporary";

    // Left without a new name, the copy keeps the name of its source.
    EXPECT_EQ(run("copyTo", {persistent + "/a.txt", persistent + "/d"}),
              ok(entry("/d/a.txt", "persistent", false)));
    EXPECT_EQ(run("copyTo", {persistent + "/a.txt", persistent + "/d", "b.txt"}),
              ok(entry("/d/b.txt", "persistent", false)));
    // Relies on the copy just made: an existing target is not overwritten.
    EXPECT_EQ(run("copyTo", {persistent + "/a.txt", persistent + "/d", "b.txt"}),
              ioError(PATH_EXISTS_ERR));
    // An explicit null is not the same as leaving the name out; it counts as a name that cannot be
    // used.
    EXPECT_EQ(run("copyTo", {persistent + "/a.txt", persistent + "/d", nullptr}),
              ioError(ENCODING_ERR));
    EXPECT_EQ(run("copyTo", {persistent + "/a.txt", persistent + "/d", "c:d"}),
              ioError(ENCODING_ERR));
    EXPECT_EQ(run("copyTo", {persistent + "/a.txt", persistent + "/d", "../../x"}),
              ioError(ENCODING_ERR));
    // A missing source and a missing destination are both reported as not found.
    EXPECT_EQ(run("copyTo", {nullptr, persistent + "/d"}), ioError(NOT_FOUND_ERR));
    EXPECT_EQ(run("moveTo", {persistent + "/a.txt"}), ioError(NOT_FOUND_ERR));
    // Source and destination lie in different file systems here, and the original still has to
    // disappear.
    EXPECT_EQ(run("moveTo", {temp + "/t.txt", persistent + "/d", "moved.txt"}),
              ok(entry("/d/moved.txt", "persistent", false)));
    EXPECT_EQ(run("moveTo", {"file://" + documents.string() + "/d/b.txt", persistent + "/"}),
              ok(entry("/b.txt", "persistent", false)));

    EXPECT_EQ(contentsOf(documents / "d/a.txt"), "A");
    EXPECT_EQ(contentsOf(documents / "d/moved.txt"), "T");
    EXPECT_EQ(contentsOf(documents / "b.txt"), "A");
    EXPECT_FALSE(fs::exists(temporary / "t.txt"));
    EXPECT_FALSE(fs::exists(documents / "d/b.txt"));
    // This is where ../../x would have landed: one step up from d is documents, and the second is
    // its parent.
    EXPECT_FALSE(fs::exists(documents.parent_path() / "x"));

    // Nothing comes out of the photo library for a URL that names no item, and nothing goes in.
    EXPECT_EQ(run("copyTo", {"assets-library://asset/asset.JPG?id=1&ext=JPG", persistent + "/d"}),
              ioError(NOT_FOUND_ERR));
    EXPECT_EQ(run("copyTo", {persistent + "/a.txt", "tevfile://localhost/assets-library/"}),
              ioError(INVALID_MODIFICATION_ERR));
}

// MARK: The photo library

TEST_F(TEVFileTest, PagesReadTheUsersPicturesThroughTheirLibraryURLs) {
    // No user-dirs.dirs names the Pictures folder, so it is the private home's.
    const fs::path pictures = fs::path(g_get_home_dir()) / "Pictures";
    writeFile(pictures / "cat.png", "PNG BYTES");
    start();
    const auto items = Platform::MediaStore::userLibrary()->items();
    // Exactly one item must be there, since the rest of the test uses items[0].
    ASSERT_EQ(items.size(), 1u);
    const string photo = AssetLibraryURL::forItem(items[0]);
    const string fullPath = photo.substr(std::string_view("assets-library:/").size());
    const string viaTevfile = "tevfile://localhost/assets-library" + fullPath;

    EXPECT_EQ(run("resolveLocalFileSystemURI", {photo}),
              ok(entry(fullPath, "assets-library", false)));
    // Start 4 and end -1 mean from the fifth byte to the end, so PNG BYTES gives BYTES. The next
    // call reads 0 to 3, where the end is exclusive, and gets PNG.
    EXPECT_EQ(run("readAsDataURL", {viaTevfile, 4, -1}), ok("data:image/png;base64,QllURVM="));
    EXPECT_EQ(run("readAsText", {photo, "UTF-8", 0, 3}), ok("PNG"));
    const Answer metadata = run("getFileMetadata", {photo});
    EXPECT_EQ(metadata.status, TEVCommandStatus_OK);
    EXPECT_EQ(metadata.message["size"], 9);
    EXPECT_EQ(metadata.message["name"], "cat.png");
    EXPECT_EQ(run("copyTo", {photo, "tevfile://localhost/persistent/", "copy.png"}),
              ok(entry("/copy.png", "persistent", false)));
    EXPECT_EQ(contentsOf(documents / "copy.png"), "PNG BYTES");
    EXPECT_EQ(contentsOf(pictures / "cat.png"), "PNG BYTES");
    // The picture can be read and copied, but its place on the disk is not told to the page.
    EXPECT_EQ(run("_getLocalFilesystemPath", {photo}), error("Cannot resolve URL to a file"));

    const auto task = request(viaTevfile);
    ASSERT_TRUE(task->response);
    EXPECT_EQ(task->response->status, 200);
    EXPECT_EQ(task->responseHeader("Content-Type"), "image/png");
    EXPECT_TRUE(std::holds_alternative<Platform::FileBody>(task->response->body));
    EXPECT_EQ(task->bodyText(), "PNG BYTES");
    // Pictures is not among the folders the constructor empties, so the test clears it away
    // itself.
    fs::remove_all(pictures);
}

// MARK: Reading

TEST_F(TEVFileTest, ReadsTextAndBytes) {
    start();
    writeFile(documents / "t.txt", "h\xc3\xa9llo");
    // The length is given because the data holds a zero byte, at which a plain literal would be
    // cut short.
    writeFile(documents / "bin.dat", string("A\xe9\xff\0z", 5));
    const string text = "tevfile://localhost/persistent/t.txt";
    const string binary = "tevfile://localhost/persistent/bin.dat";

    EXPECT_EQ(run("readAsText", {text, "UTF-8", 0, -1}), ok("h\xc3\xa9llo"));
    // Offsets count bytes, not characters. The é takes bytes 1 and 2, so 3 to 5 is ll, and 0 to 2
    // below would end in the middle of it.
    EXPECT_EQ(run("readAsText", {text, "utf-8", 3, 5}), ok("ll"));
    EXPECT_EQ(run("readAsText", {text, "utf-8", 0, 2}), ioError(ENCODING_ERR)); // cut in half
    EXPECT_EQ(run("readAsText", {binary, "UTF-8", 0, -1}), ioError(ENCODING_ERR));
    // Just the requested range has to be valid UTF-8. The bytes that spoil the whole file come
    // before offset 3, and the zero byte survives in the answer.
    EXPECT_EQ(run("readAsText", {binary, "UTF-8", 3, -1}), ok(string("\0z", 2)));
    for (const JsonValue& encoding : {JsonValue("latin1"), JsonValue(nullptr), JsonValue(8)}) {
        log.clear();
        EXPECT_EQ(run("readAsText", {text, encoding, 0, -1}), ioError(ENCODING_ERR)) << encoding;
        EXPECT_TRUE(log.contains("Only UTF-8 encodings are currently supported by readAsText"));
    }

    EXPECT_EQ(run("readAsDataURL", {text, 0, -1}),
              ok("data:text/plain;base64," +
                 Platform::Base64::encode(Platform::Bytes({'h', 0xc3, 0xa9, 'l', 'l', 'o'}))));
    EXPECT_EQ(run("readAsDataURL", {binary, 4, -1}), ok("data:*/*;base64,eg=="));
    EXPECT_EQ(run("readAsArrayBuffer", {binary, 1, 3}),
              ok({{"TEVType", "ArrayBuffer"},
                  {"data", Platform::Base64::encode(Platform::Bytes{0xe9, 0xff})}}));
    // Each byte becomes the character with that number, so 0xe9 and 0xff take two bytes each in
    // UTF-8 and the five bytes of the file arrive as seven.
    EXPECT_EQ(run("readAsBinaryString", {binary, 0, -1}), ok(string("A\xc3\xa9\xc3\xbf\0z", 7)));

    for (const string action :
         {"readAsText", "readAsDataURL", "readAsArrayBuffer", "readAsBinaryString"}) {
        JsonValue arguments = {"tevfile://localhost/persistent/missing.txt"};
        // readAsText alone takes an encoding between the URL and the range.
        if (action == "readAsText")
            arguments.push_back("UTF-8");
        arguments.push_back(0);
        arguments.push_back(-1);
        EXPECT_EQ(run(action, arguments), ioError(NOT_FOUND_ERR)) << action;
    }
}

// MARK: Writing

TEST_F(TEVFileTest, WritesAtAPosition) {
    start();
    const string url = "tevfile://localhost/persistent/w.txt";
    writeFile(documents / "w.txt", "0123456789");
    // Writing also cuts off what lies beyond the new data, so the ten digits end up as the three
    // letters.
    EXPECT_EQ(run("write", {url, "abc", 0}), ok(3));
    EXPECT_EQ(contentsOf(documents / "w.txt"), "abc");
    // Position 5 is past the end of the three bytes, and the gap at 3 and 4 is filled with zeros.
    // The answer counts the byte written, not the filling.
    EXPECT_EQ(run("write", {url, "Z", 5}), ok(1));
    EXPECT_EQ(contentsOf(documents / "w.txt"), string("abc\0\0Z", 6));
    // AAEC is Base64 for the bytes 0, 1 and 2. They go in at position 1, so the a stays and
    // everything after them is dropped.
    EXPECT_EQ(run("write", {url, {{"TEVType", "ArrayBuffer"}, {"data", "AAEC"}}, 1}), ok(3));
    EXPECT_EQ(contentsOf(documents / "w.txt"), string("a\0\x01\x02", 4));
    // A missing file is created by write, and the answer counts bytes: the single é gives 2.
    EXPECT_EQ(run("write", {"tevfile://localhost/persistent/new.txt", "\xc3\xa9", 0}), ok(2));
    EXPECT_EQ(contentsOf(documents / "new.txt"), "\xc3\xa9");

    // Refused writes change nothing.
    writeFile(documents / "keep.txt", "keep");
    const string keep = "tevfile://localhost/persistent/keep.txt";
    for (const JsonValue& data : {JsonValue(42), JsonValue(nullptr), JsonValue::object()})
        EXPECT_EQ(run("write", {keep, data, 0}), error("Invalid parameter type")) << data;
    EXPECT_EQ(run("write", {keep, "x", -1}), ioError(INVALID_MODIFICATION_ERR));
    EXPECT_EQ(contentsOf(documents / "keep.txt"), "keep");

    EXPECT_EQ(run("truncate", {keep, 2}), ok(2));
    EXPECT_EQ(run("truncate", {keep, -2}), ioError(INVALID_MODIFICATION_ERR));
    EXPECT_EQ(contentsOf(documents / "keep.txt"), "ke");
    // Unlike write, truncate does not create a file that is missing.
    EXPECT_EQ(run("truncate", {"tevfile://localhost/persistent/missing", 3}),
              ioError(NOT_FOUND_ERR));
    EXPECT_FALSE(fs::exists(documents / "missing"));
}

// MARK: Order

TEST_F(TEVFileTest, CommandsSeeTheCommandsSentBeforeThemAndAnswerInOrder) {
    start();
    const string url = "tevfile://localhost/persistent/order.txt";
    // Each result depends on the steps before it: the first read sees the 10 bytes just written,
    // the second the 5 that truncate left, and the copy is taken before the original goes. Any
    // change of order would alter at least one answer.
    const std::vector<std::pair<string, JsonValue>> commands = {
        {"write", {url, "first text", 0}},
        {"readAsText", {url, "UTF-8", 0, -1}},
        {"truncate", {url, 5}},
        {"readAsText", {url, "UTF-8", 0, -1}},
        {"getFileMetadata", {url}},
        {"copyTo", {url, "tevfile://localhost/persistent/", "copy.txt"}},
        {"remove", {url}},
        {"readAsText", {url, "UTF-8", 0, -1}},
        {"readAsText", {"tevfile://localhost/persistent/copy.txt", "UTF-8", 0, -1}},
    };
    // Sent at once, as a page does, without waiting for any answer.
    std::vector<string> callbackIds;
    for (const auto& [action, arguments] : commands) {
        callbackIds.push_back("File" + std::to_string(++commandCount));
        host().commandQueue()->execute(
            TEVInvokedUrlCommand(arguments, callbackIds.back(), "File", action));
    }
    // Waiting for the last answer is enough, because the others have to arrive before it. If one
    // comes late, the checks below fail.
    ASSERT_TRUE(
        waitFor([&] { return !answersIn(engine().evaluatedScripts, callbackIds.back()).empty(); }));
    drainMainLoop();

    std::vector<Answer> answers;
    for (const string& callbackId : callbackIds) {
        const auto answered = answersIn(engine().evaluatedScripts, callbackId);
        // No answer and several answers are both turned into the value 999, which no expectation
        // matches.
        answers.push_back(answered.size() == 1 ? answered.front() : Answer{999, "not one answer"});
    }
    EXPECT_EQ(answers[0], ok(10));
    EXPECT_EQ(answers[1], ok("first text"));
    EXPECT_EQ(answers[2], ok(5));
    EXPECT_EQ(answers[3], ok("first"));
    EXPECT_EQ(answers[4].message["size"], 5);
    EXPECT_EQ(answers[5], ok(entry("/copy.txt", "persistent", false)));
    EXPECT_EQ(answers[6], ok());
    EXPECT_EQ(answers[7], ioError(NOT_FOUND_ERR));
    EXPECT_EQ(answers[8], ok("first"));

    // The answers reached the page in the order the commands were sent.
    std::string scripts;
    // Joined into one text so that positions can be compared whether the answers came in one
    // script or in several.
    for (const string& script : engine().evaluatedScripts)
        scripts += script;
    size_t previous = 0;
    for (const string& callbackId : callbackIds) {
        const size_t at = scripts.find("nativeCallback('" + callbackId + "',");
        ASSERT_NE(at, string::npos) << callbackId;
        EXPECT_GE(at, previous) << callbackId << " overtook an earlier answer";
        previous = at;
    }
}

TEST_F(TEVFileTest, CommandsRunOffTheMainThread) {
    start();
    for (int index = 0; index < 100; ++index)
        writeFile(documents / "many" / ("f" + std::to_string(index)), "");
    // Work already on the plugin's queue holds it until the main thread lets it go.
    auto released = std::make_shared<std::atomic<bool>>(false);
    // Both flags are shared with the queued work, which keeps its own references, so they outlive
    // this function if a failed assertion leaves it early.
    auto ranOnMainThread = std::make_shared<std::atomic<bool>>(false);
    // Fills the queue before the two commands are sent. It spins until the flag is set, so nothing
    // behind it can run in the meantime.
    plugin->commandQueue().submit([released, ranOnMainThread] {
        *ranOnMainThread = Platform::MainLoop::isMainThread();
        while (!*released)
            std::this_thread::yield();
    });
    host().commandQueue()->execute(TEVInvokedUrlCommand({"tevfile://localhost/persistent/many"},
                                                        "FileListing", "File", "readEntries"));
    // Even a command answered at once when nothing waits keeps its place behind the listing.
    host().commandQueue()->execute(
        TEVInvokedUrlCommand({1, 0}, "FileSystem", "File", "requestFileSystem"));
    // The main thread goes on turning while the listing waits its turn.
    drainMainLoop();
    // Work done on the main thread would have been answered by now, so an empty list shows that
    // both commands are still waiting.
    EXPECT_TRUE(answersIn(engine().evaluatedScripts, "FileListing").empty());
    EXPECT_TRUE(answersIn(engine().evaluatedScripts, "FileSystem").empty());
    *released = true;
    ASSERT_TRUE(
        waitFor([&] { return !answersIn(engine().evaluatedScripts, "FileSystem").empty(); }));
    // front() is usable because FileSystem was sent second: once its answer is here, the listing's
    // must be too.
    EXPECT_EQ(answersIn(engine().evaluatedScripts, "FileListing").front().message.size(), 100u);
    EXPECT_EQ(answersIn(engine().evaluatedScripts, "FileSystem").front().message["name"],
              "persistent");
    EXPECT_FALSE(*ranOnMainThread);
}

TEST_F(TEVFileTest, TheReadLimitComesFromThePreference) {
    start(R"(<preference name="FileReadLimit" value="4"/>)");
    writeFile(documents / "five.txt", "12345");
    const string url = "tevfile://localhost/persistent/five.txt";
    // The five bytes exceed the limit of 4. The limit applies to the range being read and not to
    // the size of the file, so bytes 1 to 5, exactly four, are still allowed below.
    EXPECT_EQ(run("readAsText", {url, "UTF-8", 0, -1}), ioError(NOT_READABLE_ERR));
    EXPECT_EQ(run("readAsArrayBuffer", {url, 0, -1}), ioError(NOT_READABLE_ERR));
    EXPECT_EQ(run("readAsText", {url, "UTF-8", 1, 5}), ok("2345"));
    for (const auto& fileSystem : plugin->fileSystems())
        EXPECT_EQ(fileSystem->readLimit(), 4u) << fileSystem->name();

    log.clear();
    // A value that is no number does not stop start-up: the default applies, and the log names it.
    // 536870912 bytes are 512 MiB.
    start(R"(<preference name="FileReadLimit" value="lots"/>)");
    EXPECT_EQ(plugin->fileSystemByName("persistent")->readLimit(), TEVFileSystem::defaultReadLimit);
    EXPECT_TRUE(log.contains("FileReadLimit \"lots\" is not a number of bytes; reads are limited "
                             "to 536870912 bytes"));
}

// MARK: Bad URLs

TEST_F(TEVFileTest, EveryCommandAnswersForURLsThatNameNothing) {
    start();
    writeFile(documents / "a.txt", "A");
    const string good = "tevfile://localhost/persistent/a.txt";
    const Answer notFound = ioError(NOT_FOUND_ERR);
    // One row for each command that takes a URL first. The last column is the answer to a URL that
    // leaves the root, which has its own form for setMetadata, with no code, and for
    // getFileMetadata, with a plain error status.
    const struct {
        string action;
        JsonValue rest; // the arguments after the URL
        Answer outsideRoot;
    } commands[] = {
        {"getFile", {"x", JsonValue::object()}, notFound},
        {"getDirectory", {"x", JsonValue::object()}, notFound},
        {"getParent", JsonValue::array(), notFound},
        {"setMetadata", {{{"com.apple.MobileBackup", 1}}}, error(nullptr)},
        {"remove", JsonValue::array(), notFound},
        {"removeRecursively", JsonValue::array(), notFound},
        {"getFileMetadata", JsonValue::array(), error(NOT_FOUND_ERR)},
        {"readEntries", JsonValue::array(), notFound},
        {"readAsText", {"UTF-8", 0, -1}, notFound},
        {"readAsDataURL", {0, -1}, notFound},
        {"readAsArrayBuffer", {0, -1}, notFound},
        {"readAsBinaryString", {0, -1}, notFound},
        {"write", {"x", 0}, notFound},
        {"truncate", {0}, notFound},
        {"copyTo", {good, "copy.txt"}, notFound},
        {"moveTo", {good, "moved.txt"}, notFound},
    };
    for (const auto& [action, rest, outsideRoot] : commands) {
        // Puts the URL in front of the row's other arguments, so readAsText gets the URL, UTF-8, 0
        // and -1.
        const auto withURL = [&](const JsonValue& url) {
            JsonValue arguments = {url};
            arguments.insert(arguments.end(), rest.begin(), rest.end());
            return arguments;
        };
        EXPECT_EQ(run(action, withURL("tevfile://localhost/nonesuch/a.txt")),
                  ioError(NOT_FOUND_ERR))
            << action;
        // An argument that is no string fails as badly encoded, before there is a file system to
        // look for.
        EXPECT_EQ(run(action, withURL(12)), ioError(ENCODING_ERR)) << action;
        // A URL that leaves the persistent root through encoded slashes.
        EXPECT_EQ(run(action, withURL("tevfile://localhost/persistent/%2E%2E%2F%2E%2E%2Fa.txt")),
                  outsideRoot)
            << action;
    }
    EXPECT_EQ(contentsOf(documents / "a.txt"), "A");
    // The encoded URL decodes to ../../a.txt, which from the documents folder would be this file.
    EXPECT_FALSE(fs::exists(documents.parent_path().parent_path() / "a.txt"));
}

TEST_F(TEVFileTest, SymbolicLinksOutOfARootAreRefused) {
    start();
    TemporaryFolder elsewhere;
    writeFile(elsewhere.path() / "secret.txt", "secret");
    // As text, the path through this link stays below the documents folder; only following the
    // link shows that it leads out.
    fs::create_directory_symlink(elsewhere.path(), documents / "out");
    const string url = "tevfile://localhost/persistent/out/secret.txt";
    EXPECT_EQ(run("readAsText", {url, "UTF-8", 0, -1}), ioError(NOT_FOUND_ERR));
    EXPECT_EQ(run("write", {url, "x", 0}), ioError(NOT_FOUND_ERR));
    EXPECT_EQ(run("resolveLocalFileSystemURI", {url}), ioError(NOT_FOUND_ERR));
    EXPECT_EQ(run("_getLocalFilesystemPath", {url}), error("Cannot resolve URL to a file"));
    // The refused write must not have reached the file behind the link.
    EXPECT_EQ(contentsOf(elsewhere.path() / "secret.txt"), "secret");
}

TEST_F(TEVFileTest, TheDefaultFileSystemsReachOnlyTheAppsOwnFiles) {
    start();
    // A folder of nobody's app, and a link inside the app's container that points at it.
    TemporaryFolder planted;
    writeFile(planted.path() / "keep/k.txt", "keep");
    fs::create_directory_symlink(planted.path(), container / "out");
    const string outside = planted.path().string();
    const string root = "tevfile://localhost/root";

    // The root file system begins at the app's container, so /etc/passwd under it means a file
    // inside the container that does not exist. The last URL climbs two levels from Documents,
    // which ends one level above the container.
    for (const string& url : {root + "/etc/passwd", string("file:///etc/passwd"), root + outside,
                              root + "/out/keep/k.txt", root + "/Documents/%2E%2E/%2E%2E/x"})
        EXPECT_EQ(run("readAsText", {url, "UTF-8", 0, -1}), ioError(NOT_FOUND_ERR)) << url;
    // No file system covers this path, and resolving reports that as an encoding error, while
    // reading the same URL above says not found.
    EXPECT_EQ(run("resolveLocalFileSystemURI", {"file:///etc/passwd"}), error(ENCODING_ERR));
    for (const string& url : {"file://" + outside + "/keep", root + outside + "/keep",
                              root + "/out/keep", root + "/out"}) {
        // The last URL is the link itself, so a page may not delete even that, let alone what lies
        // behind it.
        EXPECT_EQ(run("removeRecursively", {url}), ioError(NOT_FOUND_ERR)) << url;
        EXPECT_EQ(run("remove", {url}), ioError(NOT_FOUND_ERR)) << url;
        // Refused before the disk is touched, or failing there where nothing is to be found.
        EXPECT_EQ(run("write", {url + "/new.txt", "x", 0}).message, NOT_FOUND_ERR) << url;
    }
    // These paths exist, yet the answer is 0 as for missing ones, so a page cannot probe the disk
    // outside the app.
    for (const string& path : {string("/etc/passwd"), outside, outside + "/keep/k.txt"}) {
        EXPECT_EQ(run("testFileExists", {path}), ok(0)) << path;
        EXPECT_EQ(run("testDirectoryExists", {path}), ok(0)) << path;
    }
    EXPECT_EQ(run("testFileExists", {(container / "Documents").string()}), ok(1));
    for (const string& url : {root + "/etc/hostname", root + "/out/keep/k.txt"})
        EXPECT_EQ(request(url)->response->status, 404) << url;

    EXPECT_EQ(contentsOf(planted.path() / "keep/k.txt"), "keep");
    EXPECT_FALSE(fs::exists(planted.path() / "keep/new.txt"));
    EXPECT_TRUE(fs::is_symlink(container / "out"));
    // The constructor does not empty the container itself, so the link has to go here. fs::remove
    // deletes the link and leaves its target alone.
    fs::remove(container / "out");
}

TEST_F(TEVFileTest, NothingChangesTheAppPackage) {
    start();
    package.write("www/page.html", "page");
    // An empty folder is needed to show that removal is refused because of the package; a folder
    // with contents would be turned down by remove anyway.
    fs::create_directories(package.root() / "empty");
    writeFile(documents / "a.txt", "A");
    const string bundle = "tevfile://localhost/bundle";
    const string persistent = "tevfile://localhost/persistent";
    const Answer refused = ioError(NO_MODIFICATION_ALLOWED_ERR);
    // Moving a file out of the bundle is refused because it would delete the source, although
    // copying out is allowed further down. The moves into the bundle must fail without losing the
    // file they start from.
    const struct {
        string action;
        JsonValue arguments;
    } commands[] = {
        {"write", {bundle + "/www/page.html", "changed", 0}},
        {"write", {bundle + "/www/new.html", "new", 0}},
        {"truncate", {bundle + "/www/page.html", 0}},
        {"getFile", {bundle + "/www", "new.html", {{"create", true}}}},
        {"getDirectory", {bundle + "/www", "new", {{"create", true}}}},
        {"remove", {bundle + "/www/page.html"}},
        {"remove", {bundle + "/empty"}},
        {"removeRecursively", {bundle + "/www"}},
        {"copyTo", {persistent + "/a.txt", bundle + "/www"}},
        {"moveTo", {persistent + "/a.txt", bundle + "/www"}},
        {"moveTo", {bundle + "/www/page.html", persistent + "/"}},
        {"moveTo", {bundle + "/www/page.html", bundle + "/", "moved.html"}},
    };
    for (const auto& [action, arguments] : commands)
        EXPECT_EQ(run(action, arguments), refused) << action << " " << arguments;
    // This command refuses with a plain error and no code, so it does not fit the table.
    EXPECT_EQ(run("setMetadata", {bundle + "/www/page.html", {{"com.apple.MobileBackup", 1}}}),
              error(nullptr));

    EXPECT_EQ(contentsOf(package.root() / "www/page.html"), "page");
    EXPECT_TRUE(fs::is_directory(package.root() / "empty"));
    EXPECT_FALSE(fs::exists(package.root() / "www/new.html"));
    EXPECT_FALSE(fs::exists(package.root() / "www/a.txt"));
    // The refused move must have left its source in place.
    EXPECT_EQ(contentsOf(documents / "a.txt"), "A");
    // Reading and copying out stay allowed, and so does looking up what exists.
    EXPECT_EQ(run("readAsText", {bundle + "/www/page.html", "UTF-8", 0, -1}), ok("page"));
    EXPECT_EQ(run("copyTo", {bundle + "/www/page.html", persistent + "/"}).status,
              TEVCommandStatus_OK);
    EXPECT_EQ(contentsOf(documents / "page.html"), "page");
    // The create option changes nothing for a file that exists, so the call is a mere look-up and
    // is allowed.
    EXPECT_EQ(run("getFile", {bundle + "/www", "page.html", {{"create", true}}}).status,
              TEVCommandStatus_OK);
}

// MARK: Look-ups for other plugins

TEST_F(TEVFileTest, LookUpsFindTheNarrowestFileSystem) {
    start();
    writeFile(temporary / "t.txt", "x");
    writeFile(caches / "c.txt", "x");
    // A path can lie under several roots, and the deepest one wins: NoCloud/n.txt is inside
    // library and root as well, but belongs to library-nosync. Several of these files are not
    // created, since mapping a path does not need the file to exist.
    const struct {
        fs::path path;
        string fileSystem;
        string fullPath;
    } cases[] = {
        {temporary / "t.txt", "temporary", "/t.txt"},
        {documents / "d.txt", "persistent", "/d.txt"}, // ties go to the earlier file system
        {library / "NoCloud/n.txt", "library-nosync", "/n.txt"},
        {caches / "c.txt", "cache", "/c.txt"},
        {container / "other/o.txt", "root", "/other/o.txt"},
    };
    for (const auto& [path, fileSystem, fullPath] : cases) {
        const auto url = plugin->fileSystemURLforLocalPath(path.string());
        ASSERT_TRUE(url) << path;
        EXPECT_EQ(url->fileSystemName(), fileSystem) << path;
        EXPECT_EQ(url->fullPath(), fullPath) << path;
        EXPECT_EQ(plugin->getDirectoryEntry(path.string(), false),
                  entry(fullPath, fileSystem, false))
            << path;
    }

    EXPECT_FALSE(plugin->fileSystemURLforLocalPath("/etc/hostname")) << "outside the app";
    EXPECT_EQ(plugin->filesystemPathForURL(TEVFilesystemURL("tevfile://localhost/cache/c.txt")),
              (caches / "c.txt").string());
    EXPECT_FALSE(plugin->filesystemPathForURL(TEVFilesystemURL("tevfile://localhost/none/c.txt")));
    EXPECT_EQ(
        plugin->makeEntryForURL(*Platform::URL::parse("file://" + caches.string() + "/c.txt")),
        entry("/c.txt", "cache", false));
    EXPECT_EQ(plugin->makeEntryForURL(*Platform::URL::parse("tevfile://localhost/cache/c.txt")),
              entry("/c.txt", "cache", false));
    EXPECT_FALSE(plugin->makeEntryForURL(*Platform::URL::parse("tevfile://localhost/cache/gone")));
    EXPECT_FALSE(plugin->makeEntryForPath("/x", "nonesuch", false));
    EXPECT_EQ(plugin->fileSystemByName("cache"),
              plugin->filesystemForURL(TEVFilesystemURL("tevfile://localhost/cache/c.txt")));
    EXPECT_EQ(TEVFile::getMimeTypeFromPath("/a/b.png"), "image/png");

    // What the web view needs to answer a tevfile:// request.
    const TEVFilesystemURL request("tevfile://localhost/temporary/t.txt");
    std::optional<Platform::Bytes> bytes;
    std::optional<string> mimeType;
    // The callback fills the locals by reference and is done before the call returns, since the
    // values are checked right after it.
    TEVFile::filePlugin()->filesystemForURL(request)->readFileAtURL(
        request, 0, -1,
        [&](std::optional<Platform::Bytes> read, std::optional<string> mime, TEVFileError) {
            bytes = std::move(read);
            mimeType = std::move(mime);
        });
    EXPECT_EQ(bytes, Platform::Bytes{'x'});
    EXPECT_EQ(mimeType, "text/plain");
}

// MARK: tevfile:// requests of the web view

TEST_F(TEVFileTest, TevfileRequestsAnswerTheFileOr404) {
    start();
    writeFile(documents / "pics" / "dot.png", "PNGDATA");
    writeFile(documents / "notes.unknownext", "plain");
    // The file really exists next to the documents folder, so a 404 for the climbing URLs and for
    // the link shows a refusal and not just a missing file.
    writeFile(documents.parent_path() / "outside.txt", "secret");
    fs::create_symlink(documents.parent_path() / "outside.txt", documents / "link.txt");
    ASSERT_TRUE(Platform::urlSchemeHandler("tevfile")) << "registered at start-up";

    struct Case {
        string url;
        int status;
        string mimeType; // and the body, for 200
        string body;
    };
    const std::vector<Case> cases = {
        {"tevfile://localhost/persistent/pics/dot.png", 200, "image/png", "PNGDATA"},
        {"tevfile://localhost/persistent/pics/dot.png?v=2", 200, "image/png", "PNGDATA"},
        {"tevfile://localhost/persistent/notes.unknownext", 200, "*/*", "plain"},
        {"tevfile://localhost/persistent/missing.png", 404, "", ""},
        {"tevfile://localhost/persistent/pics", 404, "", ""},
        {"tevfile://localhost/persistent/..%2Foutside.txt", 404, "", ""},
        {"tevfile://localhost/persistent/%2E%2E/outside.txt", 404, "", ""},
        {"tevfile://localhost/persistent/link.txt", 404, "", ""},
        {"tevfile://localhost/nonesuch/a.txt", 404, "", ""},
        {"tevfile://localhost/assets-library/a.jpg", 404, "", ""},
        {"tevfile:///persistent/pics/dot.png", 404, "", ""},
    };
    for (const auto& testCase : cases) {
        const auto task = request(testCase.url);
        ASSERT_TRUE(task->response) << testCase.url;
        EXPECT_EQ(task->response->status, testCase.status) << testCase.url;
        // Checked before the 404 cases are skipped, because failed requests must carry this header
        // too.
        EXPECT_EQ(task->responseHeader("Cache-Control"), "no-cache") << testCase.url;
        if (testCase.status != 200)
            continue;
        EXPECT_TRUE(std::holds_alternative<Platform::FileBody>(task->response->body))
            << testCase.url << ": local files are streamed";
        EXPECT_EQ(task->responseHeader("Content-Type"), testCase.mimeType) << testCase.url;
        EXPECT_EQ(task->bodyText(), testCase.body) << testCase.url;
    }
}

TEST_F(TEVFileTest, OnlyTheAppsOwnPagesMayReadTevfileAnswers) {
    start();
    writeFile(documents / "a.txt", "a");
    Platform::registerURLScheme("app", [](std::shared_ptr<Platform::SchemeTask>) {});
    // An allowed origin is echoed back as it was sent. For a foreign site and for the opaque
    // origin null the header must be absent, which is what nullopt stands for.
    const std::vector<std::pair<string, std::optional<string>>> cases = {
        {"file://", "file://"},
        {"app://localhost", "app://localhost"},
        {"https://example.org", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& [origin, allowed] : cases) {
        auto task = FakeSchemeTask::make("tevfile://localhost/persistent/a.txt");
        // The task is built by hand because request() offers no way to set a header before the
        // handler runs.
        task->requestHeaders["origin"] = origin;
        task->requestingView = plugin->webView();
        Platform::urlSchemeHandler("tevfile")(task);
        EXPECT_EQ(task->responseHeader("Access-Control-Allow-Origin"), allowed) << origin;
    }
}

TEST_F(TEVFileTest, TevfileRequestsAreAnsweredByThePluginOfTheHostThatAsked) {
    start();
    writeFile(documents / "a.txt", "a");
    const Platform::View* view = plugin->webView();
    ASSERT_NE(view, nullptr);
    const string url = "tevfile://localhost/persistent/a.txt";
    EXPECT_EQ(request(url)->response->status, 200);

    // A second host starts its own file plugin; the first host's page still gets its own answers
    // and the second host's page its own.
    auto first = std::move(host_);
    // host_ is empty after the move, so the start() below has no host to destroy and the first one
    // lives on. Its plugin is saved here because start() overwrites the member.
    auto firstPlugin = plugin;
    start();
    // The folders are emptied by the constructor and not by start(), so both hosts serve the same
    // a.txt.
    ASSERT_NE(plugin, firstPlugin);
    // The view decides who answers: the first request comes from the old host's page, the second
    // from the new one's.
    EXPECT_EQ(request(url, view)->response->status, 200);
    EXPECT_EQ(request(url)->response->status, 200);

    // Once the first host is gone its page's requests reach nobody, not the newer plugin.
    firstPlugin.reset();
    // The plugin was held both here and by its host, so both references have to go before it is
    // destroyed.
    first.reset();
    EXPECT_EQ(request(url, view)->response->status, 404);
    // This task names no requesting view, and the running plugin must not answer in its place.
    auto unknown = FakeSchemeTask::make(url);
    Platform::urlSchemeHandler("tevfile")(unknown);
    EXPECT_EQ(unknown->response->status, 404) << "a request of no known web view";

    // Taken while the plugin still exists. Once it is reset, request() has no plugin to ask for a
    // view, so the last call has to pass one.
    const auto* secondView = plugin->webView();
    plugin.reset();
    host_.reset();
    EXPECT_EQ(request(url, secondView)->response->status, 404);
}

} // namespace
