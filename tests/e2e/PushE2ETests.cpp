#include "../support/HttpTestServer.hpp"
#include "AppRun.hpp"
#include "PrivateHome.hpp"
#include "PushDesktop.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
const fs::path packages = TEVARA_E2E_PACKAGES;


void writeConfig(const fs::path& package, const std::string& origin) {
    std::ifstream in(package / "config.xml");
    std::string text(std::istreambuf_iterator<char>(in), {});
    for (auto at = text.find("SERVER"); at != std::string::npos; at = text.find("SERVER", at))
        text.replace(at, 6, origin);
    std::ofstream(package / "config.xml") << text;
}

// The push bridge from a real page, against a push service of the test's own and a desktop with
// a UnifiedPush distributor and a notification service on a private session bus: registration,
// every kind of answer, notifications held back in front and shown or not as the page says,
// one opened by a click, and one opened to start the app before its page existed.
TEST(OneSignalPushEndToEnd, PageDrivesTheClientAndHearsItsEvents) {
    const TemporaryFolder home;
    PushDesktop desktop;
    const HttpTestServer server("onesignal_test_server.py",
                                {"--app-id", "app-e2e", "--key", "SECRETKEY", "--bus",
                                 desktop.address()});
    ASSERT_NE(server.port(), 0);
    desktop.setEndpointBase(server.url("/push/"));
    const auto package = home.path() / "package";
    fs::copy(packages / "onesignal", package, fs::copy_options::recursive);
    writeConfig(package, server.url(""));
    auto environment = privateFolders(home);
    environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", desktop.address());
    environment.emplace_back("GNOTIFICATION_BACKEND", "freedesktop");

    std::ofstream(package / "www/run.js") << "window.RUN = 1;\n";
    const auto first = AppRun::start(package, {}, environment, std::chrono::seconds(90));
    ASSERT_TRUE(first.finished) << first.transcript();
    EXPECT_TRUE(first.failures().empty()) << first.transcript();
    EXPECT_EQ(first.passes(), 13u) << first.transcript();
    // The REST key never reaches the log.
    EXPECT_EQ(first.transcript().find("SECRETKEY"), std::string::npos) << first.transcript();

    const auto stats = nlohmann::json::parse(server.get("/stats"), nullptr, false);
    ASSERT_TRUE(stats.is_object());
    EXPECT_EQ(desktop.registeredServices(),
              std::vector<std::string>{"org.ostrel.tevara.e2e.onesignal"});
    // The push player: tags, language and external id as the page left them.
    const auto push = std::find_if(stats["players"].begin(), stats["players"].end(),
                                   [](const auto& player) { return player["device_type"] == 5; });
    ASSERT_NE(push, stats["players"].end()) << stats.dump();
    EXPECT_EQ((*push)["tags"], nlohmann::json({{"level", "3"}}));
    EXPECT_EQ((*push)["language"], "fr");
    EXPECT_EQ((*push)["external_user_id"], "");
    EXPECT_EQ((*push)["sdk"], "tevara");
    EXPECT_EQ((*push)["notification_types"], 1);
    const auto playerId = push.key();
    // The e-mail and SMS players point at it.
    std::vector<std::pair<int, std::string>> linked;
    for (const auto& player : stats["players"])
        if (player["device_type"] != 5)
            linked.emplace_back(player["device_type"], player.value("device_player_id", ""));
    std::sort(linked.begin(), linked.end());
    EXPECT_EQ(linked, (std::vector<std::pair<int, std::string>>{{11, playerId}, {14, playerId}}));
    EXPECT_EQ(stats["emailLogouts"].size(), 1u);
    EXPECT_EQ(stats["outcomes"].size(), 3u) << "the second unique outcome is not sent";
    EXPECT_EQ(stats["activities"].size(), 2u);

    // Only the notifications the page let through were shown; "Open" opened by its click.
    std::vector<std::string> titles;
    for (const auto& shown : desktop.shown())
        titles.push_back(shown.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Held", "Open"}));
    EXPECT_EQ(std::count_if(first.lines.begin(), first.lines.end(),
                            [](const std::string& line) {
                                return line.find("OneSignal (objc): could not find notification "
                                                 "completion block with id: ") != std::string::npos;
                            }),
              1);

    // Started by a click on a notification: the page gets it once it has called init.
    desktop.openWhenStarted("org.ostrel.tevara.e2e.onesignal",
                            R"({"notificationId":"n-1","title":"From the lock screen","body":"b"})");
    std::ofstream(package / "www/run.js") << "window.RUN = 2;\n";
    const auto second = AppRun::start(package, {}, environment);
    ASSERT_TRUE(second.finished) << second.transcript();
    EXPECT_TRUE(second.failures().empty()) << second.transcript();
    EXPECT_EQ(second.passes(), 1u) << second.transcript();
}

} // namespace
