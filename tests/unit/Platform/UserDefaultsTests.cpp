/*
 * Exercises a JSON key-value store mostly through what it leaves on disk: tests change values,
 * bring the write about, then read the file directly or through another instance opened on the
 * same folder. Changes reach the file behind the caller, so a test that checks new contents first
 * calls synchronize(), runs the held writes or lets the instance be destroyed. A temporary folder
 * stands in for the config root, except in the last test, which uses the default XDG location and
 * the shared standard() instance.
 */
#include "LogCapture.hpp"
#include "Platform/AppPackage.hpp"
#include "Platform/Application.hpp"
#include "Platform/UserDefaults.hpp"
#include "PrivateFolders.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using Platform::JsonValue;
using Platform::UserDefaults;

namespace {

// Initialised with the other namespace-scope objects, before any test body runs; the last test
// takes its expected paths from it.
const PrivateXdgEnvironment* const xdg = registerPrivateXdgEnvironment();

constexpr std::string_view appId = "org.example.demo";

// A file that cannot be opened reads as an empty string, not as an error, so a missing file shows
// up as a failed comparison or parse in the caller.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

// An ofstream does not create folders, hence the first step. The stream is a temporary, closed at
// the end of its statement, so the contents are on disk before the caller opens the store.
void writeFile(const std::filesystem::path& file, std::string_view contents) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
}

// The struct keyword is needed because stat also names a function. A failed call is recorded as a
// test failure and yields a zeroed status, so the test goes on.
struct stat fileStatus(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status;
}

std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to make exact comparison
    // possible.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UserDefaultsTest, ValuesPersistAcrossInstances) {
    TemporaryFolder config;
    const JsonValue values = {
        {"TEVUUID", "8F0C-42"},
        {"APPBadgeConfigKey", {{"indicator", "badge"}, {"autoClear", false}}},
        {"count", -3},
        {"ratio", 0.25},
        {"bytes", Platform::bytesValue({0x00, 0x7f, 0xff})},
        {"list", {1, "two", {{"bytes", 3}}}},
    };
    {
        // The inner scope ends this instance, and so completes its writes, before the second one
        // reads the file.
        UserDefaults defaults(std::string(appId), config.path());
        for (const auto& [key, value] : values.items())
            defaults.setObject(key, value);
        defaults.setObject("removed", 1);
        defaults.removeObject("removed");
        defaults.setObject("nulled", 2);
        // Storing null has the same result as removing the key: the reopened store finds nothing
        // under it.
        defaults.setObject("nulled", nullptr);
        EXPECT_EQ(defaults.objectForKey("count"), JsonValue(-3));
        EXPECT_EQ(defaults.filePath(), config.path() / appId / "UserDefaults.json");
    }
    const UserDefaults reopened(std::string(appId), config.path());
    for (const auto& [key, value] : values.items()) {
        SCOPED_TRACE(key);
        EXPECT_EQ(reopened.objectForKey(key), value);
    }
    EXPECT_FALSE(reopened.objectForKey("removed"));
    EXPECT_FALSE(reopened.objectForKey("nulled"));
    // The mask drops the file type bits and leaves the permissions: owner read and write for the
    // file, owner only for its folder.
    EXPECT_EQ(fileStatus(reopened.filePath()).st_mode & 0777, 0600u);
    EXPECT_EQ(fileStatus(reopened.filePath().parent_path()).st_mode & 0777, 0700u);
}

// Runs the writes the defaults schedule when the test says so.
struct HeldWrites {
    UserDefaults::WriteScheduler scheduler() {
        // The task list is reached through this, so the HeldWrites object must outlive every store
        // using the scheduler. The tests declare it before the store for that reason.
        return [this](Platform::Task write) { writes.push_back(std::move(write)); };
    }
    void runAll() {
        // The list is swapped for an empty one before the tasks run, so a task that schedules
        // another write appends to the new list and not to the one being iterated.
        for (auto& write : std::exchange(writes, {}))
            write();
    }
    std::vector<Platform::Task> writes;
};

TEST(UserDefaultsTest, ChangesAreWrittenBehindTheCallerOnceForABurst) {
    TemporaryFolder config;
    HeldWrites held;
    UserDefaults defaults(std::string(appId), config.path(), held.scheduler());
    defaults.setObject("first", 1);
    defaults.setObject("second", 2);
    defaults.removeObject("first");
    defaults.removeObject("absent");
    // Read at once from memory; nothing written by the caller; one write for the burst.
    EXPECT_EQ(defaults.objectForKey("second"), JsonValue(2));
    EXPECT_FALSE(std::filesystem::exists(defaults.filePath()));
    // Two sets and two removals leave a single held task, which later writes the state as it is
    // when the task runs.
    ASSERT_EQ(held.writes.size(), 1u);

    held.runAll();
    EXPECT_EQ(JsonValue::parse(readFile(defaults.filePath())), JsonValue({{"second", 2}}));
    // With nothing new, neither a write nor a new file.
    const auto written = fileStatus(defaults.filePath());
    defaults.synchronize();
    // A write puts a new file in place, so an unchanged inode number shows that synchronize() did
    // not write.
    EXPECT_EQ(fileStatus(defaults.filePath()).st_ino, written.st_ino);
    EXPECT_TRUE(held.writes.empty());

    // A change after the write is written again.
    defaults.setObject("third", 3);
    ASSERT_EQ(held.writes.size(), 1u);
    held.runAll();
    EXPECT_EQ(JsonValue::parse(readFile(defaults.filePath())),
              JsonValue({{"second", 2}, {"third", 3}}));
}

TEST(UserDefaultsTest, WhatIsUnwrittenIsWrittenWhenTheDefaultsGoOrAreSynchronized) {
    TemporaryFolder config;
    HeldWrites held;
    {
        // The held task is not run inside this scope, so only the destructor can bring the value
        // to disk.
        UserDefaults defaults(std::string(appId), config.path(), held.scheduler());
        defaults.setObject("kept", "at the end");
        EXPECT_FALSE(std::filesystem::exists(defaults.filePath()));
    }
    EXPECT_EQ(UserDefaults(std::string(appId), config.path()).objectForKey("kept"),
              JsonValue("at the end"));
    // A write scheduled before the defaults went finds nothing left to do.
    held.runAll();

    UserDefaults defaults(std::string(appId), config.path(), held.scheduler());
    defaults.setObject("synchronized", true);
    // This writes at once, although the task held for the change has not run. The value loaded
    // from the earlier file is written along with the new one.
    defaults.synchronize();
    EXPECT_EQ(JsonValue::parse(readFile(defaults.filePath())),
              JsonValue({{"kept", "at the end"}, {"synchronized", true}}));
}

TEST(UserDefaultsTest, EveryChangeReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    TemporaryFolder config;
    UserDefaults defaults(std::string(appId), config.path());
    defaults.setObject("first", 1);
    defaults.synchronize();
    const auto before = fileStatus(defaults.filePath());
    defaults.setObject("second", 2);
    defaults.synchronize();
    // A new file renamed over the old one, not the old one rewritten in place.
    EXPECT_NE(fileStatus(defaults.filePath()).st_ino, before.st_ino);
    EXPECT_EQ(JsonValue::parse(readFile(defaults.filePath())),
              JsonValue({{"first", 1}, {"second", 2}}));
    EXPECT_EQ(folderEntries(defaults.filePath().parent_path()),
              std::vector<std::string>{"UserDefaults.json"});
}

TEST(UserDefaultsTest, TemporaryFilesOfAWriteCutShortGoWhenTheStoreIsRead) {
    TemporaryFolder config;
    const auto folder = config.path() / appId;
    writeFile(folder / "UserDefaults.json", R"({"kept": true})");
    // What a write killed between its temporary file and the rename leaves, beside names that
    // only look alike.
    writeFile(folder / "UserDefaults.json.Ab12Z9", R"({"half": )");
    // A leftover is the store's file name, a dot and exactly six letters or digits. These names
    // miss that by length (corrupt has seven), by a hyphen, by another base name or by a prefix.
    const std::vector<std::string> lookAlikes = {
        "UserDefaults.json.corrupt", "UserDefaults.json.Ab12Z",  "UserDefaults.json.Ab12Z9x",
        "UserDefaults.json.Ab-2Z9",  "Other.json.Ab12Z9",        "my.UserDefaults.json.Ab12Z9"};
    for (const auto& name : lookAlikes)
        writeFile(folder / name, "user data");
    // The suffix fits the pattern, but this is a folder, and it has to survive.
    std::filesystem::create_directory(folder / "UserDefaults.json.Fold3r");

    const UserDefaults defaults(std::string(appId), config.path());
    EXPECT_EQ(defaults.objectForKey("kept"), JsonValue(true));
    std::vector<std::string> expected = lookAlikes;
    expected.push_back("UserDefaults.json");
    expected.push_back("UserDefaults.json.Fold3r");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderEntries(folder), expected);
}

TEST(UserDefaultsTest, CorruptFileIsKeptAsideBeforeTheFirstWrite) {
    // In turn: an object cut short, valid JSON that is not an object, and bytes that are not JSON
    // text.
    const std::string_view corruptContents[] = {"{\"TEVUUID\": \"abc\"", "[1, 2]", "\xff\xfe{}"};
    for (const auto contents : corruptContents) {
        SCOPED_TRACE(contents);
        TemporaryFolder config;
        const auto file = config.path() / appId / "UserDefaults.json";
        writeFile(file, contents);
        // Capturing has to begin before the store is constructed, or the message about the bad
        // file would be missed.
        LogCapture log;
        UserDefaults defaults(std::string(appId), config.path());
        EXPECT_EQ(log.lines(), std::vector<std::string>{"The user defaults " + file.string() +
                                                        " are not a JSON object; starting "
                                                        "empty"});
        // The first sample does contain this key, but nothing is salvaged from a file that fails
        // to parse.
        EXPECT_FALSE(defaults.objectForKey("TEVUUID"));
        // Reading alone changes nothing on disk.
        EXPECT_EQ(readFile(file), contents);
        EXPECT_FALSE(std::filesystem::exists(file.string() + ".corrupt"));

        defaults.setObject("TEVUUID", "new");
        defaults.synchronize();
        EXPECT_EQ(readFile(file.string() + ".corrupt"), contents);
        EXPECT_TRUE(
            log.contains("Kept the unreadable user defaults as " + file.string() + ".corrupt"));
        EXPECT_EQ(UserDefaults(std::string(appId), config.path()).objectForKey("TEVUUID"),
                  JsonValue("new"));

        // A second corrupt file does not replace the first one kept.
        writeFile(file, "garbage");
        // The temporary store is destroyed at the end of this statement, which writes the change
        // and first moves the garbage aside.
        UserDefaults(std::string(appId), config.path()).setObject("TEVUUID", "newer");
        EXPECT_EQ(readFile(file.string() + ".corrupt"), contents);
        // The .corrupt name is already taken, so the next file kept gets a numbered suffix.
        EXPECT_EQ(readFile(file.string() + ".corrupt.1"), "garbage");
    }
}

// Four threads set ten keys each, 0-0 to 3-9, with no key shared. An update lost between threads
// therefore shows up as one of the 40 keys missing.
TEST(UserDefaultsTest, ConcurrentChangesAreAllKept) {
    TemporaryFolder config;
    {
        UserDefaults defaults(std::string(appId), config.path());
        std::vector<std::thread> writers;
        for (int writer = 0; writer < 4; ++writer) {
            // The thread number is captured by value because the loop changes it; the store is
            // captured by reference and outlives the threads, which are joined before the scope
            // ends.
            writers.emplace_back([&defaults, writer] {
                for (int i = 0; i < 10; ++i)
                    defaults.setObject(std::to_string(writer) + "-" + std::to_string(i), i);
            });
        }
        for (auto& thread : writers)
            thread.join();
    }
    const UserDefaults reopened(std::string(appId), config.path());
    for (int writer = 0; writer < 4; ++writer) {
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(reopened.objectForKey(std::to_string(writer) + "-" + std::to_string(i)),
                      JsonValue(i));
    }
}

TEST(UserDefaultsTest, LiveInTheXdgConfigFolderOfASafeAppId) {
    LogCapture log;
    EXPECT_EQ(UserDefaults(std::string(appId)).filePath(),
              xdg->folder("config") / appId / "UserDefaults.json");
    // Both dots and the slash become underscores, so the id stays a single folder name and cannot
    // climb out of the config folder.
    EXPECT_EQ(UserDefaults("../evil").filePath(),
              xdg->folder("config") / "___evil" / "UserDefaults.json");

    TemporaryFolder package;
    std::ofstream(package.path() / "Info.plist")
        << "<plist><dict><key>CFBundleIdentifier</key><string>org.example.main</string>"
           "</dict></plist>";
    // The main package has to be set before standard() is used, since its bundle identifier names
    // the folder the standard defaults live in.
    Platform::AppPackage::setMain(std::make_shared<const Platform::AppPackage>(package.path()));
    UserDefaults::standard().setObject("TEVUUID", "standard");
    // The application's end writes what the standard defaults hold.
    Platform::Application::shared().willTerminate();
    EXPECT_EQ(UserDefaults::standard().filePath(),
              xdg->folder("config") / "org.example.main" / "UserDefaults.json");
    // A separate instance reads the file, which proves that the value got to disk and is not just
    // held in memory by standard().
    EXPECT_EQ(UserDefaults("org.example.main").objectForKey("TEVUUID"), JsonValue("standard"));
    // The main package is global state and its folder is deleted when this test ends, so it must
    // not stay set for later tests.
    Platform::AppPackage::setMain(nullptr);
}

} // namespace
