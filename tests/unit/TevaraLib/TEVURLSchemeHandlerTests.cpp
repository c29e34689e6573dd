/*
 * Sends fake scheme tasks through TEVURLSchemeHandler and checks the answer each one records. The
 * fixture writes a small web folder, makes a host whose app scheme is "app" and gives the handler
 * a pointer to that host. A request is first offered to the host's plugins; if none takes it, the
 * handler maps the URL to a file and answers with 200 or 404. The tests cover that mapping, the
 * limits on which files can be read, media and large files, and tasks that a plugin answers later
 * or is told to stop.
 */
#include "FakeSchemeTask.hpp"
#include "HostFixture.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/SandboxFolders.hpp"
#include "PrivateFolders.hpp"
#include "TEVURLSchemeHandler.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace {

// The app's own folders live here, not in the user's.
[[maybe_unused]] const PrivateXdgEnvironment* const xdg = registerPrivateXdgEnvironment();

using Platform::Bytes;
using Platform::FileBody;

// Takes every request below "/plugin/" and keeps it to answer later.
class SchemeTakingPlugin : public TEVPlugin {
public:
    SchemeTakingPlugin() : TEVPlugin(nullptr) {}

    // Returning true means the plugin now owes the answer and the handler must send none. Offers
    // are counted before the check, so refused requests count too.
    bool overrideSchemeTask(Platform::SchemeTask& task) override {
        ++offers;
        const auto url = task.requestURL();
        if (!url || !url->path().starts_with("/plugin/"))
            return false;
        // The task arrives as a plain reference, so a shared reference is taken from the task
        // itself. Without it the task could be gone before the plugin answers.
        taken.push_back(task.weak_from_this().lock());
        return true;
    }
    void stopSchemeTask(Platform::SchemeTask& task) override { stopped.push_back(&task); }

    int offers = 0;
    std::vector<std::shared_ptr<Platform::SchemeTask>> taken;
    // Kept only to compare identity; these pointers own nothing and are not followed.
    std::vector<const Platform::SchemeTask*> stopped;
};

class SchemeHandlerTest : public HostFixture {
protected:
    void SetUp() override {
        package.write("www/css/app.css", "body { color: red }");
        package.write("www/video/clip.mp4", "mp4 bytes");
        package.write("www/audio/LOUD.MP3", "mp3 bytes");
        package.write("www/data.zzq", "zzq");
        package.write("www/other.html", "other page");
        package.write("www/empty.js", "");
        package.write("www/plugin/taken.css", "never served");
        package.write("secret.txt", "outside www");
        // A folder whose name looks like a file with an extension. It is requested below to show
        // that a folder gives 404 and not the start page.
        std::filesystem::create_directories(package.root() / "www/pack.v1");
        makeHost();
        host().setAppScheme("app");
        // The handler gets a plain pointer, so the host has to exist first. As a member of the
        // derived fixture, the handler is also destroyed before the members of HostFixture.
        handler = std::make_unique<TEVURLSchemeHandler>(&host());
    }

    // Returns the task after the handler has returned, so an answer given directly is already
    // recorded in it. A task taken by a plugin comes back with neither response nor failure.
    std::shared_ptr<FakeSchemeTask> start(const std::string& url) {
        auto task = FakeSchemeTask::make(url);
        handler->startURLSchemeTask(*task);
        return task;
    }

    std::shared_ptr<SchemeTakingPlugin> addTaker(const std::string& className) {
        auto plugin = std::make_shared<SchemeTakingPlugin>();
        // Takers share one C++ type, so each gets its own class name to be told apart when two are
        // registered.
        plugin->setClassName(className);
        host().registerPluginWithPluginName(plugin, className);
        return plugin;
    }

    static constexpr const char* startPageText = "<html><body>start</body></html>";
    // Stands for a place on the device outside both the package and the app's own folders.
    TemporaryFolder deviceFolder;
    std::unique_ptr<TEVURLSchemeHandler> handler;
};

struct Case {
    std::string url;
    int status;
    std::string mimeType;
    std::string body;
};

// Every answer of the handler itself: the status, the content type and no-cache header, and
// what reaches the page.
void expectHTTPAnswer(const FakeSchemeTask& task, const Case& expected) {
    SCOPED_TRACE(expected.url);
    // ASSERT leaves only this function, not the calling test, so a table of cases carries on after
    // a failed one. It also guards the uses of the response below.
    ASSERT_TRUE(task.response.has_value());
    EXPECT_FALSE(task.failure.has_value());
    EXPECT_EQ(task.response->status, expected.status);
    EXPECT_EQ(task.response->mimeType, expected.mimeType);
    EXPECT_EQ(task.responseHeader("Content-Type"), expected.mimeType);
    EXPECT_EQ(task.responseHeader("Cache-Control"), "no-cache");
    // Together with the two checks above, this means that no other header is sent.
    EXPECT_EQ(task.response->headers.size(), 2u);
    EXPECT_EQ(task.bodyText(), expected.body);
    // A not-found answer must hold an empty block of bytes in memory, not a file body that happens
    // to read as empty.
    if (expected.status == 404) {
        const auto* bytes = std::get_if<Bytes>(&task.response->body);
        EXPECT_TRUE(bytes && bytes->empty());
    }
}

TEST_F(SchemeHandlerTest, MapsURLsToTheWebContentFolder) {
    // A path without an extension, such as /about or /deep/route/, gets the start page, so routes
    // handled inside the page work. A path with an extension is looked up as a file and is 404
    // when missing. The content type follows the extension even then: missing.png answers 404 with
    // image/png. Query and fragment play no part in the look-up, and %2F is decoded to a slash
    // before it.
    const std::vector<Case> cases = {
        {"app://localhost/", 200, "text/html", startPageText},
        {"app://localhost", 200, "text/html", startPageText},
        {"app://localhost/about", 200, "text/html", startPageText},
        {"app://localhost/deep/route/", 200, "text/html", startPageText},
        {"app://localhost/css/app.css", 200, "text/css", "body { color: red }"},
        {"app://localhost/css/app.css?v=2#top", 200, "text/css", "body { color: red }"},
        {"app://localhost/css%2Fapp.css", 200, "text/css", "body { color: red }"},
        {"app://localhost/other.html", 200, "text/html", "other page"},
        {"app://localhost/data.zzq", 200, "application/octet-stream", "zzq"},
        // An empty file is still a file: 200 with no data.
        {"app://localhost/empty.js", 200, "text/javascript", ""},
        {"app://localhost/missing.png", 404, "image/png", ""},
        {"app://localhost/pack.v1", 404, "application/octet-stream", ""},
        {"other://localhost/css/app.css", 404, "text/css", ""},
        {"https://localhost/index.html", 404, "text/html", ""},
    };
    for (const auto& testCase : cases)
        expectHTTPAnswer(*start(testCase.url), testCase);
}

TEST_F(SchemeHandlerTest, PathsThatClimbOutOfTheWebContentFolderAreNotFound) {
    // Escapes are decoded before the path is judged, so %2E%2E counts as "..". In
    // css%2F..%2F..%2Fsecret.txt the first ".." returns to www and the second leaves it. The
    // folder "a" does not exist, yet it still counts as one level, and the second ".." leaves www
    // there too.
    const std::vector<Case> cases = {
        {"app://localhost/../secret.txt", 404, "text/plain", ""},
        {"app://localhost/%2E%2E/secret.txt", 404, "text/plain", ""},
        {"app://localhost/css/%2e%2e/%2E%2E/secret.txt", 404, "text/plain", ""},
        {"app://localhost/..%2Fsecret.txt", 404, "text/plain", ""},
        {"app://localhost/css%2F..%2F..%2Fsecret.txt", 404, "text/plain", ""},
        {"app://localhost/a/%2E%2E/%2E%2E/secret.txt", 404, "text/plain", ""},
        // Dots that stay inside the folder are fine.
        {"app://localhost/css/%2E%2E/css/app.css", 200, "text/css", "body { color: red }"},
    };
    for (const auto& testCase : cases)
        expectHTTPAnswer(*start(testCase.url), testCase);
}

TEST_F(SchemeHandlerTest, StartPageFileComesFromTheHost) {
    // Only the path part of the start page names the file; the query and fragment are dropped.
    // Changing the start page takes effect on the next request, with the same handler.
    host().setStartPage("other.html?x=1#top");
    expectHTTPAnswer(*start("app://localhost/about"),
                     {"app://localhost/about", 200, "text/html", "other page"});

    // The start page may not climb out of www either. The type stays text/html because it follows
    // the requested path /about, which has no extension, and not the .txt file.
    host().setStartPage("../secret.txt");
    expectHTTPAnswer(*start("app://localhost/about"),
                     {"app://localhost/about", 404, "text/html", ""});
}

TEST_F(SchemeHandlerTest, AppFilePrefixReadsOnlyTheAppsOwnFiles) {
    auto& folders = Platform::SandboxFolders::current();
    const auto photo = folders.documents() / "x.jpg";
    std::ofstream(photo) << "jpeg bytes";
    std::ofstream(folders.caches() / "c.json") << "{}";
    std::ofstream(folders.temporary() / "t.txt") << "temp";
    // What a page must not reach: a key in the user's home, a file elsewhere, and a link inside
    // the app's folders that points at it.
    const auto home = std::filesystem::path(g_get_home_dir());
    std::filesystem::create_directories(home / ".ssh");
    std::ofstream(home / ".ssh/id_ed25519") << "private key";
    std::ofstream(deviceFolder.path() / "outside.txt") << "outside";
    // The link lies inside an allowed folder but its target does not, so a check of the path's
    // text alone would let it through.
    std::filesystem::create_symlink(deviceFolder.path() / "outside.txt",
                                    folders.documents() / "link.txt");

    const std::string device = "app://localhost/_app_file_";
    const std::vector<Case> cases = {
        {device + photo.string(), 200, "image/jpeg", "jpeg bytes"},
        {device + "/_app_file_" + photo.string(), 200, "image/jpeg", "jpeg bytes"},
        {device + (folders.caches() / "c.json").string(), 200, "application/json", "{}"},
        {device + (folders.temporary() / "t.txt").string(), 200, "text/plain", "temp"},
        {device + (package.root() / "secret.txt").string(), 200, "text/plain", "outside www"},
        {device + (folders.documents() / "missing.jpg").string(), 404, "image/jpeg", ""},
        {device + (home / ".ssh/id_ed25519").string(), 404, "text/html", ""},
        {device + (deviceFolder.path() / "outside.txt").string(), 404, "text/plain", ""},
        {device + (folders.documents() / "link.txt").string(), 404, "text/plain", ""},
        {device + (folders.documents() / "../../../../etc/hostname").string(), 404, "text/html",
         ""},
        {device + "/etc/hostname", 404, "text/html", ""},
        // Only regular files: a device would never end.
        {device + "/dev/zero", 404, "text/html", ""},
        // Relative to nothing in particular: not served.
        {"app://localhost/_app_file_secret.txt", 404, "text/plain", ""},
    };
    for (const auto& testCase : cases)
        expectHTTPAnswer(*start(testCase.url), testCase);
    // The link is removed because create_symlink throws if the name is already there, which would
    // break a repeat of this test in the same folders.
    std::filesystem::remove(folders.documents() / "link.txt");
}

// Media differs from the other answers: it carries Content-Length, has no Cache-Control, and its
// body is a file reference instead of bytes. That is why expectHTTPAnswer is not used for the
// successful cases.
TEST_F(SchemeHandlerTest, MediaIsAPlainResponseWithItsLength) {
    const struct {
        std::string url;
        std::filesystem::path file;
        std::string mimeType;
    } cases[] = {
        {"app://localhost/video/clip.mp4", "www/video/clip.mp4", "video/mp4"},
        {"app://localhost/audio/LOUD.MP3", "www/audio/LOUD.MP3", "audio/mpeg"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.url);
        const auto task = start(testCase.url);
        // The response is dereferenced from here on, so a missing one has to end the test.
        ASSERT_TRUE(task->response.has_value());
        const auto size = std::filesystem::file_size(package.root() / testCase.file);
        EXPECT_EQ(task->response->status, 200);
        EXPECT_EQ(task->response->mimeType, testCase.mimeType);
        EXPECT_EQ(task->responseHeader("Content-Type"), testCase.mimeType);
        EXPECT_EQ(task->responseHeader("Content-Length"), std::to_string(size));
        EXPECT_EQ(task->responseHeader("Cache-Control"), std::nullopt);
        const auto* file = std::get_if<FileBody>(&task->response->body);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->length, size);
        // Compares the files themselves and not the spelling of their paths, so a normalized path
        // or one through a link still passes.
        EXPECT_TRUE(std::filesystem::equivalent(file->path, package.root() / testCase.file));
    }
    // Missing media is an ordinary not-found answer.
    expectHTTPAnswer(*start("app://localhost/video/none.mp4"),
                     {"app://localhost/video/none.mp4", 404, "video/mp4", ""});
}

TEST_F(SchemeHandlerTest, LargeFilesAreStreamedFromDisk) {
    // 6 * 1024 * 1024 is 6291456 bytes. The same content is stored once as media and once as JSON,
    // because size alone must lead to a file body where the extension does not.
    const std::string large(6 * 1024 * 1024, 'x');
    package.write("www/video/large.mov", large);
    package.write("www/data/large.json", large);
    for (const auto* url : {"app://localhost/video/large.mov", "app://localhost/data/large.json"}) {
        SCOPED_TRACE(url);
        const auto task = start(url);
        ASSERT_TRUE(task->response.has_value());
        EXPECT_EQ(task->response->status, 200);
        const auto* file = std::get_if<FileBody>(&task->response->body);
        ASSERT_NE(file, nullptr) << "answered as bytes in memory";
        EXPECT_EQ(file->length, large.size());
    }
}

TEST_F(SchemeHandlerTest, UnparsableURLIsNotFound) {
    // The space in the host makes the URL unparsable, and the task must still get an answer. Both
    // an .html ending and an empty extension give text/html, so this case does not show which one
    // was used.
    expectHTTPAnswer(*start("app://bad host/index.html"),
                     {"app://bad host/index.html", 404, "text/html", ""});
}

TEST_F(SchemeHandlerTest, WithoutAnAppSchemeNothingIsServed) {
    // The same URL is served while the scheme is "app", so the 404 here comes from the missing
    // scheme alone.
    host().setAppScheme(std::nullopt);
    expectHTTPAnswer(*start("app://localhost/css/app.css"),
                     {"app://localhost/css/app.css", 404, "text/css", ""});
}

TEST_F(SchemeHandlerTest, WithoutAHostNothingIsServed) {
    TEVURLSchemeHandler orphan(nullptr);
    const auto task = FakeSchemeTask::make("app://localhost/css/app.css");
    orphan.startURLSchemeTask(*task);
    expectHTTPAnswer(*task, {"app://localhost/css/app.css", 404, "text/css", ""});
    // With neither host nor plugin there is nobody to tell, and stopping must simply return.
    orphan.stopURLSchemeTask(*task);
    EXPECT_EQ(orphan.schemePlugin(), nullptr);
}

TEST_F(SchemeHandlerTest, PluginThatTakesARequestAnswersItLater) {
    const auto taker = addTaker("SchemeTaker");
    // A weak reference, so that the test does not keep the task alive itself. Once the inner block
    // ends, the task lives on through the plugin's list.
    std::weak_ptr<FakeSchemeTask> watched;
    {
        const auto task = start("app://localhost/plugin/taken.css");
        watched = task;
        EXPECT_FALSE(task->response.has_value());
        EXPECT_FALSE(task->failure.has_value());
        EXPECT_EQ(handler->schemePlugin(), taker);
    }
    // The plugin's reference keeps the task alive after the handler returned.
    ASSERT_EQ(taker->taken.size(), 1u);
    // The answer is posted to run after the handler has returned. The lambda holds its own
    // reference to the plugin, and waitFor has to let the main loop run for it to happen.
    Platform::MainLoop::post([taker] {
        taker->taken[0]->respond({201, "text/plain", {{"X-From", "plugin"}}, Bytes{'o', 'k'}});
    });
    // The result of lock is used unchecked, which holds as long as the plugin keeps its reference
    // in taken.
    ASSERT_TRUE(waitFor([&watched] { return watched.lock()->response.has_value(); }));
    const auto task = watched.lock();
    EXPECT_EQ(task->response->status, 201);
    EXPECT_EQ(task->bodyText(), "ok");
    EXPECT_EQ(task->responseHeader("X-From"), "plugin");
}

TEST_F(SchemeHandlerTest, EveryPluginIsOfferedARequestNoneTakes) {
    const auto first = addTaker("FirstTaker");
    const auto second = addTaker("SecondTaker");
    // The empty URL is only the trace label for this check; the request is the one passed to
    // start.
    expectHTTPAnswer(*start("app://localhost/css/app.css"),
                     {"", 200, "text/css", "body { color: red }"});
    EXPECT_EQ(first->offers, 1);
    EXPECT_EQ(second->offers, 1);
    // The last plugin examined, in the order the host's plugin map yields them, keeps the slot.
    std::shared_ptr<TEVPlugin> last;
    // The order is read from the map and not written down here, because the host may hold more
    // plugins than these two.
    for (const auto& entry : host().pluginObjects())
        last = entry.second;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(handler->schemePlugin(), last);
}

TEST_F(SchemeHandlerTest, StopGoesToTheSchemePlugin) {
    const auto taker = addTaker("SchemeTaker");
    const auto task = start("app://localhost/plugin/taken.css");
    // The handler forwards the stop to the plugin it noted while starting, so the request has to
    // be started first.
    handler->stopURLSchemeTask(*task);
    ASSERT_EQ(taker->stopped.size(), 1u);
    EXPECT_EQ(taker->stopped[0], task.get());
    // Stopping sends nothing itself.
    EXPECT_FALSE(task->response.has_value());
    EXPECT_FALSE(task->failure.has_value());
}

TEST_F(SchemeHandlerTest, ATaskIsAnsweredOnce) {
    const auto task = start("app://localhost/css/app.css");
    task->fail("too late");
    task->respond({500, "text/plain", {}, Bytes{}});
    EXPECT_FALSE(task->failure.has_value());
    EXPECT_EQ(task->response->status, 200);
    // The late fail and the late respond are each dropped with one log line, which makes two. The
    // first answer, with status 200, stays.
    EXPECT_EQ(log.count("The app scheme request app://localhost/css/app.css was answered twice; "
                        "the second answer is dropped"),
              2u);
}

TEST(TEVURLSchemeHandlerMimeType, ComesFromThePlatformsMimeTypes) {
    // The empty extension gives text/html, which suits page routes without one. An unknown
    // extension such as zzq gives application/octet-stream, and letter case does not matter.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "text/html"},
        {"html", "text/html"},
        {"css", "text/css"},
        {"js", "text/javascript"},
        {"wasm", "application/wasm"},
        {"png", "image/png"},
        {"PNG", "image/png"},
        {"svg", "image/svg+xml"},
        {"mp4", "video/mp4"},
        {"json", "application/json"},
        {"zzq", "application/octet-stream"},
    };
    for (const auto& [extension, mimeType] : cases)
        EXPECT_EQ(TEVURLSchemeHandler::getMimeType(extension), mimeType) << extension;
}

TEST(TEVURLSchemeHandlerMedia, ExtensionsCompareWithoutLetterCase) {
    for (const auto extension : TEVURLSchemeHandler::mediaExtensions)
        EXPECT_TRUE(TEVURLSchemeHandler::isMediaExtension(extension)) << extension;
    for (const auto* extension : {"MP4", "Mov", "FLAC"})
        EXPECT_TRUE(TEVURLSchemeHandler::isMediaExtension(extension)) << extension;
    // The whole extension has to match: "mp4 " with a space and the shortened "mp" are refused.
    // webm is a video type but is not in the list, so it is not treated as media.
    for (const auto* extension : {"", "jpg", "html", "mp4 ", "mp", "webm"})
        EXPECT_FALSE(TEVURLSchemeHandler::isMediaExtension(extension)) << extension;
}

} // namespace
