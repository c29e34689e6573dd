/*
 * Runs a recursive folder watch against real temporary folders: each test changes files on disk
 * and turns the main loop until the watch reports. Reports stores every batch its handler is
 * given, so a test waits for a total count and then checks one batch by index. The counts run on
 * through a whole test, so each step waits for its own report before the next change; otherwise
 * two steps could merge into one batch and shift the later indexes.
 */
#include "Platform/FolderWatch.hpp"
#include "Platform/MainLoop.hpp"
#include "PrivateFolders.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using Platform::FolderWatch;
using Platform::MainLoop;
using Paths = std::vector<std::filesystem::path>;

// Other waits are multiples of this: settle() turns the loop for 500 ms, and the last test lets
// its watch live for 25 ms.
constexpr std::chrono::milliseconds kQuiet{100};

void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

// Collects the watch's reports.
struct Reports {
    std::vector<Paths> received;
    FolderWatch::Handler handler() {
        // The handler keeps a pointer to this object, so the Reports must outlive the watch; the
        // tests declare it first for that reason.
        return [this](const Paths& changed) { received.push_back(changed); };
    }
    bool waitFor(size_t count) {
        return MainLoop::runUntil([&] { return received.size() >= count; },
                                  std::chrono::seconds(10));
    }
    std::string transcript() const {
        std::string text;
        for (const auto& report : received) {
            for (const auto& path : report)
                text += path.string() + " ";
            text += "\n";
        }
        return text;
    }
    // Lets any report that would still come arrive.
    void settle() {
        // The condition never holds, so the loop turns for the full time.
        MainLoop::runUntil([] { return false; }, 5 * kQuiet);
    }
};

TEST(FolderWatchTest, ABurstOfChangesMakesOneReportWithEachPathOnce) {
    TemporaryFolder folder;
    write(folder.path() / "index.html", "1");
    std::filesystem::create_directory(folder.path() / "css");
    Reports reports;
    FolderWatch watch(folder.path(), kQuiet, reports.handler());
    // The root and css, both there before the watch starts.
    EXPECT_EQ(watch.watchedFolders(), 2u);

    write(folder.path() / "css/app.css", "a");
    write(folder.path() / "index.html", "2");
    write(folder.path() / "css/app.css", "b");
    // Saved the way editors save: written aside, renamed over the file.
    write(folder.path() / ".index.html.swp", "3");
    std::filesystem::rename(folder.path() / ".index.html.swp", folder.path() / "index.html");
    ASSERT_TRUE(reports.waitFor(1));
    reports.settle();
    ASSERT_EQ(reports.received.size(), 1u);
    // In any order: each folder's monitor reports on its own.
    auto changed = reports.received[0];
    std::ranges::sort(changed);
    // The .swp name must not appear, although it was written and renamed within the burst.
    EXPECT_EQ(changed, (Paths{"css/app.css", "index.html"}));

    // A later change is a report of its own.
    std::filesystem::remove(folder.path() / "css/app.css");
    ASSERT_TRUE(reports.waitFor(2));
    EXPECT_EQ(reports.received[1], (Paths{"css/app.css"}));
}

TEST(FolderWatchTest, FoldersMadeLaterAreWatchedAndRemovedOnesAreLetGo) {
    TemporaryFolder folder;
    Reports reports;
    // Appending an empty path leaves a trailing separator; reported paths must still come out
    // relative to the root.
    FolderWatch watch(folder.path() / "", kQuiet, reports.handler());
    // Made at once: the inner folders exist before the watch hears of the outer one.
    std::filesystem::create_directories(folder.path() / "lib/deep/er");
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_EQ(reports.received[0].front(), "lib");
    // The root, lib, lib/deep and lib/deep/er.
    EXPECT_EQ(watch.watchedFolders(), 4u);

    write(folder.path() / "lib/deep/er/module.js", "x");
    ASSERT_TRUE(reports.waitFor(2));
    EXPECT_EQ(reports.received[1], (Paths{"lib/deep/er/module.js"}));

    std::filesystem::rename(folder.path() / "lib/deep", folder.path() / "moved");
    ASSERT_TRUE(reports.waitFor(3));
    write(folder.path() / "moved/er/module.js", "y");
    ASSERT_TRUE(reports.waitFor(4)) << reports.transcript();
    EXPECT_EQ(reports.received[3], (Paths{"moved/er/module.js"}));

    std::filesystem::remove_all(folder.path() / "moved");
    std::filesystem::remove_all(folder.path() / "lib");
    ASSERT_TRUE(reports.waitFor(5));
    EXPECT_EQ(watch.watchedFolders(), 1u);
}

TEST(FolderWatchTest, NothingIsReportedOnceTheWatchIsGone) {
    TemporaryFolder folder;
    Reports reports;
    {
        FolderWatch watch(folder.path(), kQuiet, reports.handler());
        write(folder.path() / "index.html", "1");
        // A quarter of the quiet time, so the change is still waiting to be reported when the
        // watch is destroyed.
        MainLoop::runUntil([] { return false; }, kQuiet / 4);
    }
    reports.settle();
    EXPECT_TRUE(reports.received.empty());
}

} // namespace
