/*
 * Writes small config.xml files to a temporary folder, runs them through Platform::XMLParser with
 * a TEVConfigParser as its handler, and checks the settings, plugin map, startup list and start
 * page that come out. Most tests walk a table of cases and make a new parser for each, because a
 * parser gathers state as elements arrive and later elements can replace or withdraw earlier ones.
 * Malformed files bypass the parse helper, since they end in a TEVStartupStop exception and not in
 * a result.
 */
#include "LogCapture.hpp"
#include "Platform/Text.hpp"
#include "PrivateFolders.hpp"
#include "TEVConfigParser.hpp"
#include "TEVStartupStop.hpp"

#include <filesystem>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>

namespace {

using Plugins = std::unordered_map<std::string, std::string>;
using Names = std::vector<std::string>;

class TEVConfigParserTest : public ::testing::Test {
protected:
    // Overwrites the same file on each call, so a path returned earlier then leads to the new
    // contents. Binary mode keeps line ends as given, which matters where error positions are
    // checked.
    std::string writeConfig(const std::string& contents) {
        const auto path = (folder_.path() / "config.xml").string();
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before anyone opens the path.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    // Parses `body` as the children of a usual widget root element.
    void parse(TEVConfigParser& parser, const std::string& body) {
        const auto path = writeConfig("<?xml version='1.0' encoding='utf-8'?>\n"
                                      "<widget id='org.example.app' version='1.0.0' "
                                      "xmlns='http://www.w3.org/ns/widgets'>\n" +
                                      body + "\n</widget>\n");
        // Reports the body and lets the test go on, so one bad case in a table does not hide the
        // others.
        EXPECT_EQ(Platform::XMLParser(parser).parseFile(path), Platform::XMLParseOutcome::Parsed)
            << body;
    }

    TemporaryFolder folder_;
    LogCapture log;
};

TEST_F(TEVConfigParserTest, BuildsTheFourProductsFromATypicalFile) {
    TEVConfigParser parser;
    // Taken before parsing on purpose: the parser must fill this dictionary and not swap in a new
    // one at the end.
    const auto settings = parser.settings();
    parse(parser, R"(
        <content src="start.html?x=1" />
        <preference name="DisallowOverscroll" value="true" />
        <preference name="FadeSplashScreenDuration" value="300" />
        <feature name="Device"><param name="ios-package" value="TEVDevice" /></feature>
        <feature name="StatusBar">
            <param name="ios-package" value="TEVStatusBar" />
            <param name="onload" value="true" />
        </feature>
        <feature name="File"><param name="ios-package" value="TEVFile" onload="true" /></feature>
        <allow-navigation href="https://example.org/*" />)");

    // Feature names become lower-case keys, while class names keep their letter case.
    EXPECT_EQ(
        parser.pluginsDict(),
        (Plugins{{"device", "TEVDevice"}, {"statusbar", "TEVStatusBar"}, {"file", "TEVFile"}}));
    // StatusBar asks for startup with a param of its own, File with an attribute on its package
    // param; both count, and the list follows the file.
    EXPECT_EQ(parser.startupPluginNames(), (Names{"statusbar", "file"}));
    EXPECT_EQ(parser.startPage(), "start.html?x=1");
    // The dictionary handed out before parsing is the one that was filled.
    EXPECT_EQ(settings->size(), 2u);
    // The fallbacks, false and 0, differ from the values in the file, so a failed lookup cannot
    // pass.
    EXPECT_TRUE(settings->tevaraBoolSettingForKey("DISALLOWOVERSCROLL", false));
    EXPECT_EQ(settings->tevaraFloatSettingForKey("fadesplashscreenduration", 0), 300);
    // The allow-navigation element yields none of the four products, and it must not cause a log
    // line either.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TEVConfigParserTest, PreferencesAreKeyedByLowerCasedNameAndKeepTheirValueAsWritten) {
    // The count covers the whole dictionary, so a value stored under some unexpected key is
    // noticed even when the lookup finds nothing.
    struct Case {
        std::string body;
        std::string lookedUpName;
        std::optional<std::string> expected;
        size_t count;
    };
    // In the Unicode case the bytes C3 84 are a capital A with umlaut in UTF-8 and C3 A4 the small
    // one, a pair that ASCII lower-casing would leave apart.
    const std::vector<Case> cases = {
        {R"(<preference name="DisallowOverscroll" value="true"/>)", "disallowoverscroll", "true",
         1},
        {R"(<preference name="DisallowOverscroll" value="true"/>)", "DISALLOWOVERSCROLL", "true",
         1},
        {R"(<preference name="Scheme" value="App Scheme"/>)", "scheme", "App Scheme", 1},
        // A later name in any letter case replaces the earlier value.
        {R"(<preference name="ErrorUrl" value="a.html"/><preference name="ERRORURL" value="b"/>)",
         "errorurl", "b", 1},
        // A missing value withdraws an earlier one; on its own it does nothing.
        {R"(<preference name="hostname" value="h"/><preference name="HostName"/>)", "hostname",
         std::nullopt, 0},
        {R"(<preference name="hostname"/>)", "hostname", std::nullopt, 0},
        {R"(<preference name="hostname" value=""/>)", "hostname", "", 1},
        // Full Unicode lower-casing, not only ASCII.
        {"<preference name='\xC3\x84RGER' value='1'/>", "\xC3\xA4rger", "1", 1},
        // No name: nothing to store it under.
        {R"(<preference value="orphan"/>)", "", std::nullopt, 0},
        // Element and attribute names are matched exactly; prefixed names are other elements.
        {R"(<Preference name="a" value="1"/>)", "a", std::nullopt, 0},
        {R"(<preference NAME="a" VALUE="1"/>)", "a", std::nullopt, 0},
        {R"(<w:preference xmlns:w="urn:w" name="a" value="1"/>)", "a", std::nullopt, 0},
    };
    for (const auto& testCase : cases) {
        TEVConfigParser parser;
        parse(parser, testCase.body);
        const auto value = parser.settings()->tevaraSettingForKey(testCase.lookedUpName);
        // Keeps a missing setting apart from an empty one: value="" must be found as an empty
        // string, not as nothing.
        EXPECT_EQ(value ? std::optional(value->get<std::string>()) : std::nullopt,
                  testCase.expected)
            << testCase.body;
        EXPECT_EQ(parser.settings()->size(), testCase.count) << testCase.body;
    }
}

TEST_F(TEVConfigParserTest, FeaturesFillThePluginMapAndTheStartupList) {
    // An empty map or list is an expectation too: the case must then add nothing there.
    struct Case {
        std::string body;
        Plugins plugins;
        Names startup;
    };
    // In the case that expects a, a, b, a, the first param says onload twice but adds one entry,
    // the attribute on the second param adds another, then come B and the lower-case a. The map
    // has a single entry for A, as just one param names a class.
    const std::vector<Case> cases = {
        {R"(<feature name="Device"><param name="IOS-Package" value="TEVDevice"/></feature>)",
         {{"device", "TEVDevice"}},
         {}},
        // "onload" as a param must be exactly "true"; as an attribute any letter case will do.
        {R"(<feature name="A"><param name="onload" value="true"/></feature>)", {}, {"a"}},
        {R"(<feature name="A"><param name="onload" value="TRUE"/></feature>)", {}, {}},
        {R"(<feature name="A"><param name="ios-package" value="X" onload="TRUE"/></feature>)",
         {{"a", "X"}},
         {"a"}},
        {R"(<feature name="A"><param name="ios-package" value="X" onload="yes"/></feature>)",
         {{"a", "X"}},
         {}},
        // Each param element may append its feature once; duplicates are kept, in file order.
        {R"(<feature name="A"><param name="onload" value="true" onload="true"/>
                <param name="ios-package" value="X" onload="True"/></feature>
            <feature name="B"><param name="onload" value="true"/></feature>
            <feature name="a"><param name="onload" value="true"/></feature>)",
         {{"a", "X"}},
         {"a", "a", "b", "a"}},
        // A later class for the same feature wins; a param without value withdraws it.
        {R"(<feature name="A"><param name="ios-package" value="Old"/></feature>
            <feature name="a"><param name="ios-package" value="New"/></feature>)",
         {{"a", "New"}},
         {}},
        {R"(<feature name="A"><param name="ios-package" value="Old"/>
            <param name="ios-package"/></feature>)",
         {},
         {}},
        // Params outside a feature, or in a feature without a name, change nothing.
        {R"(<param name="ios-package" value="X" onload="true"/>
            <feature name="A"></feature><param name="onload" value="true"/>
            <feature><param name="ios-package" value="Y" onload="true"/></feature>)",
         {},
         {}},
        {R"(<w:feature xmlns:w="urn:w" name="A"><param name="ios-package" value="X"/></w:feature>)",
         {},
         {}},
    };
    for (const auto& testCase : cases) {
        TEVConfigParser parser;
        parse(parser, testCase.body);
        EXPECT_EQ(parser.pluginsDict(), testCase.plugins) << testCase.body;
        EXPECT_EQ(parser.startupPluginNames(), testCase.startup) << testCase.body;
    }
}

TEST_F(TEVConfigParserTest, APageCallNamingTheServiceInAnyCaseFindsItsClass) {
    TEVConfigParser parser;
    parse(parser,
          R"(<feature name="Device"><param name="ios-package" value="TEVDevice"/></feature>)");
    // The key is stored in lower case, so a caller has to lower-case the service name in the same
    // way; at() throws if the two do not meet.
    EXPECT_EQ(parser.pluginsDict().at(Platform::lowercased("DEVICE")), "TEVDevice");
}

TEST_F(TEVConfigParserTest, TheLastContentElementNamesTheStartPage) {
    // The page comes from the last content element even if that one has no src, so an earlier page
    // is then dropped and not kept as a fallback.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"", std::nullopt},
        {R"(<content src="main.html"/>)", "main.html"},
        {R"(<content src="a.html"/><content src="b.html"/>)", "b.html"},
        {R"(<content src="a.html"/><content/>)", std::nullopt},
        {R"(<content SRC="a.html"/>)", std::nullopt},
    };
    for (const auto& [body, expected] : cases) {
        TEVConfigParser parser;
        parse(parser, body);
        EXPECT_EQ(parser.startPage(), expected) << body;
    }
}

TEST_F(TEVConfigParserTest, AFileThatIsNotWellFormedStopsStartUpWithItsPosition) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<widget>\n  <preference name=\"a\" value=\"1\">\n</widget>",
         "config.xml parse error line 3 col 3"},
        {"<widget>\n  <feature name='x' name='y'/>\n</widget>",
         "config.xml parse error line 2 col 21"},
        {"<widget>\n  <content src=\"index.html\">\n", "config.xml parse error line 3 col 1"},
        {"not xml at all", "config.xml parse error line 1 col 1"},
    };
    for (const auto& [contents, message] : cases) {
        TEVConfigParser parser;
        // Written without the usual widget wrapper, whose two lines would shift the expected
        // positions.
        const auto path = writeConfig(contents);
        try {
            Platform::XMLParser(parser).parseFile(path);
            // Reached if parsing returns normally; it records a failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "no stop for " << contents;
        } catch (const TEVStartupStop& stop) {
            // Compares the whole message, so the file name, the line and the column must all be
            // right.
            EXPECT_EQ(std::string(stop.what()), message);
        }
    }
}

} // namespace
