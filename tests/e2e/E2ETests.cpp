#include "AppRun.hpp"

#include <gtest/gtest.h>

namespace {

const std::filesystem::path packages = TEVARA_E2E_PACKAGES;

TEST(BridgeEndToEnd, PageCallsPluginsAndGetsEveryKindOfAnswer) {
    const auto run = AppRun::start(packages / "bridge", {},
                                   {{"TEVARA_E2E_DIALOG_ANSWERS", "OK|Cancel|OK:Ada|Cancel"}});
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 12u) << run.transcript();
    EXPECT_TRUE(run.logged("ERROR: Method 'nope:' not defined in Plugin 'Echo'"))
        << run.transcript();
    EXPECT_TRUE(run.logged("FAILED pluginJSON = [null,\"Echo\",\"nope\",[\"x\"]]"))
        << run.transcript();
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

} // namespace
