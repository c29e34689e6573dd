/*
 * Checks where an app's documents, library, caches and temporary folders lie, when they come into
 * being and with which permissions. Some tests use the XDG folders of an environment registered
 * before main runs, others pass base folders of their own. Those that share the XDG folders use
 * different app ids, so what one test leaves behind cannot upset another that expects a folder not
 * to exist yet.
 */
#include "LogCapture.hpp"
#include "Platform/AppPackage.hpp"
#include "Platform/SandboxFolders.hpp"
#include "PrivateFolders.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using Platform::SandboxFolders;

namespace {

// Registered during static initialisation because GLib works out its user folders once and keeps
// the answer, so a later change of the XDG variables would go unnoticed.
const PrivateXdgEnvironment* const xdg = registerPrivateXdgEnvironment();

// Gives the nine permission bits alone, as the mask drops the file type and the setuid, setgid and
// sticky bits. A failed stat is reported as a test failure and yields 0, since status starts
// zeroed.
unsigned permissions(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

TEST(SandboxFoldersTest, FoldersAreMadeOnFirstUseUnderThePrivateXdgFolders) {
    // An ASSERT, so the test ends here, before it makes folders, if GLib's data folder is not the
    // private one.
    ASSERT_EQ(std::filesystem::path(g_get_user_data_dir()), xdg->folder("data"));
    const SandboxFolders folders("org.example.demo");
    const std::pair<std::filesystem::path (SandboxFolders::*)() const, std::filesystem::path>
        cases[] = {
            {&SandboxFolders::documents, xdg->folder("data") / "org.example.demo/Documents"},
            {&SandboxFolders::library, xdg->folder("data") / "org.example.demo/Library"},
            {&SandboxFolders::caches, xdg->folder("cache") / "org.example.demo/Caches"},
        };
    for (const auto& [member, expected] : cases) {
        SCOPED_TRACE(expected);
        // Checked after the object is built and before the member is called: asking for the folder
        // makes it, constructing SandboxFolders does not.
        EXPECT_FALSE(std::filesystem::exists(expected));
        EXPECT_EQ((folders.*member)(), expected);
        EXPECT_TRUE(std::filesystem::is_directory(expected));
        EXPECT_EQ(permissions(expected), 0700u);
    }
}

TEST(SandboxFoldersTest, TheTemporaryFolderIsTheAppsOwnOnEveryRunAndStartsEmpty) {
    const auto expected = xdg->folder("cache") / "org.example.temp/tmp";
    // What an earlier run left behind, in a folder someone made too open.
    std::filesystem::create_directories(expected / "left/deeper");
    std::ofstream(expected / "left.txt") << "x";
    // Set explicitly because the mode of a new folder depends on the umask. The 0700 expected
    // below then shows that an existing folder's permissions are tightened too.
    std::filesystem::permissions(expected, std::filesystem::perms(0755));

    const SandboxFolders run("org.example.temp");
    EXPECT_EQ(run.temporary(), expected);
    EXPECT_TRUE(std::filesystem::is_empty(expected)) << "cleaned when the run first asks";
    EXPECT_EQ(permissions(expected), 0700u);

    // Within the run it is the same folder and keeps what the run puts there.
    std::ofstream(expected / "mine.txt") << "y";
    EXPECT_EQ(run.temporary(), expected);
    EXPECT_TRUE(std::filesystem::exists(expected / "mine.txt"));
    // Takes the folder away behind the object's back, so the next call cannot rely on having
    // prepared it once.
    std::filesystem::remove_all(expected);
    EXPECT_EQ(run.temporary(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected)) << "made again when it has gone";
    EXPECT_EQ(permissions(expected), 0700u);
    EXPECT_NE(SandboxFolders("org.example.other").temporary(), expected);
}

TEST(SandboxFoldersTest, AppIdsBecomeFolderNamesThatCannotLeaveTheirFolder) {
    // In these cases a dot stays unless it comes first or follows another dot, and a slash or
    // non-ASCII byte becomes an underscore. So in "../../evil" the first two dots and the slash
    // give "___", the third dot stays, and the fourth with its slash gives "__", which makes
    // "___.__evil".
    const std::pair<std::string_view, std::string> cases[] = {
        {"org.example.demo", "org.example.demo"},
        {"../../evil", "___.__evil"},
        {"a/b", "a_b"},
        {"..", "__"},
        {".", "_"},
        {".hidden", "_hidden"},
        {"a..b", "a._b"},
        {"d\xC3\xA9mo", "d__mo"},
        {"", "org.ostrel.tevara.app"},
    };
    for (const auto& [appId, expected] : cases) {
        SCOPED_TRACE(appId);
        LogCapture log;
        EXPECT_EQ(SandboxFolders::folderNameForAppId(appId), expected);
        // An empty id gets the fallback name silently; the log line is expected where a non-empty
        // id had to be changed.
        if (!appId.empty() && appId != expected) {
            EXPECT_EQ(log.lines(), std::vector<std::string>{"App id \"" + std::string(appId) +
                                                            "\" is not a safe folder name; "
                                                            "using \"" +
                                                            expected + "\""});
        } else {
            EXPECT_TRUE(log.lines().empty());
        }
    }

    TemporaryFolder base;
    LogCapture log;
    const SandboxFolders folders("../../evil", base.path() / "data", base.path() / "cache");
    EXPECT_EQ(folders.container(), base.path() / "data/___.__evil");
    EXPECT_EQ(folders.documents(), base.path() / "data/___.__evil/Documents");
    EXPECT_EQ(folders.caches(), base.path() / "cache/___.__evil/Caches");
    EXPECT_EQ(folders.temporary(), base.path() / "cache/___.__evil/tmp");
}

TEST(SandboxFoldersTest, CurrentFoldersBelongToTheMainPackage) {
    TemporaryFolder package;
    std::ofstream(package.path() / "Info.plist")
        << "<plist><dict><key>CFBundleIdentifier</key><string>org.example.main</string>"
           "</dict></plist>";
    Platform::AppPackage::setMain(std::make_shared<const Platform::AppPackage>(package.path()));
    EXPECT_EQ(SandboxFolders::current().library(),
              xdg->folder("data") / "org.example.main/Library");
    EXPECT_EQ(&SandboxFolders::current(), &SandboxFolders::current());
    // The main package is state of the whole process, so it is cleared before the folder it was
    // read from goes out of scope.
    Platform::AppPackage::setMain(nullptr);
}

} // namespace
