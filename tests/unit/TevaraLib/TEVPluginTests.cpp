/*
 * Checks how plugins live inside a host: which notifications they hear, what dispose cuts off, how
 * actions and resources are found by name, and how the registry creates them. A RecordingPlugin
 * counts the calls to its hooks, and the tests post notifications or call the shared Application
 * to trigger them. Subscribing happens when the plugin is built, and both dispose and destruction
 * end it. The class name links the last parts, since it is set by the registry and selects the
 * resource bundle.
 */
#include "FakeWebViewEngine.hpp"
#include "Platform/Application.hpp"
#include "Platform/HeadlessView.hpp"
#include "Platform/NotificationCenter.hpp"
#include "RecordingPlugin.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVCommandDelegateImpl.hpp"
#include "TEVPluginNotifications.hpp"
#include "TemporaryAppPackage.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TEVPluginTest, ResetIsHeardOnlyFromTheWebViewThePluginServes) {
    FakeWebViewEngine engine({0, 0, 10, 10});
    Platform::HeadlessView otherWebView;
    RecordingPlugin served(&engine);
    RecordingPlugin unattached(nullptr); // built while there was no web view: hears every reset

    auto& center = Platform::NotificationCenter::defaultCenter();
    // The sender decides who hears a reset. This post counts for the unattached plugin only; the
    // next, sent by the served view, brings the counts to 1 and 2.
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

TEST(TEVPluginTest, DisposeClearsEveryLinkAndSubscription) {
    FakeWebViewEngine engine({0, 0, 10, 10});
    RecordingPlugin plugin(&engine);
    auto delegate =
        std::make_shared<TEVCommandDelegateImpl>(nullptr, std::weak_ptr<TEVCommandQueue>());
    plugin.setCommandDelegate(delegate);
    // Confirms the link exists first, so that the null after dispose proves something. The test
    // keeps its own reference to the delegate, so the null cannot come from the delegate having
    // died.
    ASSERT_EQ(plugin.commandDelegate(), delegate);
    plugin.dispose();
    EXPECT_EQ(plugin.viewController(), nullptr);
    EXPECT_EQ(plugin.commandDelegate(), nullptr);
    EXPECT_EQ(plugin.webViewEngine(), nullptr);
    EXPECT_EQ(plugin.webView(), nullptr);
    // A plugin kept alive past its host hears nothing more of the application.
    Platform::Application::shared().willTerminate();
    // Sent by the web view this plugin used to serve, which is the sender it would have answered
    // before dispose.
    Platform::NotificationCenter::defaultCenter().post(TEVPluginResetNotification,
                                                       engine.engineWebView());
    EXPECT_EQ(plugin.terminations, 0);
    EXPECT_EQ(plugin.resets, 0);
}

TEST(TEVPluginTest, OptionalHooksHaveNoOpinion) {
    RecordingPlugin plugin(nullptr);
    const auto request = Platform::URLRequest{*Platform::URL::parse("https://example.org/")};
    EXPECT_FALSE(
        plugin.shouldOverrideLoadWithRequest(request, Platform::NavigationType::LinkActivated));
}

TEST(TEVPluginTest, ActionsAreFoundByExactName) {
    RecordingPlugin plugin(nullptr);
    // The name must match in full: another case, a trailing colon or an empty name finds nothing.
    EXPECT_NE(plugin.actionNamed("echo"), nullptr);
    EXPECT_EQ(plugin.actionNamed("Echo"), nullptr);
    EXPECT_EQ(plugin.actionNamed("echo:"), nullptr);
    EXPECT_EQ(plugin.actionNamed(""), nullptr);
}

TEST(TEVClassRegistryTest, CreatesOnlyWhatTheTableNamesAndTagsTheClassName) {
    TEVClassRegistry registry;
    registry.addPlugin<RecordingPlugin>("Recorder");
    registry.addEngine<FakeWebViewEngine>("Engine");

    // Plugins and engines are created by separate calls, and asking for a name of the other kind
    // gives null. The created object carries the name from the table, Recorder, not that of its
    // C++ class.
    auto plugin = registry.createPlugin("Recorder", nullptr);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->className(), "Recorder");
    EXPECT_EQ(registry.createPlugin("recorder", nullptr), nullptr);
    EXPECT_EQ(registry.createPlugin("Engine", nullptr), nullptr) << "an engine needs a frame";
    EXPECT_EQ(registry.createEngine("Recorder", {}), nullptr) << "a plugin is no engine";

    auto engine = registry.createEngine("Engine", {0, 0, 320, 480});
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->className(), "Engine");
    // A cast to a reference throws if the created object does not implement the engine protocol.
    EXPECT_EQ(dynamic_cast<TEVWebViewEngineProtocol&>(*engine).engineWebView()->size(),
              (Platform::Size{320, 480}));
    // The shared registry is separate from the local one above and already has its own entries.
    EXPECT_TRUE(TEVClassRegistry::shared().contains("TEVLaunchScreen"));
}

TEST(TEVClassRegistryTest, AReadyMadePluginIsNamedByItsClass) {
    RecordingPlugin plugin(nullptr);
    EXPECT_EQ(plugin.className(), "RecordingPlugin");
}

TEST(TEVPluginResourcesTest, FindsTranslationsAndImagesInTheClassBundle) {
    TemporaryAppPackage package;
    // The XML declaration must be the very first thing in the file, so the raw string opens
    // directly with it.
    const std::string strings = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>greeting</key><string>Hallo</string></dict></plist>)";
    package.write("Foo.bundle/Base.lproj/Localizable.strings", strings);
    package.write("Foo.bundle/bar.png", "png");
    package.write("Foo.bundle/icon.svg", "svg");
    package.install();

    RecordingPlugin plugin(nullptr);
    // The class name selects Foo.bundle for all the lookups below. A missing key comes back as
    // itself, "bar" finds bar.png, a name with an extension is used as given, and a path leading
    // out of the bundle gives nothing.
    plugin.setClassName("Foo");
    EXPECT_EQ(plugin.pluginLocalizedString("greeting"), "Hallo");
    EXPECT_EQ(plugin.pluginLocalizedString("missing"), "missing");
    EXPECT_EQ(plugin.pluginImageResource("bar"), package.root() / "Foo.bundle/bar.png");
    EXPECT_EQ(plugin.pluginImageResource("icon.svg"), package.root() / "Foo.bundle/icon.svg");
    EXPECT_EQ(plugin.pluginImageResource("../config"), std::nullopt);

    // No Other.bundle was written, so the key itself is returned again.
    plugin.setClassName("Other");
    EXPECT_EQ(plugin.pluginLocalizedString("greeting"), "greeting");
}

} // namespace
