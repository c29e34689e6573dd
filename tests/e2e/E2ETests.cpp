#include "../support/PrivateFolders.hpp"
#include "AppRun.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

const std::filesystem::path packages = TEVARA_E2E_PACKAGES;

TEST(BridgeEndToEnd, PageCallsPluginsAndGetsEveryKindOfAnswer) {
    const auto run = AppRun::start(packages / "bridge", {},
                                   {{"TEVARA_E2E_DIALOG_ANSWERS", "OK|Cancel|OK:Ada|Cancel"}});
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 13u) << run.transcript();
    EXPECT_TRUE(run.logged("ERROR: Method 'nope:' not defined in Plugin 'Echo'"))
        << run.transcript();
    EXPECT_TRUE(run.logged("FAILED pluginJSON = [null,\"Echo\",\"nope\",[\"x\"]]"))
        << run.transcript();
}

TEST(BridgeEndToEnd, APageWithItsOwnBridgeScriptGetsEveryAnswerAsTheCallbackScript) {
    const auto run = AppRun::start(packages / "ownbridge");
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 4u) << run.transcript();
}

TEST(AppSchemeEndToEnd, PagesComeFromTheAppScheme) {
    const auto run = AppRun::start(packages / "scheme");
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 7u) << run.transcript();
}

TEST(NavigationEndToEnd, OnlyConfiguredNavigationsAndIntentsGoThrough) {
    const auto run = AppRun::start(packages / "navigation");
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 3u) << run.transcript();
    EXPECT_TRUE(run.logged("ERROR Internal navigation rejected - <allow-navigation> not set for "
                           "url='https://blocked.example/link'"))
        << run.transcript();
    EXPECT_TRUE(run.logged("ERROR External navigation rejected - <allow-intent> not set for "
                           "url='https://blocked.example/link'"))
        << run.transcript();
    EXPECT_TRUE(run.logged("E2E launcher opened mailto:someone@example.org")) << run.transcript();
    EXPECT_TRUE(run.logged("ERROR Internal navigation rejected - <allow-navigation> not set for "
                           "url='https://blocked.example/script'"))
        << run.transcript();
    EXPECT_FALSE(run.logged("ERROR External navigation rejected - <allow-intent> not set for "
                            "url='https://blocked.example/script'"))
        << run.transcript();
}

TEST(ErrorPageEndToEnd, AMissingStartPageLoadsTheErrorPageWithTheMessage) {
    const auto run = AppRun::start(packages / "errorpage");
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 1u) << run.transcript();
    EXPECT_TRUE(run.logged("ERROR: Start Page at 'www/missing.html' was not found."))
        << run.transcript();
}

TEST(OpenURLEndToEnd, URLsBeforeAndAfterTheFirstLoadReachThePage) {
    const auto run = AppRun::start(packages / "openurl", {"--open-url", "e2e://first/1"},
                                   {{"TEVARA_E2E_OPEN_URL_AFTER_LOAD", "e2e://second/2?q=\"x\""}});
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 1u) << run.transcript();
}

// The text after `prefix` in the first log line that holds it; empty if none does.
std::string loggedAfter(const AppRun& run, std::string_view prefix) {
    for (const auto& line : run.lines)
        if (const auto at = line.find(prefix); at != std::string::npos)
            return line.substr(at + prefix.size());
    return {};
}

// HOME and the XDG folders inside `home`, for apps that store things there.
std::vector<std::pair<std::string, std::string>> privateFolders(const TemporaryFolder& home) {
    std::vector<std::pair<std::string, std::string>> environment;
    for (const auto& [variable, folder] : {std::pair{"HOME", "home"},
                                           {"XDG_CONFIG_HOME", "config"},
                                           {"XDG_DATA_HOME", "data"},
                                           {"XDG_CACHE_HOME", "cache"}}) {
        std::filesystem::create_directory(home.path() / folder);
        environment.emplace_back(variable, (home.path() / folder).string());
    }
    return environment;
}

TEST(DeviceEndToEnd, PageGetsTheDeviceAndFollowsNetworkChanges) {
    // The install identifier is stored in the user's config folder: keep it private.
    const TemporaryFolder home;
    auto environment = privateFolders(home);
    environment.emplace_back("TEVARA_E2E_NETWORK", "0x2"); // reachable by Wi-Fi

    const auto first = AppRun::start(packages / "device", {}, environment);
    ASSERT_TRUE(first.finished) << first.transcript();
    EXPECT_TRUE(first.failures().empty()) << first.transcript();
    EXPECT_EQ(first.passes(), 4u) << first.transcript();
    const std::string uuid = loggedAfter(first, "E2E uuid ");
    ASSERT_FALSE(uuid.empty()) << first.transcript();

    std::ifstream stored(home.path() / "config/org.ostrel.tevara.e2e.device/UserDefaults.json");
    std::stringstream defaults;
    defaults << stored.rdbuf();
    EXPECT_NE(defaults.str().find("\"TEVUUID\""), std::string::npos) << defaults.str();
    EXPECT_NE(defaults.str().find(uuid), std::string::npos) << defaults.str();

    // A restart keeps the identifier.
    const auto second = AppRun::start(packages / "device", {}, environment);
    ASSERT_TRUE(second.finished) << second.transcript();
    EXPECT_TRUE(second.failures().empty()) << second.transcript();
    EXPECT_EQ(loggedAfter(second, "E2E uuid "), uuid) << second.transcript();
}

TEST(FileEndToEnd, PageWritesReadsListsShowsAndRemovesAFile) {
    const TemporaryFolder home;
    const auto environment = privateFolders(home);
    // Two levels above the persistent root (data/<app id>/Documents): what escapes would reach.
    std::ofstream(home.path() / "data" / "escape.txt") << "outside";

    const auto run = AppRun::start(packages / "file", {}, environment);
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 10u) << run.transcript();
    const auto documents = home.path() / "data" / "org.ostrel.tevara.e2e.file" / "Documents";
    EXPECT_FALSE(std::filesystem::exists(documents / "dot.png")) << "the page removed it";
    EXPECT_TRUE(std::filesystem::is_directory(documents / "NoCloud"));
}

} // namespace
