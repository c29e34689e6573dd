#include <gtest/gtest.h>

#include "FakeWebViewEngine.hpp"
#include "Platform/Application.hpp"
#include "Platform/HeadlessView.hpp"
#include "Platform/NotificationCenter.hpp"
#include "RecordingPlugin.hpp"
#include "TEVCommandDelegateImpl.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVPluginNotifications.hpp"

namespace {

TEST(TEVPluginTest, ResetIsHeardOnlyFromTheWebViewThePluginServes) {
    FakeWebViewEngine engine({0, 0, 10, 10});
    Platform::HeadlessView otherWebView;
    RecordingPlugin served(&engine);
    RecordingPlugin unattached(nullptr); // built while there was no web view: hears every reset

    auto& center = Platform::NotificationCenter::defaultCenter();
    center.post(TEVPluginResetNotification, &otherWebView);
    EXPECT_EQ(served.resets, 0);
    EXPECT_EQ(unattached.resets, 1);

    center.post(TEVPluginResetNotification, engine.engineWebView());
    EXPECT_EQ(served.resets, 1);
    EXPECT_EQ(unattached.resets, 2);
}

TEST(TEVPluginTest, LifeCycleNotificationsReachTheHooks) {
    RecordingPlugin plugin(nullptr);
    Platform::Application::shared().willTerminate();
    Platform::Application::shared().didReceiveMemoryWarning();
    EXPECT_EQ(plugin.terminations, 1);
    EXPECT_EQ(plugin.memoryWarnings, 1);
}

TEST(TEVPluginTest, ADestroyedPluginHearsNothing) {
    auto plugin = std::make_unique<RecordingPlugin>(nullptr);
    plugin.reset();
    // Would touch freed memory (and fail under the sanitizers) if a subscription survived.
    Platform::Application::shared().willTerminate();
    Platform::NotificationCenter::defaultCenter().post(TEVPluginResetNotification);
}

TEST(TEVPluginTest, DisposeClearsTheHostLinksButKeepsTheEngine) {
    FakeWebViewEngine engine({0, 0, 10, 10});
    RecordingPlugin plugin(&engine);
    auto delegate = std::make_shared<TEVCommandDelegateImpl>(nullptr, std::weak_ptr<TEVCommandQueue>());
    plugin.setCommandDelegate(delegate);
    ASSERT_EQ(plugin.commandDelegate(), delegate);
    plugin.dispose();
    EXPECT_EQ(plugin.viewController(), nullptr);
    EXPECT_EQ(plugin.commandDelegate(), nullptr);
    EXPECT_EQ(plugin.webViewEngine(), &engine);
    EXPECT_EQ(plugin.webView(), engine.engineWebView());
}

TEST(TEVPluginTest, OptionalHooksHaveNoOpinion) {
    RecordingPlugin plugin(nullptr);
    const auto request = Platform::URLRequest{*Platform::URL::parse("https://example.org/")};
    EXPECT_FALSE(plugin.shouldOverrideLoadWithRequest(request, Platform::NavigationType::LinkActivated));
}

TEST(TEVPluginTest, ActionsAreFoundByExactName) {
    RecordingPlugin plugin(nullptr);
    EXPECT_NE(plugin.actionNamed("echo"), nullptr);
    EXPECT_EQ(plugin.actionNamed("Echo"), nullptr);
    EXPECT_EQ(plugin.actionNamed("echo:"), nullptr);
    EXPECT_EQ(plugin.actionNamed(""), nullptr);
}

TEST(TEVClassRegistryTest, CreatesOnlyWhatTheTableNamesAndTagsTheClassName) {
    TEVClassRegistry registry;
    registry.addPlugin<RecordingPlugin>("Recorder");
    registry.addEngine<FakeWebViewEngine>("Engine");

    auto plugin = registry.createPlugin("Recorder", nullptr);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->className(), "Recorder");
    EXPECT_EQ(registry.createPlugin("recorder", nullptr), nullptr);
    EXPECT_EQ(registry.createPlugin("Engine", nullptr), nullptr) << "an engine needs a frame";
    EXPECT_EQ(registry.createEngine("Recorder", {}), nullptr) << "a plugin is no engine";

    auto engine = registry.createEngine("Engine", {0, 0, 320, 480});
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->className(), "Engine");
    EXPECT_EQ(dynamic_cast<TEVWebViewEngineProtocol&>(*engine).engineWebView()->size(),
              (Platform::Size{320, 480}));
    EXPECT_TRUE(TEVClassRegistry::shared().contains("TEVLaunchScreen"));
}

TEST(TEVClassRegistryTest, AReadyMadePluginIsNamedByItsClass) {
    RecordingPlugin plugin(nullptr);
    EXPECT_EQ(plugin.className(), "RecordingPlugin");
}

} // namespace
