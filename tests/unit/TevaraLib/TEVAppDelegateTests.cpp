/*
 * Launches the application through its delegate and opens URLs with it, checking the logged
 * version line, the window and view controller that result, and the notifications that are posted.
 * The delegate is a local object of each test, while the application is a shared one that outlives
 * it, so the teardown takes the delegate's address out again.
 */
#include "HostFixture.hpp"
#include "Platform/Application.hpp"
#include "Platform/HeadlessView.hpp"
#include "TEVAppDelegate.hpp"
#include "TEVPluginNotifications.hpp"

#include <gtest/gtest.h>

namespace {

class TEVAppDelegateTest : public HostFixture {
protected:
    // Only the package files are put in place here. No host is made, because the delegate creates
    // its own view controller at launch.
    void SetUp() override { package.install(); }
    // By now the test's delegate has been destroyed, so the shared application must not keep
    // pointing to it.
    void TearDown() override { Platform::Application::shared().setDelegate(nullptr); }
};

TEST_F(TEVAppDelegateTest, LaunchAnnouncesTheVersionAndShowsAPlainHost) {
    TEVAppDelegate delegate;
    Platform::Application::shared().setDelegate(&delegate);
    ASSERT_TRUE(Platform::Application::shared().launch());
    ASSERT_FALSE(log.lines().empty());
    // The version line has to be the very first message, ahead of anything the host logs while it
    // loads.
    EXPECT_EQ(log.lines().front(), "Ostrel Tevara iOS platform version 7.1.1 is starting.");
    ASSERT_NE(delegate.viewController(), nullptr);
    // typeid compares the exact type. A dynamic_cast would let a subclass pass as well.
    EXPECT_EQ(typeid(*delegate.viewController()), typeid(TEVViewController));
    auto* window = dynamic_cast<Platform::HeadlessWindow*>(delegate.window());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->contentView(), &delegate.viewController()->view());
    EXPECT_TRUE(delegate.viewController()->isViewLoaded());
}

TEST_F(TEVAppDelegateTest, OpenURLPostsBothNotificationsInOrder) {
    TEVAppDelegate delegate;
    auto& center = Platform::NotificationCenter::defaultCenter();
    std::vector<std::string> heard;
    Platform::JsonValue info;
    auto first = center.addObserver(
        TEVPluginHandleOpenURLNotification, [&](const Platform::Notification& n) {
            // any_cast throws if the notification carries another type, so this also checks that
            // the object is a URL and not a text.
            heard.push_back(std::any_cast<Platform::URL>(n.object).absoluteString());
        });
    auto second = center.addObserver(TEVPluginHandleOpenURLWithAppSourceAndAnnotationNotification,
                                     [&](const Platform::Notification& n) {
                                         info = std::any_cast<Platform::JsonValue>(n.object);
                                         heard.push_back("info");
                                     });

    const auto url = Platform::URL::parse("myapp://open?item=1");
    EXPECT_TRUE(delegate.openURL(url, {}));
    EXPECT_EQ(heard, (std::vector<std::string>{"myapp://open?item=1", "info"}));
    // Without a source application or annotation their keys are left out, not set to null.
    EXPECT_EQ(info, (Platform::JsonValue{{"url", "myapp://open?item=1"}}));

    EXPECT_TRUE(delegate.openURL(url, {"org.example.browser", Platform::JsonValue{{"k", 1}}}));
    EXPECT_EQ(info.size(), 3u);
    EXPECT_EQ(info["sourceApplication"], "org.example.browser");
    EXPECT_EQ(info["annotation"], (Platform::JsonValue{{"k", 1}}));

    heard.clear();
    // Without a URL the call reports failure and neither observer hears anything.
    EXPECT_FALSE(delegate.openURL(std::nullopt, {}));
    EXPECT_TRUE(heard.empty());
}

} // namespace
