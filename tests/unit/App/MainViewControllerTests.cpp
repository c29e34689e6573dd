/*
 * Launches the app in process and checks that right after launch the launch view is opaque and the
 * web view hidden.
 */
#include "AppDelegate.hpp"
#include "HostFixture.hpp"
#include "MainViewController.hpp"
#include "Platform/Application.hpp"

#include <gtest/gtest.h>

namespace {

using AppLaunchTest = HostFixture;

TEST_F(AppLaunchTest, TheLaunchViewCoversTheWebViewUntilThePageLoads) {
    package.install();
    AppDelegate delegate;
    Platform::Application::shared().setDelegate(&delegate);
    ASSERT_TRUE(Platform::Application::shared().launch());
    // The delegate is a local object, so the shared application must let go of it.
    Platform::Application::shared().setDelegate(nullptr);

    auto* host = delegate.viewController();
    ASSERT_NE(dynamic_cast<MainViewController*>(host), nullptr);
    EXPECT_EQ(host->launchView()->alpha(), 1.0);
    EXPECT_TRUE(host->webView()->isHidden());
}

} // namespace
