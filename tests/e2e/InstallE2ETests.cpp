#include "AppRun.hpp"
#include "PrivateHome.hpp"
#include "ProgramLines.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

const std::filesystem::path packages = TEVARA_E2E_PACKAGES;

// A session bus of the test's own, so that the app's instances find each other on it and on
// nothing else. Starting and stopping it unsets DISPLAY, which the apps still need.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        const std::string display = g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "";
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
        if (!display.empty())
            g_setenv("DISPLAY", display.c_str(), TRUE);
    }
    ~PrivateSessionBus() {
        const std::string display = g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "";
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
        if (!display.empty())
            g_setenv("DISPLAY", display.c_str(), TRUE);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    std::string address() const { return g_test_dbus_get_bus_address(bus_); }

private:
    GTestDBus* bus_ = nullptr;
};

// `tevara install` into a private data folder; the desktop (GIO's `gio mime`, and xdg-open
// through the desktop database) finds the app for its scheme, and a link opened by a second
// `tevara run --open-url` or by xdg-open reaches the page of the app that already runs.
// `tevara uninstall` takes the handler away.
TEST(InstallEndToEnd, TheDesktopHandsTheAppsLinksToTheRunningApp) {
    const auto package = packages / "deeplink";
    const TemporaryFolder home;
    auto environment = privateFolders(home);
    const PrivateSessionBus bus;
    environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus.address());
    const auto desktopFile =
        home.path() / "data" / "applications" / "org.ostrel.tevara.e2e.deeplink.desktop";
    // gio's headings are read in English, whatever the machine's language.
    const std::vector<std::string> gioMime = {"env", "LC_ALL=C", "gio", "mime",
                                              "x-scheme-handler/tevara-deeplink"};
    const std::string handler = "\torg.ostrel.tevara.e2e.deeplink.desktop\n";

    const auto installed = runProgram({TEVARA_E2E_APP, "install", package.string()}, environment);
    ASSERT_EQ(installed.status, 0) << installed.output;
    EXPECT_TRUE(std::filesystem::exists(desktopFile));
    const auto found = runProgram(gioMime, environment);
    EXPECT_EQ(found.status, 0) << found.output;
    EXPECT_NE(found.output.find("Registered applications:\n" + handler), std::string::npos)
        << found.output;

    ProgramOutput second;
    ProgramOutput desktop;
    std::thread secondRun;
    std::thread desktopOpen;
    const auto run = AppRun::start(
        package, {}, environment, std::chrono::seconds(90), [&](std::string_view line) {
            if (line == "E2E READY")
                secondRun = std::thread([&] {
                    second = runProgram({TEVARA_E2E_APP, "run", package.string(), "--open-url",
                                         "tevara-deeplink://second/run"},
                                        environment);
                });
            else if (line == "E2E OPENED tevara-deeplink://second/run")
                desktopOpen = std::thread([&] {
                    desktop = runProgram({"xdg-open", "tevara-deeplink://desktop/open?q=a%20b"},
                                         environment);
                });
        });
    if (secondRun.joinable())
        secondRun.join();
    if (desktopOpen.joinable())
        desktopOpen.join();
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(desktop.status, 0) << desktop.output;
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 1u) << run.transcript();

    const auto removed = runProgram({TEVARA_E2E_APP, "uninstall", package.string()}, environment);
    EXPECT_EQ(removed.status, 0) << removed.output;
    EXPECT_FALSE(std::filesystem::exists(desktopFile));
    const auto gone = runProgram(gioMime, environment);
    EXPECT_EQ(gone.output.find(handler), std::string::npos) << gone.output;
}

} // namespace
