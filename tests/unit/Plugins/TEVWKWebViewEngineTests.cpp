/*
 * Tests the web view engine that serves the app from its own scheme, using a fake web view factory
 * that records configurations, loads and scripts. A launch writes the config, makes the host and
 * so creates a web view; the helpers then look at the newest one. Content is read by handing a
 * fake task to the recorded scheme handler. Preferences, packaged files and the dialog presenter
 * have to be in place before the launch, and the kept snapshot choice lives in standard defaults
 * that outlast a single host.
 */
#include "FakeSchemeTask.hpp"
#include "FakeWebViewFactory.hpp"
#include "HostFixture.hpp"
#include "Platform/SandboxFolders.hpp"
#include "Platform/URLLauncher.hpp"
#include "Platform/UserDefaults.hpp"
#include "PrivateFolders.hpp"
#include "ScriptedDialogPresenter.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVWKServerBasePath.hpp"
#include "TEVWKWebViewEngine.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace {

// The app's own folders and defaults live here, not in the user's.
[[maybe_unused]] const PrivateXdgEnvironment* const xdg = registerPrivateXdgEnvironment();

namespace fs = std::filesystem;

// The value goes in unescaped, so callers must pass text that is valid inside an XML attribute.
std::string preference(std::string_view name, std::string_view value) {
    return "<preference name=\"" + std::string(name) + "\" value=\"" + std::string(value) + "\"/>";
}

TEVInvokedUrlCommand command(std::string action, Platform::JsonValue arguments) {
    return TEVInvokedUrlCommand(std::move(arguments), "WK1", "TEVWKWebViewEngine",
                                std::move(action));
}

class WKEngineTest : public HostFixture {
protected:
    // Runs before a test's own launch, so the engine can be found by name and both folders have an
    // index whose text tells which one was served.
    WKEngineTest() {
        TEVClassRegistry::shared().addEngine<TEVWKWebViewEngine>("TEVWKWebViewEngine");
        package.write("www/index.html", "www index");
        snapshot = TEVWKServerBasePath::snapshotsFolder() / "v2";
        fs::create_directories(snapshot);
        std::ofstream(snapshot / "index.html") << "snapshot index";
        // The standard defaults are shared by the tests of a process, so a choice kept by an
        // earlier test would change the folder served here.
        Platform::UserDefaults::standard().removeObject(TEVWKServerBasePath::serverBasePathKey);
    }
    ~WKEngineTest() override {
        // A test's opener may refer to that test's local variables, which are gone by now.
        Platform::URLLauncher::setOpener({});
        fs::remove_all(snapshot);
    }

    void launch(std::string_view extra = {}) {
        writeConfig(preference("TevaraWebViewEngine", "TEVWKWebViewEngine") + std::string(extra));
        makeHost();
    }
    // Hides the fixture's own engine() and gives the engine under test. Since it is looked up in
    // the current host on each call, it stays right after another launch.
    TEVWKWebViewEngine& engine() {
        auto* engine = dynamic_cast<TEVWKWebViewEngine*>(host().webViewEngine());
        EXPECT_NE(engine, nullptr);
        return *engine;
    }
    // A test may launch several times, so this takes the newest creation. At least one launch must
    // have happened.
    const Platform::WebViewConfiguration& configuration() {
        return factory->creations().back().configuration;
    }
    FakeWebView& webView() { return *factory->creations().back().webView; }
    std::string lastLoaded() { return webView().loadedRequests.back().url.absoluteString(); }
    // The body is read as soon as the handler returns, so the answer has to be complete by then.
    std::string serve(const std::string& url) {
        auto task = FakeSchemeTask::make(url);
        configuration().schemeTaskHandler(task);
        return task->bodyText();
    }

    InstalledFakeWebViewFactory factory;
    fs::path snapshot;
};

TEST_F(WKEngineTest, ThePreferenceChoosesItAndTheAppComesFromItsScheme) {
    launch();
    EXPECT_EQ(engine().localServer(), "quarra://localhost");
    EXPECT_EQ(configuration().customScheme, "quarra");
    EXPECT_EQ(host().appScheme(), "quarra");
    EXPECT_NE(configuration().processPool, Platform::WebViewConfiguration().processPool)
        << "the default engine's pages would share its processes";
    EXPECT_FALSE(configuration().mediaPlaybackRequiresUserGesture);
    EXPECT_TRUE(configuration().mediaPlaybackAllowsInline);
    EXPECT_EQ(lastLoaded(), "quarra://localhost/");
    EXPECT_EQ(serve("quarra://localhost/"), "www index");
    EXPECT_EQ(engine().basePath(), package.root() / "www");
    EXPECT_TRUE(log.contains("Using Quarra WKWebView"));
    EXPECT_TRUE(log.contains("TEVWKWebViewEngine: WK plugin was not found"));

    // Other files of the web content keep their place below the root.
    package.write("www/sub/page.html", "page");
    // The part below www becomes the path, and query and fragment stay: www/sub/page.html?a=1#top
    // turns into /sub/page.html?a=1#top on the app's server.
    engine().loadRequest({Platform::URL::fileURLWithPath(package.root() / "www/sub/page.html")
                              .resolve("?a=1#top")
                              .value()});
    EXPECT_EQ(lastLoaded(), "quarra://localhost/sub/page.html?a=1#top");
}

TEST_F(WKEngineTest, SchemeAndHostFollowThePreferences) {
    // "https" and "file" are not accepted as the app's scheme and fall back to "quarra". A custom
    // one is used in lower case, so "MyApp" gives "myapp".
    const struct {
        std::string extra;
        std::string server;
    } cases[] = {
        {preference("iosScheme", "https"), "quarra://localhost"},
        {preference("iosScheme", "file"), "quarra://localhost"},
        {preference("iosScheme", "MyApp") + preference("Hostname", "app"), "myapp://app"},
    };
    for (const auto& [extra, server] : cases) {
        launch(extra);
        EXPECT_EQ(engine().localServer(), server) << extra;
        EXPECT_EQ(lastLoaded(), server + "/") << extra;
    }
}

TEST_F(WKEngineTest, PackagedScriptsAreInjectedWithTheServerURL) {
    package.write("www/wk-plugin.js", "window.wk = 1;");
    package.write("www/tevara.js", "var pathPrefix = findTevaraPath(); go(pathPrefix);");
    launch(preference("AutoInjectTevara", "true"));
    const auto& scripts = configuration().documentStartScripts;
    // Stops the test here on a wrong count, since the lines below index the list.
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[0], "window.wk = 1;window.WEBVIEW_SERVER_URL = 'quarra://localhost';");
    // The call findTevaraPath() is replaced by a quoted text made of the server address, the full
    // path of www and a closing slash; the rest of the script stays as it was.
    EXPECT_EQ(scripts[1], "var pathPrefix = 'quarra://localhost" + (package.root() / "www").string() +
                              "/'; go(pathPrefix);");
    // The media server's address, for the app's own pages only.
    EXPECT_TRUE(engine().mediaURL().starts_with("http://127.0.0.1:")) << engine().mediaURL();
    // The page's origin is put in lower case before it is compared with the server address. The
    // media address is taken from the engine, as only its beginning is fixed.
    EXPECT_EQ(scripts[2], "if ((location.protocol + '//' + location.host).toLowerCase() === "
                          "\"quarra://localhost\") window.WEBVIEW_MEDIA_URL = \"" +
                              engine().mediaURL() + "\";");
    EXPECT_TRUE(log.contains("TEVWKWebViewEngine: auto injecting tevara"));
}

TEST_F(WKEngineTest, ThePageSwitchesTheServedFolderAndKeepsIt) {
    launch();
    engine().setServerBasePath(command("setServerBasePath", {snapshot.string()}));
    EXPECT_EQ(engine().basePath(), snapshot);
    EXPECT_EQ(lastLoaded(), "quarra://localhost/");
    // The address loaded is the same before and after the switch, so only the served text shows
    // that the folder changed.
    EXPECT_EQ(serve("quarra://localhost/"), "snapshot index");

    // Folders that are not the app's own are refused and change nothing.
    for (const Platform::JsonValue& refused :
         {Platform::JsonValue("/etc"), Platform::JsonValue("relative/v2"), Platform::JsonValue(7),
          Platform::JsonValue()}) {
        // A reload would ask for the same address again, so the number of loads is compared
        // instead of the last one.
        const auto loads = webView().loadedRequests.size();
        engine().setServerBasePath(command("setServerBasePath", {refused}));
        EXPECT_EQ(engine().basePath(), snapshot) << refused.dump();
        EXPECT_EQ(webView().loadedRequests.size(), loads) << refused.dump();
    }

    // Takes no folder: the one being served now is kept, by its name "v2".
    engine().persistServerBasePath(command("persistServerBasePath", Platform::JsonValue::array()));
    EXPECT_EQ(Platform::UserDefaults::standard().objectForKey("serverBasePath"), "v2");

    launch(); // the next launch of the same build
    EXPECT_EQ(engine().basePath(), snapshot);
    EXPECT_EQ(serve("quarra://localhost/"), "snapshot index");

    launch(preference("DisableDeploy", "yes"));
    EXPECT_EQ(engine().basePath(), package.root() / "www");
}

TEST_F(WKEngineTest, AllowedIntentLinksOpenInTheSystemsApps) {
    std::vector<std::string> opened;
    Platform::URLLauncher::setOpener(
        [&](const Platform::URL& url) { opened.push_back(url.absoluteString()); });
    launch(R"(<feature name="IntentAndNavigationFilter">
                <param name="ios-package" value="TEVIntentAndNavigationFilter"/>
                <param name="onload" value="true"/></feature>
              <allow-navigation href="tel:*"/><allow-navigation href="maps:*"/>)");
    auto& delegate = static_cast<Platform::WebViewDelegate&>(engine());
    // False keeps the link out of the web view. The opener must then have received both links, in
    // order.
    for (const auto* url : {"tel:+15551234", "maps:?q=cafe"})
        EXPECT_FALSE(delegate.decidePolicyForNavigationAction(
            webView(), {{Platform::URL::parse(url).value()}}))
            << url;
    EXPECT_EQ(opened, (std::vector<std::string>{"tel:+15551234", "maps:?q=cafe"}));
    // The app's own scheme is let through and stays in the web view, so the opener is not needed
    // for it.
    EXPECT_TRUE(delegate.decidePolicyForNavigationAction(
        webView(), {{Platform::URL::parse("quarra://localhost/next.html").value()}}));
}

TEST_F(WKEngineTest, AFailedLoadIsShownInAnAlert) {
    auto presenter = std::make_shared<ScriptedDialogPresenter>();
    // The presenter is global, so it is set before the launch and taken away again at the end, or
    // later tests would show their dialogs in it.
    Platform::DialogPresenter::setCurrent(presenter);
    launch();
    static_cast<Platform::WebViewDelegate&>(engine()).didFailNavigation(
        webView(), Platform::URL::parse("quarra://localhost/"), "Boom", false);
    ASSERT_EQ(presenter->presented().size(), 1u);
    EXPECT_EQ(presenter->presented()[0].message, "Failed to load webpage with error: Boom");
    EXPECT_EQ(presenter->presented()[0].buttons, (std::vector<std::string>{"OK"}));
    Platform::DialogPresenter::setCurrent(nullptr);
}

} // namespace
