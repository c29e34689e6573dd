#include "LogCapture.hpp"
#include "Platform/AppPackage.hpp"
#include "Platform/SandboxFolders.hpp"
#include "PrivateFolders.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using Platform::SandboxFolders;

namespace {

const PrivateXdgEnvironment* const xdg = registerPrivateXdgEnvironment();

unsigned permissions(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

TEST(SandboxFoldersTest, FoldersAreMadeOnFirstUseUnderThePrivateXdgFolders) {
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
        EXPECT_FALSE(std::filesystem::exists(expected));
        EXPECT_EQ((folders.*member)(), expected);
        EXPECT_TRUE(std::filesystem::is_directory(expected));
        EXPECT_EQ(permissions(expected), 0700u);
    }
}

TEST(SandboxFoldersTest, TemporaryFolderIsPrivateAndNeverTheSharedOne) {
    const SandboxFolders folders("org.example.demo");
    const auto temporary = folders.temporary();
    EXPECT_EQ(temporary.parent_path(), xdg->folder("tmp"));
    EXPECT_TRUE(temporary.filename().string().starts_with("org.example.demo-")) << temporary;
    EXPECT_TRUE(std::filesystem::is_directory(temporary));
    EXPECT_EQ(permissions(temporary), 0700u);
    EXPECT_EQ(folders.temporary(), temporary);

    // Another instance never shares it.
    const SandboxFolders another("org.example.demo");
    const auto other = another.temporary();
    EXPECT_NE(other, temporary);
    EXPECT_TRUE(std::filesystem::is_directory(other));

    // Once removed, a fresh private folder takes its place.
    std::filesystem::remove_all(temporary);
    const auto replacement = folders.temporary();
    EXPECT_NE(replacement, xdg->folder("tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(replacement));
    EXPECT_EQ(permissions(replacement), 0700u);
}

TEST(SandboxFoldersTest, AnEmptyTemporaryFolderGoesWithItsOwner) {
    std::filesystem::path emptied;
    std::filesystem::path kept;
    {
        const SandboxFolders first("org.example.demo");
        const SandboxFolders second("org.example.demo");
        emptied = first.temporary();
        kept = second.temporary();
        std::ofstream(kept / "left.txt") << "x";
    }
    EXPECT_FALSE(std::filesystem::exists(emptied));
    EXPECT_TRUE(std::filesystem::exists(kept / "left.txt"));
}

TEST(SandboxFoldersTest, AppIdsBecomeFolderNamesThatCannotLeaveTheirFolder) {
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
    const SandboxFolders folders("../../evil", base.path() / "data", base.path() / "cache",
                                 base.path() / "tmp");
    EXPECT_EQ(folders.documents(), base.path() / "data/___.__evil/Documents");
    EXPECT_EQ(folders.caches(), base.path() / "cache/___.__evil/Caches");
    std::filesystem::create_directory(base.path() / "tmp");
    EXPECT_EQ(folders.temporary().parent_path(), base.path() / "tmp");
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
    Platform::AppPackage::setMain(nullptr);
}

} // namespace
