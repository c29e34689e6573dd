/*
 * Runs the real TEVWebViewEngine inside a host built from a written configuration, with fake web
 * views that record what they are told to load, evaluate or reload. A test writes the
 * configuration first, then makes the host, since the engine takes its settings while the host is
 * built. It then plays the web view's part by calling the engine through the delegate, and reads
 * the outcome from the fake, the log and the posted notifications. Several tests make one host
 * after another; the helpers look at the latest web view, so references taken from an earlier host
 * must not be used afterwards.
 */
#include "FakeSchemeTask.hpp"
#include "FakeWebViewFactory.hpp"
#include "HostFixture.hpp"
#include "Platform/Application.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/Text.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVCommandDelegateImpl.hpp"
#include "TEVCommandQueue.hpp"
#include "TEVPluginNotifications.hpp"
#include "TEVPluginResult.hpp"
#include "TEVPreferences.hpp"
#include "TEVWebViewEngine.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The tests count this text in the log, so it has to match the engine's message to the letter,
// inner quotes included.
const char kMediaTypesWarning[] = "Invalid \"MediaTypesRequiringUserActionForPlayback\" was "
                                  "detected. Fallback to default value of \"all\" types.";

// The value goes into the attribute as it is, without XML escaping. A caller whose value holds a
// double quote or a less-than sign must pass the entities itself, as the host name test does.
std::string preference(std::string_view name, std::string_view value) {
    return "<preference name=\"" + std::string(name) + "\" value=\"" + std::string(value) + "\"/>";
}

// Expected URLs are built with the platform's own conversion, so a path with a space gets the same
// spelling here as in a request parsed from that text.
std::string fileUrlOf(const std::filesystem::path& path) {
    return Platform::URL::fileURLWithPath(path).absoluteString();
}

// A text that does not parse fails the test but does not end it: the caller gets an empty URL
// instead of a read from an empty optional. ASSERT_TRUE would not compile here, as it needs a
// function that returns void.
Platform::URL parsed(std::string_view text) {
    const auto url = Platform::URL::parse(text);
    EXPECT_TRUE(url) << text;
    return url.value_or(Platform::URL());
}

// The string a document-start script "window.TEV_ASSETS_URL = <JSON string literal>;" assigns,
// or nullopt when the script has another shape.
std::optional<std::string> assignedAssetsURL(const std::string& script) {
    // The prefix is 24 characters long. For a script that assigns "a" in quotes, 28 characters in
    // all, the part parsed below starts at 24 and is 28 - 24 - 1 = 3 long: the quoted literal
    // without the semicolon.
    const std::string prefix = "window.TEV_ASSETS_URL = ";
    if (!script.starts_with(prefix) || !script.ends_with(";"))
        return std::nullopt;
    // The false turns parse exceptions off. A broken literal then gives a value that is not a
    // string, and the caller sees nullopt, which differs from the URL it expects.
    const auto literal = Platform::JsonValue::parse(
        script.substr(prefix.size(), script.size() - prefix.size() - 1), nullptr, false);
    return literal.is_string() ? std::optional(literal.get<std::string>()) : std::nullopt;
}

// A plugin with a navigation hook that gives a set answer and records what it was asked.
class NavigationJudge : public TEVPlugin {
public:
    NavigationJudge(std::string name, std::optional<bool> answer)
        : TEVPlugin(nullptr), answer_(answer) {
        setClassName(std::move(name));
    }

    // Both records get one entry per call, so entries at the same index belong to the same request
    // as long as a test clears neither. The answer is the one given at construction, whatever the
    // URL; nullopt stands for no opinion.
    std::optional<bool> shouldOverrideLoadWithRequest(const Platform::URLRequest& request,
                                                      Platform::NavigationType type) override {
        asked.emplace_back(request.url.absoluteString(), type);
        mainDocuments.push_back(request.mainDocumentURL
                                    ? std::optional(request.mainDocumentURL->absoluteString())
                                    : std::nullopt);
        return answer_;
    }

    std::vector<std::pair<std::string, Platform::NavigationType>> asked;
    std::vector<std::optional<std::string>> mainDocuments;

private:
    std::optional<bool> answer_;
};

// A host whose engine is the real TEVWebViewEngine, on fake web views.
class EngineTest : public HostFixture {
protected:
    // The class must be registered under this name before a host looks its engine up. The
    // constructor runs before the test body, so it comes ahead of the first makeHost().
    EngineTest() { TEVClassRegistry::shared().addEngine<TEVWebViewEngine>("TEVWebViewEngine"); }

    // The cast also proves that the host took the real engine and not another one. The result
    // belongs to the present host's engine and has to be fetched again after makeHost().
    TEVWebViewEngine& webEngine() {
        auto* engine = dynamic_cast<TEVWebViewEngine*>(host().webViewEngine());
        EXPECT_NE(engine, nullptr);
        return *engine;
    }

    // The last creation is the web view of the host made last, which lets a test that builds
    // several hosts in a loop use the same helpers in each round.
    const FakeWebViewFactory::Creation& creation() {
        EXPECT_FALSE(factory->creations().empty());
        return factory->creations().back();
    }
    const Platform::WebViewConfiguration& configuration() { return creation().configuration; }
    // The creation holds a plain pointer beside a lifetime handle. The handle is checked first, so
    // a web view that is already gone shows up as a failed expectation before the pointer is
    // followed.
    FakeWebView& webView() {
        EXPECT_FALSE(creation().lifetime.expired());
        return *creation().webView;
    }
    // Calls made through this reference take the same way into the engine as those of a web view,
    // which knows its engine by this interface alone.
    Platform::WebViewDelegate& delegate() {
        EXPECT_NE(webView().delegate(), nullptr);
        return *webView().delegate();
    }
    std::vector<std::string> loadedURLs() {
        std::vector<std::string> urls;
        for (const auto& request : webView().loadedRequests)
            urls.push_back(request.url.absoluteString());
        return urls;
    }

    // The judge is registered with the host that exists now, so this must follow makeHost(). The
    // test shares ownership and can read what the judge was asked after the decision.
    std::shared_ptr<NavigationJudge> addJudge(std::string name, std::optional<bool> answer) {
        auto judge = std::make_shared<NavigationJudge>(name, answer);
        host().registerPluginWithPluginName(judge, name);
        return judge;
    }

    // Navigation decision for `url` as the web view asks it, and the URLs announced to the
    // system meanwhile.
    std::pair<bool, std::vector<std::string>>
    decide(std::string_view url, Platform::NavigationType type = Platform::NavigationType::Other) {
        // The observer writes into this local list, so the observation must not outlive the call.
        // It has to be in place before the delegate is asked, because the announcement is posted
        // during the decision.
        std::vector<std::string> announced;
        auto observation = Platform::NotificationCenter::defaultCenter().addObserver(
            TEVPluginHandleOpenURLNotification, [&](const Platform::Notification& notification) {
                // The cast throws if the notification carries something other than a
                // Platform::URL, so the type of the payload is checked along with its value.
                announced.push_back(
                    std::any_cast<Platform::URL>(notification.object).absoluteString());
            });
        const bool allowed =
            delegate().decidePolicyForNavigationAction(webView(), {{parsed(url)}, type});
        return {allowed, announced};
    }

    // The page posts `body` as a value, as any page may: its answers come as scripts.
    std::string postValue(std::string_view body) {
        // The false marks the body as a value that was not posted as text. That flag is the sole
        // difference from postText(), and it decides whether answers come back in the reply or as
        // scripts.
        return delegate().didReceiveScriptMessage(webView(), {body, false}).text;
    }
    // tevara.js posts text and reads the reply.
    std::string postText(std::string_view body) {
        return delegate().didReceiveScriptMessage(webView(), {body, true}).text;
    }

    // True when `expected` appear in the log one after the other.
    bool logHasInOrder(const std::vector<std::string>& expected) {
        // The search wants whole lines in one unbroken run. A line logged in between, or one with
        // extra text around the expected words, makes the result false; an empty list is found in
        // every log.
        const auto lines = log.lines();
        return std::search(lines.begin(), lines.end(), expected.begin(), expected.end()) !=
               lines.end();
    }

    // Built with the fixture, before a test body can make a host, so the web views of the hosts
    // come from this factory.
    InstalledFakeWebViewFactory factory;
};

// MARK: Building the web view

TEST_F(EngineTest, FileModeLoadsFilesAsThemselves) {
    package.write("www/other.html", "other");
    // The empty scheme stands for a configuration without the preference at all, which has to
    // behave exactly like an explicit "file".
    for (const std::string scheme : {"", "file"}) {
        writeConfig(scheme.empty() ? "" : preference("scheme", scheme));
        makeHost();
        const auto& built = configuration();
        // File mode leaves out the whole set that belongs to the app scheme: no assets URL, no
        // scheme to answer for, no task handler and no script that tells the page about it. The
        // message handler stays, because the page's commands need it in either mode.
        EXPECT_TRUE(webEngine().isFileScheme()) << scheme;
        EXPECT_EQ(webEngine().assetsURL(), std::nullopt) << scheme;
        EXPECT_EQ(host().appScheme(), std::nullopt) << scheme;
        EXPECT_EQ(built.customScheme, std::nullopt) << scheme;
        EXPECT_FALSE(built.schemeTaskHandler) << scheme;
        EXPECT_TRUE(built.documentStartScripts.empty()) << scheme;
        EXPECT_EQ(built.scriptMessageHandlerName, "tevara") << scheme;

        // The query and fragment are there to show that file mode hands a URL on unchanged, where
        // app scheme mode would rewrite it.
        const std::string other = fileUrlOf(package.root() / "www/other.html") + "?y=2#z";
        webEngine().loadRequest({parsed(other)});
        webEngine().loadRequest({parsed("https://example.org/page")});
        // The first entry was loaded while the host was made; the other two are the requests
        // above, in the order they were given.
        EXPECT_EQ(loadedURLs(),
                  (std::vector<std::string>{fileUrlOf(package.root() / "www/index.html"), other,
                                            "https://example.org/page"}))
            << scheme;
        EXPECT_EQ(webView().loadedRequests[0].timeout, std::chrono::seconds(20)) << scheme;
    }
}

TEST_F(EngineTest, TheWebViewIsTheHostsAndFillsItsView) {
    makeHost();
    ASSERT_EQ(factory->creations().size(), 1u);
    // The expected frame starts at the origin and takes its size from the host's view, so the test
    // holds for whatever size the fixture gives that view.
    const Platform::Size size = host().view().size();
    EXPECT_EQ(creation().frame, (Platform::Rect{0, 0, size.width, size.height}));
    // Both sides are compared as Platform::View pointers. With more than one base class, the
    // address of a base part can differ from that of the whole object.
    EXPECT_EQ(host().webView(), static_cast<Platform::View*>(&webView()));
    EXPECT_EQ(webEngine().engineWebView(), host().webView());
    EXPECT_EQ(webView().delegate(), static_cast<Platform::WebViewDelegate*>(&webEngine()));
    EXPECT_TRUE(logHasInOrder(
        {"TEVWebViewEngine will reload WKWebView if required on resume", "Using WKWebView"}));

    // The engine owns its web view and lets it go with the host.
    const auto lifetime = creation().lifetime;
    host_.reset();
    EXPECT_TRUE(lifetime.expired());
}

TEST_F(EngineTest, AnEngineKeptPastItsHostReachesNothingOfIt) {
    writeConfig(preference("scheme", "app"));
    makeHost();
    // This shared pointer is what keeps the engine, and with it the web view, alive after the host
    // is reset. The two references below would dangle without it.
    auto keeper = host().pluginObjects().at("TEVWebViewEngine");
    auto& engine = webEngine();
    FakeWebView& view = webView();
    // The handler is copied out now, since it has to be called later, when there is no host left
    // to ask for the configuration.
    const auto schemeTasks = configuration().schemeTaskHandler;
    delegate().webContentProcessDidTerminate(view); // a reload is planned

    host_.reset();

    EXPECT_EQ(view.delegate(), nullptr);
    EXPECT_EQ(engine.viewController(), nullptr);
    EXPECT_EQ(engine.webViewEngine(), nullptr);
    // Cleared so that the check below sees only what the engine logs after the host has gone. A
    // line here would mean that it still listens for the foreground notification.
    log.clear();
    Platform::NotificationCenter::defaultCenter().post(
        Platform::ApplicationWillEnterForegroundNotification);
    EXPECT_FALSE(log.contains("TEVWebViewEngine shouldReloadWebView::"));
    // A request of the app scheme gets an answer, not silence.
    const auto task = FakeSchemeTask::make("app://localhost/index.html");
    schemeTasks(task);
    EXPECT_TRUE(task->failure.has_value());
    // The condition is never true, so the loop runs for the full 700 ms. That is longer than the
    // 500 ms wait of a first reload, so a planned reload that survived the host would show in
    // reloadCount.
    Platform::MainLoop::runUntil([] { return false; }, std::chrono::milliseconds(700));
    EXPECT_EQ(view.reloadCount, 0);
    EXPECT_TRUE(view.loadedHTML.empty());
}

TEST_F(EngineTest, AppSchemeModeServesPagesFromTheAssetsURL) {
    struct Case {
        std::string preferences;
        std::string appScheme;
        std::string assetsURL;
    };
    // The web's own schemes cannot be taken over by the app, so "https" and "HTTP" both end up as
    // "app". Without a hostname preference the host is "localhost".
    const std::vector<Case> cases = {
        {preference("scheme", "https"), "app", "app://localhost"},
        {preference("scheme", "HTTP"), "app", "app://localhost"},
        {preference("scheme", "app"), "app", "app://localhost"},
        {preference("scheme", "myapp") + preference("hostname", "example"), "myapp",
         "myapp://example"},
        // URLs carry schemes in lower case; so must the scheme the host answers for.
        {preference("scheme", "MyApp"), "myapp", "myapp://localhost"},
    };
    // Every case builds a new host and checks that the parts agree: the scheme the host answers
    // for, the one the web view registers, and the URL in the script all have to name the same
    // origin, or pages would be asked for where no handler listens.
    for (const auto& testCase : cases) {
        writeConfig(testCase.preferences);
        makeHost();
        const auto& built = configuration();
        EXPECT_FALSE(webEngine().isFileScheme()) << testCase.preferences;
        EXPECT_EQ(host().appScheme(), testCase.appScheme) << testCase.preferences;
        EXPECT_EQ(webEngine().assetsURL(), testCase.assetsURL) << testCase.preferences;
        EXPECT_EQ(built.customScheme, testCase.appScheme) << testCase.preferences;
        EXPECT_TRUE(built.schemeTaskHandler) << testCase.preferences;

        ASSERT_EQ(built.documentStartScripts.size(), 1u) << testCase.preferences;
        // Parsing the literal compares its meaning, so a different but equal JSON spelling passes
        // too. The check after the loop pins the exact text for one plain case.
        EXPECT_EQ(assignedAssetsURL(built.documentStartScripts[0]), testCase.assetsURL)
            << built.documentStartScripts[0];

        // The start page the web view is given is one the navigation decision lets through.
        ASSERT_EQ(webView().loadedRequests.size(), 1u) << testCase.preferences;
        const std::string startURL = loadedURLs()[0];
        EXPECT_EQ(startURL, testCase.assetsURL + "/index.html") << testCase.preferences;
        // The empty list matters as much as the true: a start page that was announced to the
        // system as a foreign URL would have been refused.
        EXPECT_EQ(decide(startURL), std::pair(true, std::vector<std::string>{}))
            << testCase.preferences;
    }
    // The literal as it stands for a plain scheme and host.
    writeConfig(preference("scheme", "myapp") + preference("hostname", "example"));
    makeHost();
    EXPECT_EQ(configuration().documentStartScripts,
              std::vector<std::string>{"window.TEV_ASSETS_URL = \"myapp://example\";"});
}

TEST_F(EngineTest, AHostNameCannotBreakOutOfTheAssetsScript) {
    // The entities are needed because the value stands in a double-quoted XML attribute. Once the
    // configuration is read, the host name holds single quotes, a backslash, a double quote and a
    // closing script tag.
    writeConfig(preference("scheme", "myapp") +
                preference("hostname", "x';alert(1);'\\&quot;&lt;/script>"));
    makeHost();
    EXPECT_EQ(webEngine().assetsURL(), "myapp://x';alert(1);'\\\"</script>");
    ASSERT_EQ(configuration().documentStartScripts.size(), 1u);
    // If the double quote or the backslash went into the script unescaped, the literal would end
    // early or change, and assignedAssetsURL() would return nullopt or another text.
    EXPECT_EQ(assignedAssetsURL(configuration().documentStartScripts[0]), webEngine().assetsURL())
        << configuration().documentStartScripts[0];
}

TEST_F(EngineTest, StartPageIsLoadedThroughTheAppScheme) {
    package.write("www/pages/start.html", "start");
    struct Case {
        std::string startPage;
        std::string expected;
    };
    // Query and fragment are part of the start page text and must arrive in the URL as such. If
    // they were taken for part of a file name, the question mark and hash would be escaped or the
    // file not found.
    const std::vector<Case> cases = {
        {"index.html", "app://localhost/index.html"},
        {"index.html?x=1", "app://localhost/index.html?x=1"},
        {"index.html#top", "app://localhost/index.html#top"},
        {"index.html?x=1#top", "app://localhost/index.html?x=1#top"},
        {"pages/start.html?x=1", "app://localhost/pages/start.html?x=1"},
    };
    for (const auto& testCase : cases) {
        writeConfig(preference("scheme", "app") + "<content src=\"" + testCase.startPage + "\"/>");
        makeHost();
        EXPECT_EQ(loadedURLs(), std::vector<std::string>{testCase.expected}) << testCase.startPage;
        // at(0) throws when nothing was loaded, which ends the test cleanly where an index would
        // read past the end.
        EXPECT_EQ(webView().loadedRequests.at(0).timeout, std::chrono::seconds(20));
    }
}

TEST_F(EngineTest, OtherFileURLsBecomeTheAssetsURLAndTheirPath) {
    package.write("www/other.html", "other");
    package.write("www/my page.html", "spaced");
    writeConfig(preference("scheme", "app") + R"(<content src="index.html?x=1"/>)");
    makeHost();
    const std::string start = fileUrlOf(package.root() / "www/index.html");
    // "file://" + path: the assets URL takes the place of the scheme and empty host.
    auto underAssets = [](const std::string& fileURL) {
        return "app://localhost" + fileURL.substr(std::string("file://").size());
    };
    const std::string other = fileUrlOf(package.root() / "www/other.html");
    const std::string spaced = fileUrlOf(package.root() / "www/my page.html");
    struct Case {
        std::string requested;
        std::string expected;
    };
    // The start page is the one file that gets a short URL. Its configured text is
    // "index.html?x=1", so a bare request for the file gives that query back, while "?z=3#top"
    // puts its own query in place of "x=1". URLs that are not file URLs pass unchanged.
    const std::vector<Case> cases = {
        {other, underAssets(other)},
        {other + "?y=2#part", underAssets(other) + "?y=2#part"},
        {other + "#part", underAssets(other) + "#part"},
        {spaced, underAssets(spaced)},
        {fileUrlOf("/etc/hostname"), "app://localhost/etc/hostname"},
        // The start page file is named by the start page text, query included; a query of
        // the request replaces that one.
        {start, "app://localhost/index.html?x=1"},
        {start + "?z=3#top", "app://localhost/index.html?z=3#top"},
        {"https://example.org/a?b#c", "https://example.org/a?b#c"},
        {"about:blank", "about:blank"},
    };
    for (const auto& testCase : cases) {
        // Drops the start page load and the load of the case before, so exactly one request is
        // left to look at.
        webView().loadedRequests.clear();
        // Seven seconds differs from the 20 seconds used for the start page, so the check shows
        // that a rewritten request keeps its own timeout.
        webEngine().loadRequest({parsed(testCase.requested), std::chrono::seconds(7)});
        ASSERT_EQ(webView().loadedRequests.size(), 1u) << testCase.requested;
        EXPECT_EQ(loadedURLs()[0], testCase.expected) << testCase.requested;
        EXPECT_EQ(webView().loadedRequests[0].timeout, std::chrono::seconds(7));
    }
}

// MARK: Configuration from the preferences

TEST_F(EngineTest, MediaTypesRequiringUserAction) {
    struct Case {
        std::optional<std::string> value;
        bool requiresGesture;
        bool warns;
    };
    // Only the exact word "none" lifts the need for a user gesture. The comparison minds case:
    // "NONE" and "Video" are unknown words, which warn and fall back to requiring one. An empty
    // value warns as well, but an absent one does not.
    const std::vector<Case> cases = {
        {std::nullopt, true, false}, {"none", false, false}, {"audio", true, false},
        {"video", true, false},      {"all", true, false},   {"Video", true, true},
        {"NONE", true, true},        {"", true, true},
    };
    for (const auto& testCase : cases) {
        TEVPreferences settings;
        // An absent preference is left unset, not set to an empty text, because the two cases
        // differ in whether they warn.
        if (testCase.value)
            settings.setTevaraSetting(*testCase.value, "MediaTypesRequiringUserActionForPlayback");
        log.clear();
        // The function is static and needs only the settings, so no host is made and no other part
        // adds lines to the log.
        const auto built = TEVWebViewEngine::createConfigurationFromSettings(settings);
        const std::string label = testCase.value.value_or("(absent)");
        EXPECT_EQ(built.mediaPlaybackRequiresUserGesture, testCase.requiresGesture) << label;
        EXPECT_EQ(log.count(kMediaTypesWarning), testCase.warns ? 1u : 0u) << label;
    }
}

TEST_F(EngineTest, UserAgentPreferences) {
    struct Case {
        std::optional<std::string> overrideUserAgent, appendUserAgent;
        std::optional<std::string> customUserAgent, userAgentSuffix;
    };
    // With a whole user agent the suffix is not read: the web view's agent is replaced, suffix
    // and all.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"Whole/1.0", std::nullopt, "Whole/1.0", std::nullopt},
        {std::nullopt, "Suffix/2.0", std::nullopt, "Suffix/2.0"},
        {"Whole/1.0", "Suffix/2.0", "Whole/1.0", std::nullopt},
    };
    for (const auto& testCase : cases) {
        TEVPreferences settings;
        if (testCase.overrideUserAgent)
            settings.setTevaraSetting(*testCase.overrideUserAgent, "OverrideUserAgent");
        if (testCase.appendUserAgent)
            settings.setTevaraSetting(*testCase.appendUserAgent, "AppendUserAgent");
        const auto built = TEVWebViewEngine::createConfigurationFromSettings(settings);
        const std::string label = testCase.overrideUserAgent.value_or("-") + " / " +
                                  testCase.appendUserAgent.value_or("-");
        EXPECT_EQ(built.customUserAgent, testCase.customUserAgent) << label;
        // Where the whole agent is replaced, the suffix would have no effect, so its value is left
        // open in those cases.
        if (!testCase.customUserAgent) {
            EXPECT_EQ(built.userAgentSuffix, testCase.userAgentSuffix) << label;
        }
    }
}

TEST_F(EngineTest, SwitchesAndSizesFromThePreferences) {
    struct Case {
        std::string preferences;
        bool inline_, inspectable;
        double minimumFontSize;
    };
    // The first case gives the defaults: no inline playback, an inspectable web view and a minimum
    // font size of 0. The last one shows that "TRUE" in capitals counts as true.
    const std::vector<Case> cases = {
        {"", false, true, 0},
        {preference("AllowInlineMediaPlayback", "true") +
             preference("InspectableWebview", "false") + preference("MinimumFontSize", "12.5"),
         true, false, 12.5},
        {preference("InspectableWebview", "TRUE") + preference("MinimumFontSize", "9"), false, true,
         9},
    };
    for (const auto& testCase : cases) {
        writeConfig(testCase.preferences);
        makeHost();
        EXPECT_EQ(configuration().mediaPlaybackAllowsInline, testCase.inline_)
            << testCase.preferences;
        // One preference drives two switches, the developer tools and the copying of console
        // messages to the log, so both are held against the same expected value.
        EXPECT_EQ(configuration().developerExtras, testCase.inspectable) << testCase.preferences;
        EXPECT_EQ(configuration().consoleToLog, testCase.inspectable) << testCase.preferences;
        EXPECT_EQ(configuration().minimumFontSize, testCase.minimumFontSize)
            << testCase.preferences;
    }
}

TEST_F(EngineTest, PreferencesAreReadInTheirOrderAndAbsentOnesLogTheirDefault) {
    // Log readers rely on these lines, those without a WebKitGTK switch included.
    const auto notDefined = [](std::string_view name, bool fallback) {
        // The default is written in capitals inside quotes, whatever the type of the preference,
        // and the tests compare the whole line.
        return "The preference key \"" + std::string(name) +
               "\" is not defined and will default to \"" + (fallback ? "TRUE" : "FALSE") + "\"";
    };
    const auto defaultLines = [&](const std::vector<std::pair<std::string, bool>>& absent) {
        std::vector<std::string> lines;
        for (const auto& [name, fallback] : absent)
            lines.push_back(notDefined(name, fallback));
        return lines;
    };
    const auto engineLines = [&] {
        std::vector<std::string> lines;
        // Keeps the lines about missing preferences and drops the one for AutoHideSplashScreen,
        // which has the same wording but is not among the preferences listed in this test.
        for (const auto& line : log.lines())
            if (line.find("is not defined and will default to") != std::string::npos &&
                line.find("AutoHideSplashScreen") == std::string::npos)
                lines.push_back(line);
        return lines;
    };

    writeConfig();
    makeHost();
    // The lists are compared as vectors, so the order of reading is checked as well as the set of
    // names. Moving a read inside the engine would fail here.
    EXPECT_EQ(engineLines(), defaultLines({{"AllowNewWindows", false},
                                           {"AllowInlineMediaPlayback", false},
                                           {"SuppressesIncrementalRendering", false},
                                           {"MediaPlaybackAllowsAirPlay", true},
                                           {"InspectableWebview", true},
                                           {"DisallowOverscroll", false},
                                           {"AllowBackForwardNavigationGestures", false},
                                           {"Allow3DTouchLinkPreview", true}}));

    // A preference that is set is read without a line; the older AirPlay name is read only when
    // set.
    log.clear();
    // Names are matched without regard to case: the lower-case "disallowoverscroll" silences the
    // line for DisallowOverscroll. The older AirPlay name does not stand in for the newer one,
    // whose default line is still expected below.
    writeConfig(preference("SuppressesIncrementalRendering", "true") +
                preference("AllowsAirPlayForMediaPlayback", "false") +
                preference("disallowoverscroll", "true") + preference("AllowNewWindows", "1"));
    makeHost();
    EXPECT_EQ(engineLines(), defaultLines({{"AllowInlineMediaPlayback", false},
                                           {"MediaPlaybackAllowsAirPlay", true},
                                           {"InspectableWebview", true},
                                           {"AllowBackForwardNavigationGestures", false},
                                           {"Allow3DTouchLinkPreview", true}}));
}

TEST_F(EngineTest, BackForwardGesturesFromPreferencesInfoAndThePage) {
    writeConfig(preference("AllowBackForwardNavigationGestures", "true"));
    makeHost();
    EXPECT_TRUE(webView().allowsBackForwardNavigationGestures);

    // Replaces the configuration, so the preference is absent again and the gestures are off. The
    // feature makes the engine reachable as a plugin, which the page's commands further down
    // depend on.
    writeConfig(R"(<feature name="TEVWebViewEngine">)"
                R"(<param name="ios-package" value="TEVWebViewEngine"/></feature>)");
    makeHost();
    EXPECT_FALSE(webView().allowsBackForwardNavigationGestures);

    // The value arrives as the text "1" and still switches the gestures on.
    webEngine().updateWithInfo(
        {{"kTEVWebViewEngineWebViewPreferences", {{"AllowBackForwardNavigationGestures", "1"}}}});
    EXPECT_TRUE(webView().allowsBackForwardNavigationGestures);
    // A value that is not a map is passed over: the gestures stay as the update before left them,
    // and nothing is thrown.
    webEngine().updateWithInfo({{"kTEVWebViewEngineWebViewPreferences", "not a map"}});
    EXPECT_TRUE(webView().allowsBackForwardNavigationGestures);

    // The page action: true or a non-zero number turns them on, anything else off. Each case
    // flips the switch.
    struct Case {
        std::string argument;
        bool allowed;
    };
    // The gestures are on when the loop starts, so "false" is already a change and each case
    // undoes the one before it. With 0.5 the number is shown not to be cut to an integer first,
    // which would make it zero.
    const std::vector<Case> cases = {
        {"false", false},   {"2", true},    {"null", false}, {"1", true},
        {"\"yes\"", false}, {"true", true}, {"0", false},    {"0.5", true},
    };
    for (const auto& testCase : cases) {
        postValue(R"(["cb","TEVWebViewEngine","allowsBackForwardNavigationGestures",[)" +
                  testCase.argument + "]]");
        EXPECT_EQ(webView().allowsBackForwardNavigationGestures, testCase.allowed)
            << testCase.argument;
    }
    // An empty argument list counts as off. The last case of the table left the gestures on, so
    // this too is a real change.
    postValue(R"(["cb","TEVWebViewEngine","allowsBackForwardNavigationGestures",[]])");
    EXPECT_FALSE(webView().allowsBackForwardNavigationGestures);
    // No result goes back to the page.
    drainMainLoop();
    EXPECT_TRUE(webView().evaluatedScripts.empty());
}

// MARK: The page's commands

TEST_F(EngineTest, AValidCommandRunsThePluginAtOnce) {
    makeHost();
    postValue(R"(["cb1","Recorder","note",["hello"]])");
    // The service is found although its name is written in lower case here and "Recorder" above.
    postValue(R"(["cb2","recorder","note",[2]])");
    // The main loop has not run in between, so both commands must have been carried out inside the
    // message call itself. The recorder notes an argument as JSON text, which is why the string
    // keeps its quotes and the number has none.
    EXPECT_EQ(recorder().ran, (std::vector<std::string>{"note:\"hello\"", "note:2"}));
    for (const auto& line : log.lines())
        EXPECT_FALSE(line.starts_with("FAILED pluginJSON")) << line;
}

TEST_F(EngineTest, OnlyAPageThatPostsTextGetsItsAnswersAsTheReply) {
    makeHost();
    // What a reply holds depends on the whole batch running in the message's turn.
    host().commandQueue()->setExecutionBudget(std::chrono::seconds(5));
    drainMainLoop();
    // A posted value is the form every page may use; its answers come as callback scripts.
    EXPECT_EQ(postValue(R"(["cb0","Recorder","echo",["plain"]])"), "");
    // The empty reply and the one script belong together: an answer goes one way or the other, and
    // would reach its callback twice if it took both.
    ASSERT_EQ(webView().evaluatedScripts.size(), 1u);
    EXPECT_EQ(webView().evaluatedScripts.back(),
              "tevara.require('tevara/exec').nativeCallback('cb0',1,\"plain\",0, 1)");

    drainMainLoop();
    // Cleared because the later checks wait for the first new script and look at the last one; the
    // script of cb0 would satisfy the wait too early.
    webView().evaluatedScripts.clear();
    // Even a single answer comes as a list of answers, so the page can read one command's reply
    // and a batch's in the same way.
    EXPECT_EQ(postText(R"(["cb1","Recorder","echo",["hi"]])"), R"([["cb1",1,"hi",0]])");
    // Batch text: every command runs, the answers ready meanwhile come back together.
    EXPECT_EQ(postText(R"([["cb2","Recorder","echo",[1]],[null,"Recorder","note",[2]],)"
                       R"(["cb3","Recorder","echo",[3]]])"),
              R"([["cb2",1,1,0],["cb3",1,3,0]])");
    // The note action sends no result, so there is nothing to put into the reply and its text is
    // empty, not an empty list.
    EXPECT_EQ(postText(R"(["cb4","Recorder","note",[1]])"), "");
    // A background answer is not ready before the reply goes: it comes as a script.
    EXPECT_EQ(postText(R"(["cb5","Recorder","echoInBackground",["later"]])"), "");
    // The answer from the background needs the main loop to reach the web view, so the test waits
    // for it with a time limit.
    ASSERT_TRUE(waitFor([&] { return !webView().evaluatedScripts.empty(); }));
    EXPECT_NE(webView().evaluatedScripts.back().find("nativeCallback('cb5',1,\"later\""),
              std::string::npos);
    EXPECT_EQ(postText(R"(["cb6","Nobody","act",[]])"), "");
    // The command to "Nobody" leaves no trace here. The commands inside the batch appear in the
    // order in which the batch lists them, including the one without a callback.
    EXPECT_EQ(recorder().ran,
              (std::vector<std::string>{"echo:\"plain\"", "echo:\"hi\"", "echo:1", "note:2",
                                        "echo:3", "note:1", "echoInBackground:\"later\""}));

    // A batch posted as a value (commands that carry long texts) reads the reply too, and a long
    // answer goes beside the reply's text. A command that reaches no action is logged as sent.
    drainMainLoop();
    webView().evaluatedScripts.clear();
    // The text is exactly as long as the limit, which shows that the limit itself already counts
    // as long.
    const std::string longText(TEVCommandDelegateImpl::kLongReplyText, 'y');
    using Platform::JsonValue;
    JsonValue batch = JsonValue::array(
        {JsonValue::array({"cb7", "Recorder", "echo", JsonValue::array({longText})}),
         JsonValue::array({"cb8", "Nobody", "act", JsonValue::array({1})}),
         JsonValue::array({"cb9", "Recorder", "echo", JsonValue::array({"short"})})});
    // The text is left empty and the parsed batch is passed by pointer instead. It is a local of
    // this test and has to live until the call returns.
    const auto reply = delegate().didReceiveScriptMessage(webView(), {{}, false, &batch});
    // The long answer has null where its text would be and one more element at the end, while the
    // text itself lies in reply.strings. The command to "Nobody" gets no entry, and the one after
    // it still runs and answers in place.
    EXPECT_EQ(reply.text, R"([["cb7",1,null,0,1],["cb9",1,"short",0]])");
    EXPECT_EQ(reply.strings, std::vector<std::string>{longText});
    EXPECT_TRUE(log.contains(R"(FAILED pluginJSON = ["cb8","Nobody","act",[1]])"));
    EXPECT_TRUE(webView().evaluatedScripts.empty());
}

TEST_F(EngineTest, LargeArrayBuffersComeInPartsOnlyToThePageThatPostedText) {
    makeHost();
    // One byte more than a part holds, the smallest size that needs two parts.
    const Platform::Bytes large(TEVCommandDelegateImpl::kBinaryPartSize + 1, 7);
    // The first drain lets earlier answers come out so that they can be cleared away. The second
    // one delivers the buffer, and what is returned belongs to this one result.
    const auto sendLarge = [&] {
        drainMainLoop();
        webView().evaluatedScripts.clear();
        host().commandDelegate()->sendPluginResult(
            TEVPluginResult::messageAsArrayBuffer(TEVCommandStatus_OK, large), "big");
        drainMainLoop();
        return webView().evaluatedScripts;
    };
    // Besides the single script, the buffer must be written out inside the callback itself, as an
    // object with its data as text.
    const auto inOneMessage = [](const std::vector<std::string>& scripts) {
        return scripts.size() == 1 &&
               scripts[0].find(R"(nativeCallback('big',1,{"TEVType":"ArrayBuffer","data":")") !=
                   std::string::npos;
    };
    EXPECT_TRUE(inOneMessage(sendLarge())) << "before the page said anything";
    // A message alone is not enough: a page that posts values has not shown that it can put parts
    // together, so it still gets the buffer whole.
    postValue(R"(["cb","Recorder","note",[]])");
    EXPECT_TRUE(inOneMessage(sendLarge())) << "a page that posts values";
    postText(R"(["cb","Recorder","note",[]])");
    const auto scripts = sendLarge();
    ASSERT_EQ(scripts.size(), 4u) << "how many replies went before, two parts, the callback";
    // postText() was called once on this page, hence the 1. The page learns from it how many
    // replies went ahead of the parts and can keep answers in order.
    EXPECT_EQ(scripts[0], "tevara.require('tevara/exec').nativeReplies(1)");
    EXPECT_TRUE(scripts[1].starts_with("tevara.require('tevara/exec').nativeBinaryPart('big',"));
    // The start of a navigation takes back what was learned about the page. Otherwise the next
    // page could be sent parts before it has shown that it takes them.
    delegate().didStartProvisionalNavigation(webView());
    EXPECT_TRUE(inOneMessage(sendLarge())) << "the next page has not said anything yet";
}

TEST_F(EngineTest, AFailingCommandLogsItsBodyCutAt1024Characters) {
    makeHost();
    // An unknown service, padded to the given length.
    auto failingBody = [](size_t length) {
        // Head and tail are 23 and 3 characters long, so a body of 1024 holds 998 letters. The
        // length must be at least 26; below that the unsigned subtraction wraps round.
        const std::string head = R"(["cb","Nobody","act",[")";
        const std::string tail = R"("]])";
        return head + std::string(length - head.size() - tail.size(), 'a') + tail;
    };
    const std::string long_ = failingBody(2000);
    // Cut by characters, not bytes.
    const std::string head = R"(["cb","Nobody","act",[")";
    // The accented letter takes two bytes in UTF-8, so a cut by bytes would keep about half as
    // many letters and could split one. The excerpt is the 23 characters of the head and 1001
    // letters, 1024 in all.
    std::string accented = head, accentedExcerpt = head;
    for (size_t i = 0; i < 1200; ++i)
        accented += "\u00e9";
    accented += R"("]])";
    for (size_t i = head.size(); i < 1024; ++i)
        accentedExcerpt += "\u00e9";
    // The short bodies cover the ways to fail: broken JSON, no JSON, an object in place of a list,
    // an unknown action and an unknown service. The padded ones mark the limit: 1024 characters
    // are logged whole, while 1025 lose the final bracket and get the "[...]" mark.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(["cb","Recorder")", R"(["cb","Recorder")"},
        {"not json at all", "not json at all"},
        {R"({"callbackId":"cb"})", R"({"callbackId":"cb"})"},
        {R"(["cb","Recorder","noSuchAction",[]])", R"(["cb","Recorder","noSuchAction",[]])"},
        {R"(["cb","Nobody","act",[]])", R"(["cb","Nobody","act",[]])"},
        {failingBody(1024), failingBody(1024)},
        {failingBody(1025), failingBody(1025).substr(0, 1024) + "[...]"},
        {long_, long_.substr(0, 1024) + "[...]"},
        {accented, accentedExcerpt + "[...]"},
    };
    for (const auto& [body, excerpt] : cases) {
        log.clear();
        postValue(body);
        // Counting to exactly one also rules out that a failure is logged twice, once where it is
        // found and again by a caller.
        EXPECT_EQ(log.count("FAILED pluginJSON = " + excerpt), 1u) << body.substr(0, 80);
    }
    // One of the bodies names the real recorder with an action it does not have, so this shows
    // that no other action ran in its place.
    EXPECT_TRUE(recorder().ran.empty());
}

// MARK: Navigation events

TEST_F(EngineTest, NavigationEventsAreAnnouncedWithTheWebView) {
    makeHost();
    // Declared before the observations, so it is destroyed after them; the observers write to it
    // by reference.
    std::vector<std::pair<std::string, const void*>> heard;
    auto& center = Platform::NotificationCenter::defaultCenter();
    std::vector<Platform::NotificationCenter::Observation> observations;
    for (const char* name : {TEVPluginResetNotification, TEVPageDidLoadNotification})
        observations.push_back(
            center.addObserver(name, [&heard](const Platform::Notification& notification) {
                heard.emplace_back(notification.name, notification.sender);
            }));
    // The sender is compared as an untyped address, so the web view is first turned into the
    // Platform::View pointer that the notification is expected to carry. A cast from another base
    // could give a different address.
    const void* sender = static_cast<Platform::View*>(&webView());
    // Making the host may already have caused resets, so only the difference is checked: one
    // navigation start brings one reset.
    const int resetsBefore = recorder().resets;

    delegate().didStartProvisionalNavigation(webView());
    delegate().didFinishNavigation(webView());
    EXPECT_EQ(heard,
              (std::vector<std::pair<std::string, const void*>>{
                  {TEVPluginResetNotification, sender}, {TEVPageDidLoadNotification, sender}}));
    EXPECT_EQ(recorder().resets, resetsBefore + 1);
    // The host shows its web view once the page has loaded.
    EXPECT_FALSE(webView().isHidden());
}

TEST_F(EngineTest, AFailedLoadIsLoggedAndShowsTheErrorPage) {
    package.write("www/error.html", "error");
    // The error holds the characters that matter in a query: a bare hash would start the fragment
    // and a bare percent sign would read as an escape. In the encoded form they become %23 and %25
    // and a space becomes %20, while the colon and question mark stay.
    const std::string error = "Could not connect: 100% #1 ?";
    const std::string message = "Failed to load webpage with error: " + error;
    const std::string encoded =
        "Failed%20to%20load%20webpage%20with%20error:%20Could%20not%20connect:%20100%25%20%231%20?";
    struct Case {
        std::string preferences;
        std::optional<std::string> errorPage;
    };
    // An error page that is not in the package counts as none, so nothing is loaded for
    // "missing.html". For an address with a query of its own, the error takes the place of "old=1"
    // and is not added to it.
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {preference("ErrorUrl", "missing.html"), std::nullopt},
        {preference("ErrorUrl", "error.html"),
         fileUrlOf(package.root() / "www/error.html") + "?error=" + encoded},
        {preference("ErrorUrl", "https://example.org/oops?old=1"),
         "https://example.org/oops?error=" + encoded},
    };
    for (const auto& testCase : cases) {
        writeConfig(testCase.preferences);
        makeHost();
        // A load can fail before or after the page has begun to show. Both must lead to the same
        // error page, so the log and the loads are cleared between the two rounds.
        for (const bool provisional : {true, false}) {
            log.clear();
            webView().loadedRequests.clear();
            delegate().didFailNavigation(webView(), parsed("https://example.org/page"), error,
                                         provisional);
            EXPECT_TRUE(log.contains(message)) << testCase.preferences;
            if (testCase.errorPage) {
                EXPECT_EQ(loadedURLs(), std::vector<std::string>{*testCase.errorPage})
                    << testCase.preferences;
                // The page's address is expected as the very next line after the message.
                EXPECT_TRUE(logHasInOrder({message, *testCase.errorPage}));
            } else {
                EXPECT_TRUE(webView().loadedRequests.empty()) << testCase.preferences;
            }
        }
    }
}

TEST_F(EngineTest, AnErrorPageThatFailsIsNotLoadedAgain) {
    package.write("www/error.html", "error");
    const std::string message = "Failed to load webpage with error: unreachable";
    struct Case {
        std::string preferences;
        std::string failedErrorPage; // as the web view reports it
    };
    const std::vector<Case> cases = {
        {preference("ErrorUrl", "https://example.org/oops"),
         "https://example.org/oops?error=Failed%20to%20load"},
        {preference("ErrorUrl", "error.html"),
         fileUrlOf(package.root() / "www/error.html") + "?error=x#top"},
        {preference("ErrorUrl", "error.html") + preference("scheme", "app"),
         "app://localhost" + fileUrlOf(package.root() / "www/error.html").substr(7) + "?error=x"},
    };
    for (const auto& testCase : cases) {
        writeConfig(testCase.preferences);
        makeHost();
        webView().loadedRequests.clear();
        log.clear();
        delegate().didFailNavigation(webView(), parsed(testCase.failedErrorPage), "unreachable",
                                     true);
        // Loading the error page again would fail in the same way and start an endless round, so
        // the message is shown as plain text, without a further request.
        EXPECT_TRUE(webView().loadedRequests.empty()) << testCase.failedErrorPage;
        EXPECT_TRUE(logHasInOrder(
            {message, "The error page could not be loaded either: " + testCase.failedErrorPage}))
            << testCase.failedErrorPage;
        ASSERT_EQ(webView().loadedHTML.size(), 1u) << testCase.failedErrorPage;
        EXPECT_EQ(webView().loadedHTML[0].html, "<html><body> " + message + " </body></html>");

        // Another page that fails still leads to the error page.
        delegate().didFailNavigation(webView(), parsed("https://example.org/error.html"),
                                     "unreachable", true);
        // For the packaged error page this URL has the same file name but lies elsewhere, so the
        // name alone does not make it the error page.
        EXPECT_EQ(webView().loadedRequests.size(), 1u) << testCase.failedErrorPage;
    }
}

TEST_F(EngineTest, ATerminatedWebProcessIsReloadedLaterEachTimeUntilTheHostGivesUp) {
    const std::string givenUp = "The web content process ended 4 times within 60 seconds; the "
                                "page is not reloaded again.";
    for (const bool withErrorPage : {false, true}) {
        package.write("www/error.html", "error");
        writeConfig(withErrorPage ? preference("ErrorUrl", "error.html") : "");
        makeHost();
        log.clear();
        delegate().webContentProcessDidTerminate(webView());
        // Nothing has run the main loop yet; a reload made inside the callback would be counted
        // here already.
        EXPECT_EQ(webView().reloadCount, 0) << "the reload waits";
        EXPECT_TRUE(log.contains("The web content process ended; reloading in 500 ms."));
        ASSERT_TRUE(waitFor([&] { return webView().reloadCount == 1; }));

        // Three more ends in quick succession: the next reloads wait longer, then the host gives
        // up, and the reloads it had planned never come.
        delegate().webContentProcessDidTerminate(webView());
        delegate().webContentProcessDidTerminate(webView());
        // The two ends come without a pause, so their lines stand next to each other. Together
        // with the first end, the waits are 500, 1000 and 2000 ms, and the next end is the fourth
        // within the minute.
        EXPECT_TRUE(logHasInOrder({"The web content process ended; reloading in 1000 ms.",
                                   "The web content process ended; reloading in 2000 ms."}));
        // Cleared so that the load found below can only be the error page.
        webView().loadedRequests.clear();
        delegate().webContentProcessDidTerminate(webView());
        EXPECT_EQ(log.count(givenUp), 1u);
        if (withErrorPage) {
            ASSERT_EQ(webView().loadedRequests.size(), 1u);
            // The error page gets the reason in its query, the same way as for a failed load;
            // without an error page the reason is shown as text.
            EXPECT_EQ(webView().loadedRequests[0].url.query(),
                      "error=" + Platform::percentEncodedForQueryValue(givenUp));
        } else {
            ASSERT_EQ(webView().loadedHTML.size(), 1u);
            EXPECT_EQ(webView().loadedHTML[0].html, "<html><body> " + givenUp + " </body></html>");
        }
        delegate().webContentProcessDidTerminate(webView());
        EXPECT_EQ(log.count(givenUp), 1u) << "given up once";
        if (!withErrorPage) {
            // Runs the loop for the full 2200 ms, past the longest planned wait of 2000 ms. The
            // count stays at the one reload made at the start, so the reloads for the second and
            // third end were dropped.
            Platform::MainLoop::runUntil([] { return false; }, std::chrono::milliseconds(2200));
            EXPECT_EQ(webView().reloadCount, 1);
        }
    }
}

// MARK: Navigation decision

TEST_F(EngineTest, WithoutAnOpinionOnlyTheAppsOwnContentLoads) {
    struct Case {
        std::string preferences;
        std::string url;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"", "file:///anything/at/all.html", true},
        {"", "about:blank", true},
        {"", "https://example.org/", false},
        {"", "mailto:someone@example.org", false},
        {"", "app://localhost/index.html", false},
        {preference("scheme", "app"), "app://localhost/index.html", true},
        {preference("scheme", "app"), "file:///anything/at/all.html", true},
        {preference("scheme", "app"), "http://localhost/index.html", false},
        {preference("scheme", "myapp"), "app://localhost/index.html", false},
        {preference("scheme", "myapp"), "MYAPP://example/x", true},
    };
    std::string loaded;
    for (const auto& testCase : cases) {
        // A host is made only when the preferences change, which saves work for cases that share
        // them. The check of host_ is needed for the first case, whose empty preferences equal the
        // initial value of loaded.
        if (loaded != testCase.preferences || !host_) {
            writeConfig(testCase.preferences);
            makeHost();
            loaded = testCase.preferences;
        }
        const auto [allowed, announced] = decide(testCase.url);
        EXPECT_EQ(allowed, testCase.allowed) << testCase.preferences << " " << testCase.url;
        // A refused URL is announced so that the system can take it up; an allowed one must not
        // be. The expected text goes through the parser, as the announced URL did.
        const auto expected = testCase.allowed ? std::vector<std::string>{}
                                               : std::vector{parsed(testCase.url).absoluteString()};
        EXPECT_EQ(announced, expected) << testCase.preferences << " " << testCase.url;
    }
}

TEST_F(EngineTest, TheHostsOwnTextAndSrcdocFramesLoadWhateverPluginsSay) {
    // With no start page to load, the host shows a text of its own. That text has no address, so
    // its navigation is asked about as about:blank.
    writeConfig(R"(<content src="missing.html"/>)");
    makeHost();
    auto vetoing = addJudge("Vetoing", false);
    ASSERT_EQ(webView().loadedHTML.size(), 1u) << "the missing start page's text";
    EXPECT_EQ(decide("about:blank"), std::pair(true, std::vector<std::string>{}));
    EXPECT_EQ(decide("about:srcdoc"), std::pair(true, std::vector<std::string>{}));
    // The two URLs were let through before the plugins were consulted at all; a judge that was
    // asked but overruled would have an entry here.
    EXPECT_TRUE(vetoing->asked.empty());

    // The text now shown has a base URL, and the navigation to that URL becomes the host's own,
    // while about:blank loses that standing.
    webEngine().loadHTMLString("<p>text</p>", parsed("https://example.org/base"));
    EXPECT_TRUE(decide("https://example.org/base").first);
    EXPECT_FALSE(decide("about:blank").first) << "the host shows other text now";

    // Once something else loads, a page that goes to about:blank meets the plugins' rules.
    webEngine().loadRequest({parsed("file:///www/other.html")});
    EXPECT_FALSE(decide("about:blank").first);
    EXPECT_FALSE(decide("https://example.org/base").first);
    EXPECT_TRUE(decide("about:srcdoc").first);
    // The three are about:blank while the second text was shown, then about:blank and the base URL
    // after the request. The srcdoc frame was let through again without a question.
    EXPECT_EQ(vetoing->asked.size(), 3u);
}

TEST_F(EngineTest, PluginsDecideNavigations) {
    makeHost();
    // Without an answer a judge does not count.
    auto silent = addJudge("Silent", std::nullopt);
    // The silent judge is asked, as its record shows, but its missing answer leaves the decision
    // to the default rule, which refuses the URL and announces it.
    EXPECT_EQ(decide("https://example.org/"),
              std::pair(false, std::vector<std::string>{"https://example.org/"}));
    ASSERT_EQ(silent->asked.size(), 1u);

    auto allowing = addJudge("Allowing", true);
    const auto [allowed, announced] =
        decide("https://example.org/a", Platform::NavigationType::LinkActivated);
    EXPECT_TRUE(allowed);
    // A plugin's yes lets the page load inside the web view, so the URL must not be handed to the
    // system as well.
    EXPECT_TRUE(announced.empty());
    ASSERT_EQ(allowing->asked.size(), 1u);
    EXPECT_EQ(allowing->asked[0], std::pair(std::string("https://example.org/a"),
                                            Platform::NavigationType::LinkActivated));

    // One veto among allowing judges: cancelled, nothing announced.
    auto vetoing = addJudge("Vetoing", false);
    // A file URL would load by default, so the refusal can only come from the veto. It is not
    // announced, because a plugin that says no has dealt with the URL.
    const auto [vetoed, vetoAnnounced] = decide("file:///local.html");
    EXPECT_FALSE(vetoed);
    EXPECT_TRUE(vetoAnnounced.empty());
}

TEST_F(EngineTest, ANavigationTheUserStartsInTheWindowIsTheTopDocumentsOwn) {
    // WebKitGTK does not say which frame navigates; a navigation of the window the user started
    // is the closest sign of the top document's own, and only it names a main document.
    makeHost();
    auto judge = addJudge("Judge", false);
    // The table holds all four combinations of the two flags; only the one with both set names a
    // main document.
    const struct {
        bool targetsMainFrame, userGesture;
        std::optional<std::string> mainDocument;
    } cases[] = {
        {true, true, "tel:123"},
        {true, false, std::nullopt},
        {false, true, std::nullopt}, // asks for a new window
        {false, false, std::nullopt},
    };
    for (const auto& testCase : cases) {
        Platform::NavigationAction action{{parsed("tel:123")}, Platform::NavigationType::Other};
        action.targetsMainFrame = testCase.targetsMainFrame;
        action.userGesture = testCase.userGesture;
        // Each case asks the one judge once, so after this the list holds a single entry, which
        // the comparison below counts on.
        judge->mainDocuments.clear();
        EXPECT_FALSE(delegate().decidePolicyForNavigationAction(webView(), action));
        EXPECT_EQ(judge->mainDocuments, std::vector{testCase.mainDocument})
            << testCase.targetsMainFrame << testCase.userGesture;
    }
}

TEST_F(EngineTest, TheFirstVetoStopsTheQuestioning) {
    makeHost();
    // Whichever of two vetoing judges is asked first decides; the other is never asked.
    auto first = addJudge("VetoA", false);
    auto second = addJudge("VetoB", false);
    EXPECT_FALSE(decide("file:///local.html", Platform::NavigationType::FormSubmitted).first);
    // The sum holds for either order of asking, which the test leaves open on purpose. With both
    // judges asked it would be 2.
    EXPECT_EQ(first->asked.size() + second->asked.size(), 1u);
    const auto& asked = first->asked.empty() ? second->asked : first->asked;
    // Whichever judge was asked must have been given the navigation type unchanged.
    EXPECT_EQ(asked.at(0).second, Platform::NavigationType::FormSubmitted);
}

// MARK: Returning to the foreground

TEST_F(EngineTest, ForegroundReloadsAPageWithoutTitle) {
    makeHost();
    const std::string page = fileUrlOf(package.root() / "www/index.html");
    struct Case {
        std::optional<std::string> title;
        bool reloads;
    };
    // Only an absent title is taken as the sign of a page that has lost its content. An empty
    // title is still a title, so a page without a title text is not reloaded on every return.
    const std::vector<Case> cases = {
        {std::nullopt, true},
        {"Start", false},
        {"", false},
    };
    for (const auto& testCase : cases) {
        webView().currentTitle = testCase.title;
        const int reloadsBefore = webView().reloadCount;
        log.clear();
        // The log and the reload count are read right after the post, so the engine has to act
        // within the notification itself, without the main loop.
        Platform::NotificationCenter::defaultCenter().post(
            Platform::ApplicationWillEnterForegroundNotification);
        const std::string label = testCase.title.value_or("(absent)");
        // An absent title is logged as "(null)", and the location is the start page that the host
        // loaded. The lines must follow each other with none in between.
        EXPECT_TRUE(logHasInOrder({
            "TEVWebViewEngine shouldReloadWebView::",
            "TEVWebViewEngine shouldReloadWebView title: " + testCase.title.value_or("(null)"),
            "TEVWebViewEngine shouldReloadWebView location: " + page,
            std::string("TEVWebViewEngine shouldReloadWebView reload: ") +
                (testCase.reloads ? "1" : "0"),
        })) << label;
        EXPECT_EQ(log.count("TEVWebViewEngine reloading!"), testCase.reloads ? 1u : 0u) << label;
        EXPECT_EQ(webView().reloadCount, reloadsBefore + (testCase.reloads ? 1 : 0)) << label;
    }
}

TEST_F(EngineTest, ReloadIsWantedForABlankOrUntitledPage) {
    makeHost();
    struct Case {
        std::optional<std::string> url;
        std::optional<std::string> title;
        bool reload;
    };
    // Either sign is enough: about:blank asks for a reload even with a title, and a missing title
    // does so with whatever URL. A missing URL alone does not, as the last case shows.
    const std::vector<Case> cases = {
        {"about:blank", "Start", true},
        {"about:blank", std::nullopt, true},
        {"file:///www/index.html", std::nullopt, true},
        {std::nullopt, std::nullopt, true},
        {"file:///www/index.html", "Start", false},
        {"app://localhost/index.html", "", false},
        {std::nullopt, "Start", false},
    };
    for (const auto& testCase : cases) {
        const auto url = testCase.url ? std::optional(parsed(*testCase.url)) : std::nullopt;
        log.clear();
        EXPECT_EQ(webEngine().shouldReloadWebView(url, testCase.title), testCase.reload)
            << testCase.url.value_or("(none)") << " " << testCase.title.value_or("(none)");
        EXPECT_TRUE(logHasInOrder(
            {"TEVWebViewEngine shouldReloadWebView::",
             "TEVWebViewEngine shouldReloadWebView title: " + testCase.title.value_or("(null)"),
             "TEVWebViewEngine shouldReloadWebView location: " + testCase.url.value_or("(null)"),
             std::string("TEVWebViewEngine shouldReloadWebView reload: ") +
                 (testCase.reload ? "1" : "0")}));
        // The method only gives its opinion; the reload and its log line belong to the caller that
        // handles the return to the foreground.
        EXPECT_FALSE(log.contains("TEVWebViewEngine reloading!"));
    }
}

// MARK: Scripts

TEST_F(EngineTest, ScriptsAreEvaluatedByTheWebView) {
    makeHost();
    // The fake does not run JavaScript. It answers with the length of the script, so the 3 below
    // is the number of characters in "1+1" and not its sum; a script that was altered on its way
    // would change the number.
    webView().responder = [](const std::string& script) {
        return FakeWebView::ScriptAnswer{Platform::JsonValue(script.size()), std::nullopt};
    };
    std::optional<Platform::JsonValue> answer;
    // The callback writes to a local by reference, so the test must not go on before it has run.
    // ASSERT_TRUE on the wait also keeps the empty optional from being read when no answer comes.
    webEngine().evaluateJavaScript("1+1", [&](auto result, auto) { answer = result; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, 3);
    EXPECT_EQ(webView().evaluatedScripts.back(), "1+1");
}

} // namespace
