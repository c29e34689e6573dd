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

} // namespace
