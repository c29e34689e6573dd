/*
 * Tests CreateCommand in its two stages: parse() turns arguments into a folder, id and name or
 * refuses with an error, and write() puts the package on disk and returns an empty string or the
 * reason it did not. Written packages are read back through the platform's own package and config
 * parsers, and as raw text where the escaping itself matters. The page modules come from the
 * source tree.
 */
#include "Commands/CreateCommand.hpp"
#include "Platform/AppPackage.hpp"
#include "Platform/XMLParser.hpp"
#include "PrivateFolders.hpp"
#include "TEVConfigParser.hpp"
#include "TEVPreferences.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// The path is joined by the compiler, so the macro has to be a string literal.
const std::filesystem::path pageModules = TEVARA_SOURCE_DIR "/js";

// A file that cannot be opened reads as an empty string, so a missing copy shows up as a
// difference from any source that has content.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CreateCommandTest, ParsesTheFolderTheIdAndTheName) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> appId; // nullopt: refused
        std::string name;
    };
    // Without --id the id is made from the folder's last part: "My Notes" is lowered and its space
    // becomes an underscore, "2048" gets the prefix app_ because a part may not start with a
    // digit, and "---" has nothing usable and becomes app. A given id keeps its capitals and
    // hyphen. The name is free text, but empty, control characters and bytes that are not UTF-8
    // are refused.
    const std::vector<Case> cases = {
        {{"apps/My Notes"}, "org.example.my_notes", "My Notes"},
        {{"apps/demo/"}, "org.example.demo", "demo"},
        {{"apps/2048"}, "org.example.app_2048", "2048"},
        {{"apps/---"}, "org.example.app", "---"},
        {{"demo", "--id", "com.acme.Notes-2", "--name", "Notes <2>"},
         "com.acme.Notes-2",
         "Notes <2>"},
        {{"--name", "Ünïcode ✓", "demo"}, "org.example.demo", "Ünïcode ✓"},
        {{"demo", "--id", "single"}, std::nullopt, ""},
        {{"demo", "--id", "org.example.2app"}, std::nullopt, ""},
        {{"demo", "--id", "org..app"}, std::nullopt, ""},
        {{"demo", "--id", "org.exa mple"}, std::nullopt, ""},
        {{"demo", "--id", "org.example.app\"/><x"}, std::nullopt, ""},
        {{"demo", "--name", ""}, std::nullopt, ""},
        {{"demo", "--name", "tab\there"}, std::nullopt, ""},
        {{"demo", "--name", "\xff\xfe"}, std::nullopt, ""},
        {{"demo", "--name"}, std::nullopt, ""},
        {{"demo", "other"}, std::nullopt, ""},
        {{"demo", "--force"}, std::nullopt, ""},
        {{}, std::nullopt, ""},
    };
    for (const auto& testCase : cases) {
        std::string joined;
        for (const auto& argument : testCase.arguments)
            joined += argument + " ";
        std::string error;
        const auto command = CreateCommand::parse(testCase.arguments, error);
        if (!testCase.appId) {
            EXPECT_FALSE(command.has_value()) << joined;
            EXPECT_FALSE(error.empty()) << joined;
            // A refused case has no command whose fields could be compared.
            continue;
        }
        ASSERT_TRUE(command.has_value()) << joined << error;
        EXPECT_EQ(command->appId, *testCase.appId) << joined;
        EXPECT_EQ(command->name, testCase.name) << joined;
    }
}

// A name with every character XML, the information list and HTML give a meaning to reads back
// as written from each file.
TEST(CreateCommandTest, WritesAPackageWhoseFilesCarryTheNameAsWritten) {
    TemporaryFolder home;
    // Neither "new" nor "app" exists yet, so write() has to create the parent too.
    const auto folder = home.path() / "new" / "app";
    const std::string name = "Tom & \"Jerry\" <Café's>";
    std::string error;
    const auto command =
        CreateCommand::parse({folder.string(), "--id", "org.example.tom", "--name", name}, error);
    ASSERT_TRUE(command.has_value()) << error;
    ASSERT_EQ(command->write(pageModules), "");

    // Reading through AppPackage undoes the escaping, so equality with the plain name proves both
    // writing and reading.
    const Platform::AppPackage package(folder);
    EXPECT_EQ(package.bundleIdentifier(), "org.example.tom");
    EXPECT_EQ(package.displayName(), name);
    EXPECT_EQ(package.objectForInfoDictionaryKey("CFBundleName"), Platform::JsonValue(name));

    TEVConfigParser parser;
    EXPECT_EQ(Platform::XMLParser(parser).parseFile((folder / "config.xml").string()),
              Platform::XMLParseOutcome::Parsed);
    EXPECT_EQ(parser.settings()->tevaraStringSettingForKey("scheme"), "app");
    // The plugin names are looked up in lower case.
    EXPECT_EQ(parser.pluginsDict().count("device"), 1u);
    EXPECT_EQ(parser.pluginsDict().count("intentandnavigationfilter"), 1u);
    const std::string config = contents(folder / "config.xml");
    EXPECT_NE(config.find("<allow-navigation href=\"app://localhost/*\"/>"), std::string::npos);
    // Checked in the raw text, which shows the five escaped characters and the é left as it is.
    EXPECT_NE(config.find("<name>Tom &amp; &quot;Jerry&quot; &lt;Café&apos;s&gt;</name>"),
              std::string::npos)
        << config;

    const std::string page = contents(folder / "www/index.html");
    // The title check below finds one escaped copy; this one makes sure that no unescaped copy
    // stands elsewhere in the page.
    EXPECT_EQ(page.find("<Café"), std::string::npos);
    EXPECT_NE(page.find("<title>Tom &amp; &quot;Jerry&quot; &lt;Café&apos;s&gt;</title>"),
              std::string::npos);
    EXPECT_NE(page.find("<script src=\"device.js\"></script>"), std::string::npos);

    // tevara.js and every page module, as files of their own.
    size_t modules = 0;
    // The loop walks the source folder, so a module added there is covered without a change here.
    for (const auto& entry : std::filesystem::directory_iterator(pageModules)) {
        const auto copy = folder / "www" / entry.path().filename();
        // Comparing contents would follow a link and pass, so links are ruled out separately.
        EXPECT_FALSE(std::filesystem::is_symlink(copy)) << copy;
        EXPECT_EQ(contents(copy), contents(entry.path())) << copy;
        ++modules;
    }
    // Guards against a loop that passed because the source folder was nearly empty.
    EXPECT_GT(modules, 10u);
}

TEST(CreateCommandTest, LeavesAFolderThatIsNotEmptyAlone) {
    TemporaryFolder home;
    std::ofstream(home.path() / "notes.txt") << "mine";
    std::ofstream(home.path() / "file") << "a file";
    std::filesystem::create_directory(home.path() / "empty");

    // One path is a folder with files in it, the other a regular file. parse() accepts both, since
    // the refusal comes only from write().
    for (const auto& taken : {home.path(), home.path() / "file"}) {
        std::string error;
        const auto command = CreateCommand::parse({taken.string()}, error);
        ASSERT_TRUE(command.has_value()) << error;
        EXPECT_NE(command->write(pageModules).find("exists and is not an empty folder"),
                  std::string::npos)
            << taken;
    }
    EXPECT_EQ(contents(home.path() / "notes.txt"), "mine");
    EXPECT_EQ(contents(home.path() / "file"), "a file");
    // The refusal has to come before anything is written, so no part of a package may be left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "www"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "config.xml"));

    // An empty folder is taken as it is.
    std::string error;
    const auto command = CreateCommand::parse({(home.path() / "empty").string()}, error);
    ASSERT_TRUE(command.has_value()) << error;
    EXPECT_EQ(command->write(pageModules), "");
    EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / "empty/www/tevara.js"));
}

} // namespace
