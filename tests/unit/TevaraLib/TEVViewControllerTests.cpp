/*
 * Starts a host from a test package and checks what it does through a fake web view engine,
 * headless views and the captured log. Start-up reads config.xml, so a test writes its
 * configuration before calling makeHost; a later makeHost starts afresh. The tests follow the
 * host's life: choosing the start page or error page, picking the engine, creating plugins, fading
 * the launch view, passing on view and application events, and finally termination and teardown.
 * Application and notification center are shared objects, and the tests reach the host through
 * them as the platform would.
 */
#include "HostFixture.hpp"
#include "Platform/Application.hpp"
#include "Platform/SandboxFolders.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVCommandQueue.hpp"
#include "TEVPluginNotifications.hpp"
#include "TEVPreferences.hpp"
#include "TEVStartupStop.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using HostTest = HostFixture;

// Builds the expected URL with the platform's own conversion, so that escaping in the temporary
// path cannot cause a false difference.
std::string fileUrlOf(const std::filesystem::path& path) {
    return Platform::URL::fileURLWithPath(path).absoluteString();
}

TEST_F(HostTest, StartPageKeepsItsQueryAndFragment) {
    writeConfig(R"(<content src="index.html?x=1#top"/>)");
    makeHost();
    // The request is indexed below, so an empty list has to end the test here.
    ASSERT_EQ(engine().loadedRequests.size(), 1u);
    const auto& request = engine().loadedRequests[0];
    // The file is looked up without the query and fragment, which are put back afterwards. Passing
    // the whole string as a file name would escape the "?" and "#" or fail to find the page.
    EXPECT_EQ(request.url.absoluteString(),
              fileUrlOf(package.root() / "www/index.html") + "?x=1#top");
    EXPECT_EQ(request.url.query(), "x=1");
    EXPECT_EQ(request.url.fragment(), "top");
    EXPECT_EQ(request.timeout, std::chrono::seconds(20));
}

TEST_F(HostTest, StartPageWithASchemeIsUsedUnchecked) {
    // With a scheme present, no file is looked for in the package. A mistyped remote address is
    // therefore not noticed at this point.
    writeConfig(R"(<content src="https://example.org/app/start"/>)");
    makeHost();
    ASSERT_EQ(engine().loadedRequests.size(), 1u);
    EXPECT_EQ(engine().loadedRequests[0].url.absoluteString(), "https://example.org/app/start");
}

TEST_F(HostTest, MissingStartPageShowsTheMessageInline) {
    writeConfig(R"(<content src="missing.html"/>)");
    makeHost();
    const std::string message = "ERROR: Start Page at 'www/missing.html' was not found.";
    EXPECT_TRUE(log.contains(message));
    EXPECT_TRUE(engine().loadedRequests.empty());
    ASSERT_EQ(engine().loadedHTML.size(), 1u);
    // Without an error page the message becomes HTML, so its apostrophes are escaped as &apos;.
    // The logged text keeps them plain.
    EXPECT_EQ(engine().loadedHTML[0],
              "<html><body> ERROR: Start Page at &apos;www/missing.html&apos; was not found. "
              "</body></html>");
}

TEST_F(HostTest, MissingStartPageLoadsTheErrorPageWithTheMessage) {
    package.write("www/error.html", "error");
    writeConfig(R"(<content src="missing.html"/><preference name="ErrorUrl" value="error.html"/>)");
    makeHost();
    ASSERT_EQ(engine().loadedRequests.size(), 1u);
    // The message travels in the query of the error page. Spaces become %20, while the colon,
    // slash and apostrophes stay as they are.
    const std::string expected =
        fileUrlOf(package.root() / "www/error.html") +
        "?error=ERROR:%20Start%20Page%20at%20'www/missing.html'%20was%20not%20found.";
    EXPECT_EQ(engine().loadedRequests[0].url.absoluteString(), expected);
    EXPECT_TRUE(log.contains(expected));
}

TEST_F(HostTest, ErrorUrlResolution) {
    package.write("www/error.html", "error");
    struct Case {
        std::string preference;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"error.html", fileUrlOf(package.root() / "www/error.html")},
        {"https://example.org/oops", "https://example.org/oops"},
        {"nowhere.html", std::nullopt},
    };
    makeHost();
    for (const auto& testCase : cases) {
        // The preference is changed on a running host, so errorURL has to work from the current
        // setting. A package file must exist to be accepted, so nowhere.html gives no URL, whereas
        // an address with a scheme is taken as it is.
        host().settings()->setTevaraSetting(testCase.preference, "ErrorUrl");
        const auto url = host().errorURL();
        EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, testCase.expected)
            << testCase.preference;
    }
}

TEST_F(HostTest, EngineChoiceFallsBackToTheDefault) {
    // The registry is shared by the process, so this class stays registered for tests that run
    // later.
    TEVClassRegistry::shared().addEngine<RefusingWebViewEngine>("RefusingEngine");
    // Each of these names fails to provide a usable engine in its own way: NoSuchEngine is not
    // registered here, and the other two name classes that are not accepted. Start-up must go on
    // with the default each time.
    for (const std::string wanted : {"NoSuchEngine", "RefusingEngine", "RecordingPlugin"}) {
        writeConfig(R"(<preference name="TevaraWebViewEngine" value=")" + wanted + R"("/>)");
        makeHost();
        auto* chosen = host().webViewEngine();
        ASSERT_NE(chosen, nullptr) << wanted;
        // typeid compares the exact dynamic type, so a class derived from FakeWebViewEngine would
        // not pass.
        EXPECT_EQ(typeid(*chosen), typeid(FakeWebViewEngine)) << wanted;
        // Registered under the wanted name even though the default stands in for it.
        ASSERT_TRUE(host().pluginObjects().contains(wanted)) << wanted;
        // The map holds plugins and the host returns the engine interface, so the cast is needed
        // to show that both are one object.
        EXPECT_EQ(dynamic_cast<TEVWebViewEngineProtocol*>(host().pluginObjects().at(wanted).get()),
                  chosen);
        EXPECT_EQ(engine().loadedRequests.size(), 1u) << wanted;
    }
}

TEST_F(HostTest, ADefaultEngineThatIsNoEngineStopsStartUp) {
    TEVClassRegistry::shared().addEngine<NotAnEngine>("NotAnEngine");
    // The default engine is the last fallback, so when it does not conform nothing is left to try
    // and start-up ends with an exception.
    writeConfig(R"(<preference name="TevaraDefaultWebViewEngine" value="NotAnEngine"/>)");
    try {
        makeHost();
        FAIL() << "start-up went on";
    } catch (const TEVStartupStop& stop) {
        EXPECT_STREQ(
            stop.what(),
            "we expected the default web view engine to conform to the TEVWebViewEngineProtocol");
    }
}

TEST_F(HostTest, ConfigurationProblemsStopStartUpWithTheirMessage) {
    package.write("config.xml", "<widget><preference name='a' value='b'></widget>");
    try {
        makeHost();
        FAIL() << "start-up went on";
    } catch (const TEVStartupStop& stop) {
        // Columns count from 1. The widget tag takes 8 characters and the preference tag 31, so
        // the closing tag begins at column 40, and column 42 is the "w" of its name, where it
        // fails to match the open preference.
        EXPECT_STREQ(stop.what(), "config.xml parse error line 1 col 42");
    }
    // The second half needs a package with no configuration at all. It is reached only if the
    // first start-up threw, because FAIL leaves the test.
    std::filesystem::remove(package.root() / "config.xml");
    try {
        makeHost();
        FAIL() << "start-up went on";
    } catch (const TEVStartupStop& stop) {
        EXPECT_STREQ(stop.what(), "ERROR: config.xml not found in the main bundle!");
    }
}

TEST_F(HostTest, PluginsAreFoundInAnyLetterCaseAndCreatedOnce) {
    writeConfig(
        R"(<feature name="Ghost"><param name="ios-package" value="GhostPlugin"/></feature>)");
    makeHost();
    // The first look-up creates the plugin, and later ones must return the same object. The count
    // of one initialize call shows that no second copy was made and dropped.
    const auto first = host().getCommandInstance("Recorder");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(host().getCommandInstance("RECORDER"), first);
    EXPECT_EQ(host().getCommandInstance("recorder"), first);
    EXPECT_EQ(recorder().initializeCalls, 1);
    EXPECT_EQ(first->viewController(), &host());
    EXPECT_EQ(first->commandDelegate(), host().commandDelegate());

    // Cleared so that the empty log below speaks only for the look-up of an unmapped name. Such a
    // name gives null silently, while a name mapped to a class that does not exist gives null and
    // a log line.
    log.clear();
    EXPECT_EQ(host().getCommandInstance("Unmapped"), nullptr);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(host().getCommandInstance("ghost"), nullptr);
    EXPECT_TRUE(log.contains("TEVPlugin class GhostPlugin (pluginName: ghost) does not exist."));
}

TEST_F(HostTest, RegisteringUnderAServiceNameMapsIt) {
    makeHost();
    auto plugin = std::make_shared<RecordingPlugin>(host().webViewEngine());
    plugin->setClassName("ReadyMade");
    host().registerPluginWithPluginName(plugin, "Extra");
    // Registering adds the name to the map as well, so the look-up finds the ready object and does
    // not try to create a class called ReadyMade.
    EXPECT_EQ(host().getCommandInstance("extra"), plugin);
    EXPECT_EQ(plugin->initializeCalls, 1);
}

TEST_F(HostTest, StartupPluginsAreCreatedAtLoadAndTimed) {
    writeConfig(
        R"(<feature name="Early"><param name="ios-package" value="RecordingPlugin" onload="true"/></feature>)");
    makeHost();
    // Nothing has asked for the plugin yet, so onload alone created it. The key is the class name,
    // not the feature name "Early".
    EXPECT_TRUE(host().pluginObjects().contains("RecordingPlugin"));
    auto startsWith = [&](std::string_view prefix) {
        for (const auto& line : log.lines())
            if (line.starts_with(prefix))
                return true;
        return false;
    };
    // A timer logs its name as it was started, so the lower-case "early" shows that the host
    // passes the folded feature name. Only the beginning is compared, since the elapsed time
    // differs on every run.
    EXPECT_TRUE(startsWith("[TEVTimer][early] "));
    EXPECT_TRUE(startsWith("[TEVTimer][TotalPluginStartup] "));
}

TEST_F(HostTest, LaunchViewFadesAfterThePageLoads) {
    struct Case {
        std::string preferences;
        std::chrono::milliseconds expectedDuration;
    };
    // 250 ms is both the default and the lower limit: a setting of 100 is raised to 250, and 1000
    // is kept.
    const std::vector<Case> cases = {
        {"", std::chrono::milliseconds(250)},
        {R"(<preference name="FadeSplashScreenDuration" value="100"/>)",
         std::chrono::milliseconds(250)},
        {R"(<preference name="FadeSplashScreenDuration" value="1000"/>)",
         std::chrono::milliseconds(1000)},
    };
    for (const auto& testCase : cases) {
        writeConfig(testCase.preferences);
        makeHost();
        auto* launch = dynamic_cast<Platform::HeadlessView*>(host().launchView());
        auto* web = dynamic_cast<Platform::HeadlessView*>(host().webView());
        EXPECT_TRUE(web->isHidden());
        EXPECT_EQ(launch->alpha(), 0.0);
        // The launch view starts at alpha 0 here, so it is made visible first to give the fade to
        // 0 something to change.
        launch->setAlpha(1.0);
        // The web view stays hidden until the engine reports the load. Only then is it shown and
        // focused, and the fade begins.
        engine().finishLoad();
        EXPECT_FALSE(web->isHidden());
        EXPECT_EQ(launch->animationTarget(), 0.0) << testCase.preferences;
        EXPECT_EQ(launch->animationDuration(), testCase.expectedDuration) << testCase.preferences;
        EXPECT_EQ(web->focusRequests(), 1);
    }
}

TEST_F(HostTest, SplashScreenDelayPostponesTheFade) {
    writeConfig(R"(<preference name="SplashScreenDelay" value="50"/>)");
    makeHost();
    auto* launch = dynamic_cast<Platform::HeadlessView*>(host().launchView());
    engine().finishLoad();
    // Checked before the main loop runs again. Right after the load the fade must only be
    // scheduled, and waitFor then gives the 50 ms delay time to pass.
    EXPECT_FALSE(launch->animationTarget().has_value());
    ASSERT_TRUE(waitFor([&] { return launch->animationTarget().has_value(); }));
    EXPECT_EQ(launch->animationTarget(), 0.0);
}

TEST_F(HostTest, WithoutAutoHideTheLaunchViewWaitsForThePage) {
    writeConfig(
        R"(<preference name="AutoHideSplashScreen" value="false"/>)"
        R"(<feature name="LaunchScreen"><param name="ios-package" value="TEVLaunchScreen"/></feature>)");
    makeHost();
    auto* launch = dynamic_cast<Platform::HeadlessView*>(host().launchView());
    engine().finishLoad();
    // With automatic hiding off, a finished load must leave the launch view alone; it goes only
    // when the page sends the command.
    EXPECT_FALSE(launch->animationTarget().has_value());
    // A batch is a JSON list of commands, each with the service, the action and its arguments. It
    // is queued here and run by executePending, so the effect can be checked straight afterwards.
    host().commandQueue()->enqueueCommandBatch(R"([[null,"LaunchScreen","hide",[]]])");
    host().commandQueue()->executePending();
    EXPECT_EQ(launch->animationTarget(), 0.0);
    host().commandQueue()->enqueueCommandBatch(R"([[null,"LaunchScreen","show",[]]])");
    host().commandQueue()->executePending();
    EXPECT_EQ(launch->animationTarget(), 1.0);
}

TEST_F(HostTest, OrientationsComeFromTheInformationList) {
    makeHost();
    // The result is a bit mask in UIKit's form. Portrait has the value 1, so its mask is 1 shifted
    // left by 1, which is 2.
    EXPECT_EQ(host().supportedInterfaceOrientations(), 2u);
    // Unknown names are dropped and the order of the list is kept: landscape left is 4, landscape
    // right 3 and portrait upside down 2. If no known name remains, as with "x", the result is
    // portrait alone.
    const auto parsed = TEVViewController::parseInterfaceOrientations(Platform::JsonValue::array(
        {"UIInterfaceOrientationLandscapeLeft", "Sideways", "UIInterfaceOrientationLandscapeRight",
         "UIInterfaceOrientationPortraitUpsideDown"}));
    EXPECT_EQ(parsed, (std::vector<int>{4, 3, 2}));
    EXPECT_EQ(TEVViewController::parseInterfaceOrientations(Platform::JsonValue::array({"x"})),
              std::vector<int>{1});
}

TEST_F(HostTest, AppUrlSchemeIsTheFirstDeclaredScheme) {
    makeHost();
    EXPECT_EQ(host().appURLScheme(), std::nullopt);
    package.write("Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleURLTypes</key><array>
<dict><key>CFBundleURLSchemes</key><array><string>first</string><string>second</string></array></dict>
<dict><key>CFBundleURLSchemes</key><array><string>third</string></array></dict>
</array></dict></plist>)");
    package.install();
    // The host is the same one that gave nullopt above, so the scheme is not fixed at start-up.
    // The first string of the first entry wins, ahead of "second" and "third".
    EXPECT_EQ(host().appURLScheme(), "first");
}

TEST_F(HostTest, ViewChangesAreAnnouncedToPlugins) {
    makeHost();
    std::vector<std::string> heard;
    std::optional<Platform::Size> announcedSize;
    auto& center = Platform::NotificationCenter::defaultCenter();
    // Declared after heard and announcedSize, so these handles are destroyed before the variables
    // that the observers capture by reference.
    std::vector<Platform::NotificationCenter::Observation> observations;
    for (const char* name :
         {TEVViewWillAppearNotification, TEVViewDidAppearNotification,
          TEVViewWillDisappearNotification, TEVViewDidDisappearNotification,
          TEVViewWillLayoutSubviewsNotification, TEVViewDidLayoutSubviewsNotification,
          TEVViewWillTransitionToSizeNotification})
        observations.push_back(center.addObserver(name, [&, name](const Platform::Notification& n) {
            heard.push_back(name);
            // Only the size change is expected to carry an object. One of another type in any of
            // these notifications would make any_cast throw.
            if (n.object.has_value())
                announcedSize = std::any_cast<Platform::Size>(n.object);
        }));
    host().viewWillAppear();
    host().viewDidAppear();
    host().viewWillLayoutSubviews();
    host().viewDidLayoutSubviews();
    host().viewWillTransitionToSize({800, 600});
    host().viewWillDisappear();
    host().viewDidDisappear();
    EXPECT_EQ(heard,
              (std::vector<std::string>{
                  TEVViewWillAppearNotification, TEVViewDidAppearNotification,
                  TEVViewWillLayoutSubviewsNotification, TEVViewDidLayoutSubviewsNotification,
                  TEVViewWillTransitionToSizeNotification, TEVViewWillDisappearNotification,
                  TEVViewDidDisappearNotification}));
    EXPECT_EQ(announcedSize, (Platform::Size{800, 600}));
}

TEST_F(HostTest, LifeCycleChangesBecomePageEvents) {
    makeHost();
    // Scripts reach the engine inside this wrapper, so the comparison covers the exact text,
    // including the catch that logs a script error.
    auto wrapped = [](const std::string& script) {
        return "try{tevara.require('tevara/exec').nativeEvalAndFetch(function(){" + script +
               "})}catch(e){console.log('exception nativeEvalAndFetch : '+e);};";
    };
    auto& application = Platform::Application::shared();
    // A reference to the engine's own list, so later scripts appear in it and clearing it affects
    // the engine.
    auto& scripts = engine().evaluatedScripts;
    application.willResignActive();
    application.didEnterBackground();
    // Both are evaluated inside their notification, without waiting for the main loop.
    EXPECT_EQ(scripts, (std::vector<std::string>{
                           wrapped("tevara.fireDocumentEvent('resign');"),
                           wrapped("tevara.fireDocumentEvent('pause', null, true);")}));
    scripts.clear();
    application.willEnterForeground();
    application.didBecomeActive();
    // Unlike the two events above, these may arrive only after the main loop has run. The result
    // of the wait is left unused because the comparison below fails anyway if a script is missing,
    // and prints what did arrive.
    waitFor([&] { return scripts.size() == 2; });
    EXPECT_EQ(scripts, (std::vector<std::string>{wrapped("tevara.fireDocumentEvent('resume');"),
                                                 wrapped("tevara.fireDocumentEvent('active');")}));
}

TEST_F(HostTest, AnEmptyPageIsReloadedOnTheNextLifeCycleEvent) {
    makeHost();
    for (const std::string blank : {"about:blank", ""}) {
        engine().loadedRequests.clear();
        // The empty string stands for an engine with no URL at all, which must count as a blank
        // page just like about:blank.
        engine().currentURL = blank.empty() ? std::nullopt : Platform::URL::parse(blank);
        Platform::Application::shared().willResignActive();
        ASSERT_EQ(engine().loadedRequests.size(), 1u) << blank;
        EXPECT_EQ(engine().loadedRequests[0].url.absoluteString(),
                  fileUrlOf(package.root() / "www/index.html"));
    }
    // Nothing makes the page blank again after the last reload, so a further event must not load
    // anything. A reload here would throw away the state of a working page.
    engine().loadedRequests.clear();
    Platform::Application::shared().willResignActive();
    EXPECT_TRUE(engine().loadedRequests.empty());
}

TEST_F(HostTest, MemoryPurgeWaitsForPendingOperations) {
    makeHost();
    EXPECT_TRUE(host().didReceiveMemoryWarning());
    recorder().setHasPendingOperation(true);
    // One plugin with a pending operation is enough to turn the answer to false, and the log names
    // it so the delay can be traced.
    EXPECT_FALSE(host().didReceiveMemoryWarning());
    EXPECT_TRUE(log.contains("Plugin 'RecordingPlugin' has a pending operation, memory purge is "
                             "delayed for didReceiveMemoryWarning."));
    // Plugins hear the warning through their own subscription regardless.
    Platform::Application::shared().didReceiveMemoryWarning();
    // The count is one although the host was asked twice before, so calling the host directly does
    // not notify plugins. Only the application's warning reaches them.
    EXPECT_EQ(recorder().memoryWarnings, 1);
}

TEST_F(HostTest, TerminationEmptiesTheTemporaryFolderOnly) {
    makeHost();
    RecordingPlugin& plugin = recorder();
    const auto temporary = Platform::SandboxFolders::current().temporary();
    std::filesystem::create_directories(temporary / "nested/deeper");
    std::ofstream(temporary / "nested/deeper/file.txt") << "x";
    std::ofstream(temporary / "top.txt") << "y";
    const auto outside = package.root() / "keep.txt";
    std::ofstream(outside) << "keep";
    // A link from the temporary folder to the package. Emptying must remove the link itself;
    // following it would delete keep.txt and the rest of the package.
    std::filesystem::create_directory_symlink(package.root(), temporary / "link-out");

    Platform::Application::shared().willTerminate();

    EXPECT_TRUE(std::filesystem::exists(temporary));
    // The folder itself has to survive, while nested folders, files and the link must all be gone.
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
    EXPECT_TRUE(std::filesystem::exists(outside)) << "a link out of the folder was followed";
    EXPECT_EQ(plugin.terminations, 1);
}

TEST_F(HostTest, TeardownDisposesPluginsAndLoadsNothingMore) {
    makeHost();
    // These shared references keep the plugin and the engine alive past the host, so their state
    // can still be read after teardown.
    auto plugin = host().getCommandInstance("Recorder");
    auto engineKeeper = host().pluginObjects().at("TEVWebViewEngine");
    auto* fake = dynamic_cast<FakeWebViewEngine*>(engineKeeper.get());
    auto* web = dynamic_cast<Platform::HeadlessView*>(host().webView());
    ASSERT_NE(web->superview(), nullptr);
    const auto requestsBefore = fake->loadedRequests.size();

    // Destroying the host is the teardown under test. From here on host() must not be used, so all
    // that is needed was fetched above.
    host_.reset();

    for (TEVPlugin* disposed : {plugin.get(), engineKeeper.get()}) {
        // Disposed plugins may outlive the host, as they do here, so their links to it must be
        // cleared or they would point at a destroyed object.
        EXPECT_EQ(disposed->viewController(), nullptr) << disposed->className();
        EXPECT_EQ(disposed->commandDelegate(), nullptr) << disposed->className();
        EXPECT_EQ(disposed->webViewEngine(), nullptr) << disposed->className();
    }
    EXPECT_TRUE(fake->loadedHTML.empty()) << "nothing is loaded into a web view that is going";
    EXPECT_EQ(fake->loadedRequests.size(), requestsBefore);
    // The web view was attached before, as asserted above, so a null superview shows that teardown
    // took it out of the view tree.
    EXPECT_EQ(web->superview(), nullptr);
}

} // namespace
