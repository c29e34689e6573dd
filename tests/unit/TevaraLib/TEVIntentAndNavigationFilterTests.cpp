/*
 * Tests which navigations a web view may load itself, which are handed to the system's URL opener
 * and which are refused. Each test writes allow-navigation and allow-intent rules into a config,
 * builds a host and asks the plugin about requests of various navigation types. The fixture
 * replaces the global URL opener with a recorder, so both the answer and the side effect can be
 * checked, along with the log. The last fixture tests cover the app's own scheme and a config that
 * cannot be parsed.
 */
#include "HostFixture.hpp"
#include "Platform/URLLauncher.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVIntentAndNavigationFilter.hpp"
#include "TEVStartupStop.hpp"

#include <gtest/gtest.h>

namespace {

using Type = Platform::NavigationType;
using Verdict = TEVIntentAndNavigationFilterValue;

// With onload set the rules are read while the host is built. Tests that must change something
// between those two steps write their own feature element without it.
constexpr char kFilterFeature[] =
    R"(<feature name="IntentAndNavigationFilter">)"
    R"(<param name="ios-package" value="TEVIntentAndNavigationFilter"/>)"
    R"(<param name="onload" value="true"/></feature>)";

Platform::URL url(const std::string& text) {
    auto parsed = Platform::URL::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(Platform::URL());
}

// Logged when neither list lets the URL through. A clicked link gets the external message as well,
// because only there would an intent have been opened.
std::string internalRejection(const std::string& url) {
    return "ERROR Internal navigation rejected - <allow-navigation> not set for url='" + url + "'";
}

std::string externalRejection(const std::string& url) {
    return "ERROR External navigation rejected - <allow-intent> not set for url='" + url + "'";
}

class FilterTest : public HostFixture {
protected:
    FilterTest() {
        // The opener is global and this lambda captures the fixture, so the destructor has to put
        // an empty one back before the fixture is gone.
        Platform::URLLauncher::setOpener(
            [this](const Platform::URL& opened) { openedURLs.push_back(opened.absoluteString()); });
    }
    ~FilterTest() override { Platform::URLLauncher::setOpener({}); }

    TEVIntentAndNavigationFilter& filter() {
        auto plugin = std::dynamic_pointer_cast<TEVIntentAndNavigationFilter>(
            host().getCommandInstance("IntentAndNavigationFilter"));
        EXPECT_NE(plugin, nullptr);
        return *plugin;
    }

    // The request carries no main document URL. Tests that need one build the request themselves.
    std::optional<bool> ask(const std::string& text, Type type) {
        return filter().shouldOverrideLoadWithRequest(Platform::URLRequest{url(text)}, type);
    }

    std::vector<std::string> openedURLs;
};

TEST_F(FilterTest, AnswersEachNavigationFromTheRules) {
    writeConfig(std::string(kFilterFeature) +
                R"(<allow-intent href="tel:*"/>)"
                R"(<allow-intent href="https://intent.example/*"/>)"
                R"(<allow-navigation href="https://both.example/*"/>)"
                R"(<allow-intent href="https://both.example/*"/>)"
                R"(<allow-navigation href="https://nav.example/*"/>)");
    makeHost();
    const std::string fileURL =
        Platform::URL::fileURLWithPath(package.root() / "www/index.html").absoluteString();

    struct Case {
        std::string url;
        Type type;
        bool load;
        bool opened;
        std::vector<std::string> logLines;
    };
    const std::string elsewhere = "https://elsewhere.example/x";
    // A navigation rule wins over an intent rule, as both.example shows by loading inside even for
    // a clicked link. A URL with only an intent rule never loads here: tel:123 is opened when
    // clicked, but when it comes from a form, the history or a reload it is dropped without a log
    // line. With no rule at all, a click logs two rejections and the other types one.
    const std::vector<Case> cases = {
        {fileURL, Type::LinkActivated, true, false, {}},
        {fileURL, Type::Other, true, false, {}},
        {"https://nav.example/p", Type::LinkActivated, true, false, {}},
        {"https://nav.example/p", Type::FormSubmitted, true, false, {}},
        {"https://both.example/p", Type::LinkActivated, true, false, {}},
        {"tel:123", Type::LinkActivated, false, true, {}},
        {"https://intent.example/page", Type::LinkActivated, false, true, {}},
        {"tel:123", Type::FormSubmitted, false, false, {}},
        {"tel:123", Type::BackForward, false, false, {}},
        {"tel:123", Type::Reload, false, false, {}},
        {"tel:123", Type::FormResubmitted, false, false, {}},
        // Without a main document the navigation may be a frame's: it opens nothing.
        {"tel:123", Type::Other, false, false, {}},
        {elsewhere,
         Type::LinkActivated,
         false,
         false,
         {internalRejection(elsewhere), externalRejection(elsewhere)}},
        {elsewhere, Type::Other, false, false, {internalRejection(elsewhere)}},
        {elsewhere, Type::FormSubmitted, false, false, {internalRejection(elsewhere)}},
        {"sms:1",
         Type::LinkActivated,
         false,
         false,
         {internalRejection("sms:1"), externalRejection("sms:1")}},
    };
    for (const auto& testCase : cases) {
        // The log and the opened URLs build up over the test, so both are emptied before each
        // case.
        log.clear();
        openedURLs.clear();
        const std::string label = testCase.url + " type " + std::to_string(int(testCase.type));
        EXPECT_EQ(ask(testCase.url, testCase.type), testCase.load) << label;
        EXPECT_EQ(openedURLs,
                  testCase.opened ? std::vector{testCase.url} : std::vector<std::string>{})
            << label;
        EXPECT_EQ(log.lines(), testCase.logLines) << label;
    }
}

// A script that sends the page to another address arrives with type Other, just like a navigation
// in a frame. The main document tells them apart: if it equals the requested URL, the top document
// itself is moving and the intent is opened. With the page's own file URL there, or none, nothing
// opens. Equality does not help a form or a reload, and a clicked link does not need it.
TEST_F(FilterTest, TheTopDocumentSendingItselfToAnIntentOpensIt) {
    writeConfig(std::string(kFilterFeature) + R"(<allow-intent href="tel:*"/>)" +
                R"(<allow-intent href="mailto:*"/>)");
    makeHost();
    const std::string page = "file:///www/index.html";
    const struct {
        std::string url;
        Type type;
        std::optional<std::string> mainDocument;
        bool opened;
    } cases[] = {
        {"tel:123", Type::Other, "tel:123", true},
        {"mailto:a@example.org", Type::Other, "mailto:a@example.org", true},
        // A frame sending itself there: its main document is another one.
        {"tel:123", Type::Other, page, false},
        {"tel:123", Type::Other, std::nullopt, false},
        {"tel:123", Type::FormSubmitted, "tel:123", false},
        {"tel:123", Type::Reload, "tel:123", false},
        {"tel:123", Type::LinkActivated, page, true},
    };
    for (const auto& testCase : cases) {
        openedURLs.clear();
        Platform::URLRequest request{url(testCase.url)};
        if (testCase.mainDocument)
            request.mainDocumentURL = url(*testCase.mainDocument);
        const std::string label = testCase.url + " type " + std::to_string(int(testCase.type)) +
                                  " main " + testCase.mainDocument.value_or("none");
        // False in each case, whether or not the URL was opened: an intent URL is not loaded in
        // the web view.
        EXPECT_EQ(filter().shouldOverrideLoadWithRequest(request, testCase.type), false) << label;
        EXPECT_EQ(openedURLs,
                  testCase.opened ? std::vector{testCase.url} : std::vector<std::string>{})
            << label;
    }
}

TEST_F(FilterTest, VerdictPrefersNavigationThenIntent) {
    writeConfig(
        std::string(kFilterFeature) +
        R"(<allow-navigation href="https://a.example"/><allow-intent href="https://a.example"/>)"
        R"(<allow-intent href="mailto:*"/>)");
    makeHost();
    // The rule has no path, yet it matches the URL with its root path. Both lists allow it, and
    // navigation is asked first.
    EXPECT_EQ(filter().filterUrl(url("https://a.example/")), Verdict::LoadInside);
    EXPECT_EQ(filter().filterUrl(url("mailto:a@b.c")), Verdict::OpenExternally);
    EXPECT_EQ(filter().filterUrl(url("https://b.example/")), Verdict::Reject);

    // Asked without logging; absent lists allow nothing.
    log.clear();
    // Building a list from a lone star writes the "Unlimited access" line. It is the only one
    // expected below, which shows that the static filterUrl logs nothing.
    const TEVAllowList everything({"*"});
    // The intent list comes before the navigation list, so swapping the same list between the two
    // places changes the verdict.
    EXPECT_EQ(TEVIntentAndNavigationFilter::filterUrl(url("tel:1"), &everything, nullptr),
              Verdict::OpenExternally);
    EXPECT_EQ(TEVIntentAndNavigationFilter::filterUrl(url("tel:1"), nullptr, &everything),
              Verdict::LoadInside);
    EXPECT_EQ(TEVIntentAndNavigationFilter::filterUrl(url("file:///x"), nullptr, nullptr),
              Verdict::Reject);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Unlimited access to network resources"});
}

TEST_F(FilterTest, ReadsTheRulesInFileOrder) {
    writeConfig(std::string(kFilterFeature) +
                R"(<allow-navigation href="https://one.example"/>)"
                R"(<allow-intent href="tel:*"/>)"
                R"(<Allow-Navigation href="https://ignored.example"/>)"
                R"(<allow-navigation/>)"
                R"(<platform name="ios"><allow-navigation href="https://two.example"/></platform>)"
                R"(<allow-intent href="geo:*"/>)");
    makeHost();
    EXPECT_EQ(filter().allowNavigations(),
              (std::vector<std::string>{"file://", "https://one.example", "https://two.example"}));
    EXPECT_EQ(filter().allowIntents(), (std::vector<std::string>{"tel:*", "geo:*"}));
    EXPECT_TRUE(log.contains("Ignoring <allow-navigation> without href"));
    EXPECT_EQ(ask("https://ignored.example/", Type::Other), false);
}

TEST_F(FilterTest, StarNavigationLoadsEverythingInside) {
    writeConfig(std::string(kFilterFeature) + R"(<allow-navigation href="*"/>)");
    makeHost();
    EXPECT_TRUE(log.contains("Unlimited access to network resources"));
    // The star covers custom schemes and tel: too. Although these are clicked links, they load
    // inside and the opener is not called.
    for (const char* target : {"https://any.example/", "tel:1", "myapp://x/y"})
        EXPECT_EQ(ask(target, Type::LinkActivated), true) << target;
    EXPECT_TRUE(openedURLs.empty());
}

TEST_F(FilterTest, AppSchemeLoadsInsideWithoutRules) {
    // Created on first use, after the engine has fixed the app scheme.
    writeConfig(
        R"(<feature name="IntentAndNavigationFilter"><param name="ios-package" value="TEVIntentAndNavigationFilter"/></feature>)");
    makeHost();
    // Must come before the first call of filter(), which creates the plugin and fixes its rule
    // list.
    host().setAppScheme("myapp");
    EXPECT_EQ(filter().allowNavigations(), (std::vector<std::string>{"file://", "myapp://"}));
    // The scheme entry leaves host and path open, and the scheme is compared without regard to
    // case.
    EXPECT_EQ(ask("myapp://localhost/index.html?x=1", Type::Other), true);
    EXPECT_EQ(ask("MYAPP://other/any/path", Type::LinkActivated), true);
    EXPECT_EQ(ask("otherapp://localhost/", Type::Other), false);
}

TEST_F(FilterTest, WithoutAppSchemeItsURLsAreRejected) {
    writeConfig(kFilterFeature);
    makeHost();
    EXPECT_EQ(filter().allowNavigations(), std::vector<std::string>{"file://"});
    EXPECT_EQ(ask("myapp://localhost/index.html", Type::Other), false);
}

// The host is built from a sound config, which is then overwritten with broken XML. Since the
// plugin has no onload, it reads the broken text on first use, and that is where the stop is
// thrown.
TEST_F(FilterTest, BrokenRulesStopStartUpAndRefuseEverything) {
    writeConfig(
        R"(<feature name="IntentAndNavigationFilter"><param name="ios-package" value="TEVIntentAndNavigationFilter"/></feature>)");
    makeHost();
    package.write("config.xml", "<widget>\n<allow-navigation href='*'></widget>");
    try {
        host().getCommandInstance("IntentAndNavigationFilter");
        FAIL() << "start-up went on";
    } catch (const TEVStartupStop& stop) {
        EXPECT_STREQ(stop.what(), "config.xml parse error line 2 col 30");
    }
    // The plugin was stored under its class name before its start failed, so it can still be
    // asked. It must then refuse everything, even the file URLs that are otherwise allowed.
    auto plugin = std::dynamic_pointer_cast<TEVIntentAndNavigationFilter>(
        host().pluginObjects().at("TEVIntentAndNavigationFilter"));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->filterUrl(url("file:///index.html")), Verdict::Reject);
    EXPECT_EQ(plugin->shouldOverrideLoadWithRequest(Platform::URLRequest{url("https://x.org/")},
                                                    Type::LinkActivated),
              false);
}

TEST(TEVIntentAndNavigationFilterClassTest, RegisteredUnderItsClassName) {
    auto plugin = TEVClassRegistry::shared().createPlugin("TEVIntentAndNavigationFilter", nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<TEVIntentAndNavigationFilter>(plugin), nullptr);
}

} // namespace
