#include "AppRun.hpp"
#include "PrivateHome.hpp"
#include "SessionBusWatch.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

const std::filesystem::path packages = TEVARA_E2E_PACKAGES;

// The badge, vibration, call, availability and store plugins from a real page, on a private
// session bus: run with handlers for tel: and mailto: installed, then again with none.
TEST(SystemPluginsEndToEnd, PageGetsEachPluginsAnswersAndTheBusHearsThem) {
    const TemporaryFolder home;
    const SessionBusWatch bus;
    auto environment = privateFolders(home);
    environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus.address());
    auto withHandlers = environment;
    withHandlers.emplace_back("TEVARA_E2E_URL_HANDLERS", "tel,mailto");

    const auto first = AppRun::start(packages / "system", {}, withHandlers);
    ASSERT_TRUE(first.finished) << first.transcript();
    EXPECT_TRUE(first.failures().empty()) << first.transcript();
    EXPECT_EQ(first.passes(), 9u) << first.transcript();
    EXPECT_TRUE(first.logged("E2E can call true")) << first.transcript();
    EXPECT_TRUE(first.logged("E2E badge configuration null")) << first.transcript();
    for (const auto* url : {"tel:0800%20555%200100", "tel:+15550100", "tel:5550199",
                            "appstream://id1234567", "appstream://org.gnome.Maps"})
        EXPECT_TRUE(first.logged(std::string("E2E launcher opened ") + url)) << url << "\n"
                                                                             << first.transcript();
    // Refused numbers and store ids open nothing.
    EXPECT_EQ(std::count_if(first.lines.begin(), first.lines.end(),
                            [](const std::string& line) {
                                return line.find("E2E launcher opened") != std::string::npos;
                            }),
              5)
        << first.transcript();

    // Docks hear the counts the page set, in order, for the app's desktop entry. Counts set
    // before the bus answered the app are announced as the latest of them.
    const std::vector<std::pair<std::int64_t, bool>> counts = {{5, true},  {7, true},  {0, false},
                                                               {12, true}, {0, false}, {3, true}};
    EXPECT_TRUE(bus.waitUntil([&](const SessionBusWatch& watch) {
        const auto updates = watch.launcherUpdates();
        return !updates.empty() && updates.back().count == 3;
    }));
    std::vector<std::pair<std::int64_t, bool>> heard;
    for (const auto& update : bus.launcherUpdates()) {
        EXPECT_EQ(update.appURI, "application://org.ostrel.tevara.e2e.system.desktop");
        heard.emplace_back(update.count, update.countVisible);
    }
    ASSERT_FALSE(heard.empty());
    ASSERT_LE(heard.size(), counts.size());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), counts.end() - heard.size()))
        << heard.size() << " updates";

    // feedbackd was asked for one quiet (motor only) event for the app.
    EXPECT_TRUE(
        bus.waitUntil([](const SessionBusWatch& watch) { return !watch.feedbackCalls().empty(); }));
    const auto calls = bus.feedbackCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].appId, "org.ostrel.tevara.e2e.system");
    EXPECT_EQ(calls[0].event, "message-new-instant");
    EXPECT_EQ(calls[0].profile, "quiet");

    // Restarted with nothing installed: no calls, nothing available; the configuration stayed.
    environment.emplace_back("TEVARA_E2E_URL_HANDLERS", "");
    const auto second = AppRun::start(packages / "system", {}, environment);
    ASSERT_TRUE(second.finished) << second.transcript();
    EXPECT_TRUE(second.failures().empty()) << second.transcript();
    EXPECT_EQ(second.passes(), 9u) << second.transcript();
    EXPECT_TRUE(second.logged("E2E can call false")) << second.transcript();
    EXPECT_TRUE(second.logged("E2E badge configuration {\"count\":3,\"label\":\"ünread\"}"))
        << second.transcript();
    EXPECT_FALSE(second.logged("E2E launcher opened tel:0800%20555%200100")) << second.transcript();
}

} // namespace
