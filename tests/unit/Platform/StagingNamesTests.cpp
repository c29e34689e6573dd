/*
 * Checks how leftovers of unfinished writes and copies are recognised by name and swept away. A
 * staging name is ".tevara-write-" or ".tevara-copy-" followed by eight lower-case hex digits; a
 * Claim provides such a name and shields it from sweeps while the claim lives. The sweep tests
 * plant files in temporary folders, sweep, and then compare both the returned count and what is
 * still on disk.
 */
#include "LogCapture.hpp"
#include "Platform/SandboxFolders.hpp"
#include "Platform/StagingNames.hpp"
#include "PrivateFolders.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

using Platform::StagingNames;
namespace fs = std::filesystem;

namespace {

// Makes missing parent folders too, so a test can plant a file at a deep path, or a folder by
// planting something inside it.
void plantFile(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "contents";
}

// Looks at the entry itself through symlink_status, so a link counts as present even if its target
// is gone; plain exists(path) would follow the link.
bool present(const fs::path& path) {
    return fs::exists(fs::symlink_status(path));
}

TEST(StagingNamesTest, OnlyTheExactStagingFormCounts) {
    // The near misses each break one part of the form: "0123abc" has seven digits and "0123abcde"
    // nine, "0123ABCD" is upper case, and "notes123" has the right length but letters that are not
    // hex. A missing leading dot or another word, as in ".tevara-save-", also rules a name out.
    const std::pair<std::string_view, bool> cases[] = {
        {".tevara-write-0123abcd", true},  {".tevara-copy-89abcdef", true},
        {"my.tevara-write-notes", false},  {".tevara-write-notes123", false},
        {".tevara-write-0123ABCD", false}, {".tevara-write-0123abc", false},
        {".tevara-write-0123abcde", false}, {"tevara-write-0123abcd", false},
        {".tevara-save-0123abcd", false},  {".tevara-copy-", false},
    };
    for (const auto& [name, staging] : cases)
        EXPECT_EQ(StagingNames::isStagingName(name), staging) << name;
    const StagingNames::Claim file(StagingNames::Claim::Kind::File);
    const StagingNames::Claim folder(StagingNames::Claim::Kind::Folder);
    EXPECT_TRUE(StagingNames::isStagingName(file.name())) << file.name();
    EXPECT_TRUE(StagingNames::isStagingName(folder.name())) << folder.name();
    EXPECT_NE(file.name(), folder.name());
}

TEST(StagingNamesTest, ASweepRemovesLeftoversAtAnyDepthAndNothingElse) {
    TemporaryFolder root;
    TemporaryFolder outside;
    const fs::path& app = root.path();
    // Used by index below: the first two are planted as files, the third becomes a folder because
    // an item is planted inside it.
    const std::vector<fs::path> leftovers = {
        app / ".tevara-write-0123abcd",
        app / "Documents/deep/er/.tevara-write-fedcba98",
        app / "Library/.tevara-copy-89abcdef", // a copy's staging folder, with its item inside
    };
    plantFile(leftovers[0]);
    plantFile(leftovers[1]);
    plantFile(leftovers[2] / "item/inner.txt");
    const std::vector<fs::path> userFiles = {
        app / "Documents/my.tevara-write-notes",
        app / "Documents/.tevara-write-0123ABCD",
        app / "Documents/.tevara-write-0123abcd.txt",
        app / "Documents/notes.txt",
    };
    for (const auto& file : userFiles)
        plantFile(file);
    // Links are never followed: not into a folder elsewhere, not to a file a staging-named link
    // points at (the link itself goes).
    plantFile(outside.path() / ".tevara-write-11111111");
    plantFile(outside.path() / "target.txt");
    fs::create_directory_symlink(outside.path(), app / "Documents/elsewhere");
    fs::create_symlink(outside.path() / "target.txt", app / ".tevara-write-22222222");

    // Three leftovers and the staging-named link make 4. The copy's folder counts once, however
    // much it holds.
    EXPECT_EQ(StagingNames::sweep(app), leftovers.size() + 1);
    for (const auto& path : leftovers)
        EXPECT_FALSE(present(path)) << path;
    EXPECT_FALSE(present(app / ".tevara-write-22222222"));
    for (const auto& path : userFiles)
        EXPECT_TRUE(present(path)) << path;
    EXPECT_TRUE(present(app / "Documents/elsewhere"));
    // Has a staging name, so it would be gone if the sweep had gone through the "elsewhere" link.
    EXPECT_TRUE(present(outside.path() / ".tevara-write-11111111"));
    EXPECT_TRUE(present(outside.path() / "target.txt"));
    EXPECT_EQ(StagingNames::sweep(app), 0u) << "nothing left to sweep";
    // A root that does not exist counts as having nothing to remove and is no error.
    EXPECT_EQ(StagingNames::sweep(app / "missing"), 0u);
}

TEST(StagingNamesTest, ANameInUseByThisProcessIsSparedUntilItsClaimGoes) {
    TemporaryFolder root;
    // Held by pointer so that the test can end the claim with reset() at a chosen moment, between
    // two sweeps of the same tree.
    auto file = std::make_unique<StagingNames::Claim>(StagingNames::Claim::Kind::File);
    auto folder = std::make_unique<StagingNames::Claim>(StagingNames::Claim::Kind::Folder);
    const fs::path filePath = root.path() / "Documents" / file->name();
    const fs::path folderPath = root.path() / folder->name();
    plantFile(filePath);
    plantFile(folderPath / "item");

    EXPECT_EQ(StagingNames::sweep(root.path()), 0u);
    EXPECT_TRUE(present(filePath));
    EXPECT_TRUE(present(folderPath / "item"));
    file.reset();
    folder.reset();
    // With both claims gone the same two names are leftovers, one file and one folder, hence 2.
    EXPECT_EQ(StagingNames::sweep(root.path()), 2u);
    EXPECT_FALSE(present(filePath));
    EXPECT_FALSE(present(folderPath));
}

TEST(StagingNamesTest, TheAppsFoldersAreSweptContainerCachesAndTemporary) {
    TemporaryFolder data;
    TemporaryFolder cache;
    // Data and cache get separate bases, so sweeping one tree alone would miss a planted file.
    const Platform::SandboxFolders folders("org.example.sweep", data.path(), cache.path());
    const fs::path planted[] = {
        data.path() / "org.example.sweep/Documents/.tevara-write-00000001",
        data.path() / "org.example.sweep/Library/NoCloud/.tevara-write-00000002",
        cache.path() / "org.example.sweep/Caches/.tevara-write-00000003",
    };
    for (const auto& file : planted)
        plantFile(file);
    // Beside the app's folders, not in them.
    const fs::path neighbour = data.path() / "org.example.other/Documents/.tevara-write-00000004";
    plantFile(neighbour);

    // Set up before the sweep, whose summary line it has to catch.
    LogCapture log;
    EXPECT_EQ(StagingNames::sweep(folders), 3u);
    for (const auto& file : planted)
        EXPECT_FALSE(present(file)) << file;
    EXPECT_TRUE(present(neighbour));
    EXPECT_TRUE(log.contains("Removed 3 unfinished writes left by an earlier run"));
}

} // namespace
