/*
 * Hands fake scheme tasks to a QRAAssetHandler and checks the status, headers and body it answers
 * with. The fixture lays out a www folder, a snapshot folder, files outside both and links that
 * lead out of them. A test calls start with a URL and reads the answer from the task it gets back.
 * The folder being served is state of the handler, so the www cases must run before setAssetPath
 * switches to the snapshot.
 */
#include "FakeSchemeTask.hpp"
#include "HostFixture.hpp"
#include "Platform/SandboxFolders.hpp"
#include "PrivateFolders.hpp"
#include "QRAAssetHandler.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace {

// The app's own folders live here, not in the user's.
[[maybe_unused]] const PrivateXdgEnvironment* const xdg = registerPrivateXdgEnvironment();

namespace fs = std::filesystem;

class AssetHandlerTest : public HostFixture {
protected:
    void SetUp() override {
        package.write("www/index.html", "www index");
        package.write("www/css/app.css", "body { color: red }");
        package.write("www/video/clip.mp4", "0123456789abcdefghij");
        package.write("www/secret-neighbour.txt", "www file");
        package.write("secret.txt", "outside www");
        makeHost();
        www = package.root() / "www";
        // The snapshot lies in the app's library folder, not in a TemporaryFolder, which is why
        // TearDown has to remove it by hand.
        snapshot = Platform::SandboxFolders::current().library() /
                   "NoCloud/quarra_built_snapshots/v2";
        fs::create_directories(snapshot / "css");
        std::ofstream(snapshot / "index.html") << "snapshot index";
        std::ofstream(snapshot / "css/app.css") << "snapshot css";
        std::ofstream(outside.path() / "private.txt") << "private";
        fs::create_symlink(outside.path() / "private.txt", snapshot / "link.txt");
        fs::create_symlink(package.root() / "secret.txt", www / "up.txt");
        handler = std::make_unique<QRAAssetHandler>(www, "quarra");
    }
    void TearDown() override { fs::remove_all(snapshot); }

    // Callers read the response as soon as this returns, so the handler has to finish the task
    // within startURLSchemeTask. Without a range no header is set at all, which is not the same as
    // an empty one.
    std::shared_ptr<FakeSchemeTask> start(const std::string& url,
                                          std::optional<std::string> range = std::nullopt) {
        auto task = FakeSchemeTask::make(url);
        if (range)
            task->requestHeaders["range"] = *range;
        handler->startURLSchemeTask(*task);
        return task;
    }

    TemporaryFolder outside;
    fs::path www;
    fs::path snapshot;
    std::unique_ptr<QRAAssetHandler> handler;
};

// One URL with the whole answer expected for it; an empty body goes with each 404.
struct Case {
    std::string url;
    int status;
    std::string mimeType;
    std::string body;
};

void expectAnswer(const FakeSchemeTask& task, const Case& expected) {
    SCOPED_TRACE(expected.url);
    // A failed ASSERT leaves only this helper, so the caller's loop goes on with the next URL.
    ASSERT_TRUE(task.response.has_value());
    EXPECT_EQ(task.response->status, expected.status);
    EXPECT_EQ(task.response->mimeType, expected.mimeType);
    EXPECT_EQ(task.responseHeader("Content-Type"), expected.mimeType);
    EXPECT_EQ(task.responseHeader("Cache-Control"), "no-cache");
    // Exactly two headers: for these files no range or length header may be added to the two
    // checked above.
    EXPECT_EQ(task.response->headers.size(), 2u);
    EXPECT_EQ(task.bodyText(), expected.body);
}

TEST_F(AssetHandlerTest, ServesTheChosenFolderAndNothingOutsideIt) {
    // A path without an extension, such as /about or the folder /css, gets index.html, while a
    // missing file with an extension is a 404 that still carries the type of that extension. Dots
    // count after unescaping: css/%2E%2E/ stays inside www and is served, one step more leaves it
    // and is refused. The _app_file_ prefix takes an absolute path and reaches the package folder,
    // even outside www, but not other folders.
    const std::vector<Case> wwwCases = {
        {"quarra://localhost/", 200, "text/html", "www index"},
        {"quarra://localhost", 200, "text/html", "www index"},
        {"quarra://localhost/about", 200, "text/html", "www index"},
        {"QUARRA://localhost/css/app.css", 200, "text/css", "body { color: red }"},
        {"quarra://localhost/css%2Fapp.css", 200, "text/css", "body { color: red }"},
        {"quarra://localhost/missing.png", 404, "image/png", ""},
        {"quarra://localhost/data.zzq", 404, "application/octet-stream", ""},
        {"quarra://localhost/../secret.txt", 404, "text/plain", ""},
        {"quarra://localhost/%2E%2E/secret.txt", 404, "text/plain", ""},
        {"quarra://localhost/css/%2e%2e/%2E%2E/secret.txt", 404, "text/plain", ""},
        {"quarra://localhost/..%2Fsecret.txt", 404, "text/plain", ""},
        {"quarra://localhost/css/%2E%2E/secret-neighbour.txt", 200, "text/plain", "www file"},
        {"quarra://localhost/up.txt", 404, "text/plain", ""},
        {"quarra://localhost/css", 200, "text/html", "www index"},
        {"other://localhost/css/app.css", 404, "text/css", ""},
        {"quarra://localhost/_app_file_" + (package.root() / "secret.txt").string(), 200,
         "text/plain", "outside www"},
        {"quarra://localhost/_app_file_" + (outside.path() / "private.txt").string(), 404,
         "text/plain", ""},
    };
    for (const auto& testCase : wwwCases)
        expectAnswer(*start(testCase.url), testCase);

    handler->setAssetPath(snapshot);
    EXPECT_EQ(handler->basePath(), snapshot);
    // The same handler must now forget www: secret-neighbour.txt exists only there and is a 404.
    // The snapshot folder is itself named v2, so ../v2/css/app.css would name a real file if
    // simply joined to the folder, yet it has to be refused.
    const std::vector<Case> snapshotCases = {
        {"quarra://localhost/", 200, "text/html", "snapshot index"},
        {"quarra://localhost/css/app.css", 200, "text/css", "snapshot css"},
        {"quarra://localhost/link.txt", 404, "text/plain", ""},
        {"quarra://localhost/secret-neighbour.txt", 404, "text/plain", ""},
        {"quarra://localhost/../v2/css/app.css", 404, "text/css", ""},
    };
    for (const auto& testCase : snapshotCases)
        expectAnswer(*start(testCase.url), testCase);
}

TEST_F(AssetHandlerTest, MediaAnswerTheirLengthAndTheRangeAsked) {
    // The clip is 20 bytes long, so the last valid position is 19. A suffix range counts from the
    // end: -3 gives 17-19. An end past the file is cut back to 19, but a start of 20 is already
    // outside and gives 416. Several ranges at once, or text that is no range, are ignored and the
    // whole file comes with 200.
    const struct {
        std::optional<std::string> range;
        int status;
        std::optional<std::string> contentRange;
        std::string body;
    } cases[] = {
        {std::nullopt, 200, std::nullopt, "0123456789abcdefghij"},
        {"bytes=10-", 206, "bytes 10-19/20", "abcdefghij"},
        {"bytes=2-4", 206, "bytes 2-4/20", "234"},
        {"bytes=-3", 206, "bytes 17-19/20", "hij"},
        {"bytes=15-100", 206, "bytes 15-19/20", "fghij"},
        {"bytes=20-", 416, "bytes */20", ""},
        {"bytes=0-1,5-6", 200, std::nullopt, "0123456789abcdefghij"},
        {"bytes=junk", 200, std::nullopt, "0123456789abcdefghij"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.range.value_or("(no range)"));
        const auto task = start("quarra://localhost/video/clip.mp4", testCase.range);
        ASSERT_TRUE(task->response.has_value());
        EXPECT_EQ(task->response->status, testCase.status);
        EXPECT_EQ(task->responseHeader("Content-Type"), "video/mp4");
        EXPECT_EQ(task->responseHeader("Accept-Ranges"), "bytes");
        EXPECT_EQ(task->responseHeader("Content-Range"), testCase.contentRange);
        // The length is that of the body sent, not of the file: 3 for bytes=2-4 and 0 for the 416.
        EXPECT_EQ(task->responseHeader("Content-Length"), std::to_string(testCase.body.size()));
        EXPECT_EQ(task->bodyText(), testCase.body);
    }

    // Other files take ranges too; a missing file stays a plain not-found.
    const auto css = start("quarra://localhost/css/app.css", "bytes=0-3");
    EXPECT_EQ(css->response->status, 206);
    // Both ends are included, so 0-3 is four bytes, the first word of the style sheet.
    EXPECT_EQ(css->bodyText(), "body");
    const auto missing = start("quarra://localhost/video/none.mp4", "bytes=0-3");
    EXPECT_EQ(missing->response->status, 404);
    EXPECT_EQ(missing->responseHeader("Content-Range"), std::nullopt);
}

} // namespace
