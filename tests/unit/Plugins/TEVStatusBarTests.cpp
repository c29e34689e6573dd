/*
 * Drives the status bar plugin through a host and its command queue, then reads the results from
 * the web view's frame, the coloured band, a headless bar and the scripts sent to the page. The
 * frame and colour rules come first, as tables that need no host. Order matters in the rest: the
 * config is written before the host is made, the main loop is drained before scripts are compared,
 * and events reach the page only after "_ready".
 */
#include "HostFixture.hpp"
#include "Platform/HeadlessStatusBar.hpp"
#include "StatusBarRules.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVCommandQueue.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"
#include "TEVStatusBar.hpp"

#include <gtest/gtest.h>

namespace {

using Platform::Color;
using Platform::JsonValue;
using Platform::Rect;

// Without overlay the top equals the bar height. With overlay it is 0 in these cases except for a
// bar 40 high, where it is 20 for an inset of 40 as well as of 20.
TEST(StatusBarRulesTest, TheWebViewStartsBelowTheBarOrUnderIt) {
    const Rect bounds{0, 0, 400, 800};
    struct Case {
        bool overlays;
        double barHeight;
        float inset;
        double top;
    } cases[] = {
        {false, 44, 44, 44}, {false, 0, 0, 0},   {true, 44, 44, 0},  {true, 20, 20, 0},
        {true, 40, 40, 20},  {true, 40, 20, 20}, {true, 0, 20, 0},   {true, 20, 0, 0},
        {true, 30, 40, 0}, // an inset larger than the bar
    };
    // The height loses what the top gains, so the lower edge stays at 800: a top of 44 leaves a
    // height of 756.
    for (const auto& [overlays, barHeight, inset, top] : cases)
        EXPECT_EQ(StatusBarRules::webViewFrame(bounds, overlays, barHeight, inset),
                  (Rect{0, top, 400, 800 - top}))
            << overlays << " " << barHeight << " " << inset;
}

TEST(StatusBarRulesTest, ColoursByName) {
    const std::pair<const char*, std::optional<Color>> cases[] = {
        {"red", Color{1, 0, 0, 1}},        {"black", Color{0, 0, 0, 1}},
        {"orange", Color{1, 0.5, 0, 1}},   {"clear", Color{0, 0, 0, 0}},
        {"darkGray", Color{1.0 / 3, 1.0 / 3, 1.0 / 3, 1}},
        {"Red", std::nullopt},             {"darkgray", std::nullopt},
        {"redColor", std::nullopt},        {"", std::nullopt},
    };
    // Names must match in case and spelling, and an unknown or empty one gives no colour rather
    // than black.
    for (const auto& [name, color] : cases)
        EXPECT_EQ(StatusBarRules::colorNamed(name), color) << name;
}

class TEVStatusBarTest : public HostFixture {
protected:
    TEVStatusBarTest() { TEVClassRegistry::shared().addPlugin<TEVStatusBar>("TEVStatusBar"); }

    // The preferences are raw XML placed after the feature element. The shared pointer made here
    // ends with the call, so the returned reference is good only while the host keeps the plugin.
    TEVStatusBar& start(std::string_view preferences = {}) {
        writeConfig(std::string(R"(<feature name="StatusBar"><param name="ios-package" )"
                                R"(value="TEVStatusBar"/></feature>)") +
                    std::string(preferences));
        makeHost();
        auto plugin = std::dynamic_pointer_cast<TEVStatusBar>(host().getCommandInstance("StatusBar"));
        EXPECT_NE(plugin, nullptr);
        return *plugin;
    }

    // The callback id "StatusBar1" is the one event() puts into its expected scripts. Draining the
    // loop here lets a test check effects straight after the call.
    void run(const char* action, JsonValue arguments = JsonValue::array()) {
        host().commandQueue()->execute(
            TEVInvokedUrlCommand(std::move(arguments), "StatusBar1", "StatusBar", action));
        drainMainLoop();
    }

    Platform::HeadlessStatusBar& bar(TEVStatusBar& plugin) {
        return dynamic_cast<Platform::HeadlessStatusBar&>(*plugin.statusBar());
    }

    // Builds the exact script the page should receive: a boolean for visibility, a dictionary for
    // other events such as a tap. The callback is marked as kept because the same id serves many
    // events.
    static std::string event(const JsonValue& message) {
        TEVPluginResult result = message.is_boolean()
                                     ? TEVPluginResult::messageAsBool(TEVCommandStatus_OK, message.get<bool>())
                                     : TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK, message);
        result.setKeepCallbackAsBool(true);
        return result.callbackScript("StatusBar1");
    }
};

TEST_F(TEVStatusBarTest, WithoutPreferencesTheWebViewRunsUnderTheBar) {
    TEVStatusBar& plugin = start();
    EXPECT_TRUE(plugin.statusBarOverlaysWebView());
    EXPECT_TRUE(plugin.statusBarVisible());
    const Rect before = plugin.webViewFrame();
    engine().evaluatedScripts.clear();
    run("_ready");
    EXPECT_EQ(engine().evaluatedScripts, std::vector<std::string>{event(true)});
    EXPECT_EQ(plugin.webViewFrame(), before); // "_ready" did not resize it
    EXPECT_EQ(plugin.shownBandColor(), std::nullopt);
}

TEST_F(TEVStatusBarTest, PreferencesPaintTheBandAndMoveTheWebViewBelowTheBar) {
    TEVStatusBar& plugin = start(R"(<preference name="StatusBarOverlaysWebView" value="false"/>
        <preference name="StatusBarBackgroundColor" value="#ff0000"/>
        <preference name="StatusBarStyle" value="BlackOpaque"/>)");
    // Checked before any command has run, so the style comes from the preference alone.
    EXPECT_EQ(bar(plugin).style(), Platform::StatusBar::Style::LightContent);
    run("_ready");
    const Platform::Size size = host().view().size();
    EXPECT_EQ(plugin.webViewFrame(), (Rect{0, 20, size.width, size.height - 20}));
    EXPECT_EQ(plugin.shownBandColor(), (Color{1, 0, 0, 1}));

    // A hidden bar gives the web view the whole height and removes the band. Showing it brings
    // back both, so the red outlives the band.
    run("hide");
    EXPECT_EQ(plugin.webViewFrame(), (Rect{0, 0, size.width, size.height}));
    EXPECT_EQ(plugin.shownBandColor(), std::nullopt);
    run("show");
    EXPECT_EQ(plugin.webViewFrame(), (Rect{0, 20, size.width, size.height - 20}));
    EXPECT_EQ(plugin.shownBandColor(), (Color{1, 0, 0, 1}));
}

TEST_F(TEVStatusBarTest, APreferenceColourWithoutTheHashSignLosesItsFirstDigit) {
    TEVStatusBar& plugin =
        start(R"(<preference name="StatusBarBackgroundColor" value="ff0000"/>)");
    run("overlaysWebView", JsonValue::array({false}));
    // Without its first character "ff0000" is "f0000", read as 0x0f0000: red is 15/255, green and
    // blue are 0.
    EXPECT_EQ(plugin.shownBandColor(), (Color{0x0f / 255.0, 0, 0, 1}));
}

TEST_F(TEVStatusBarTest, ColoursByTextNameAndTheirLifetimes) {
    TEVStatusBar& plugin = start();
    run("overlaysWebView", JsonValue::array({0}));
    EXPECT_FALSE(plugin.statusBarOverlaysWebView());
    // The rows share one plugin and run in order, so a refused colour leaves the band of the row
    // before: "#FFF" still expects the green of "#00ff00".
    const struct {
        const char* action;
        JsonValue argument;
        std::optional<Color> band;
    } steps[] = {
        {"backgroundColorByHexString", "#00ff00", Color{0, 1, 0, 1}},
        {"backgroundColorByHexString", "#FFF", Color{0, 1, 0, 1}},   // too short
        {"backgroundColorByHexString", "ff0000x", Color{0, 1, 0, 1}}, // no hash sign
        {"backgroundColorByName", "red", Color{1, 0, 0, 1}},
        {"backgroundColorByName", "Crimson", Color{1, 0, 0, 1}},      // unknown
        {"backgroundColorByName", 7, Color{0, 0, 0, 1}},              // not a text: black
        {"backgroundColorByHexString", 7, Color{0, 0, 0, 1}},         // not a text: #000000
    };
    for (const auto& step : steps) {
        run(step.action, JsonValue::array({step.argument}));
        EXPECT_EQ(plugin.shownBandColor(), step.band) << step.action << " " << step.argument.dump();
    }
    // A named colour is not kept: a new band takes the last hexadecimal one.
    run("backgroundColorByHexString", JsonValue::array({"#0000ff"}));
    run("backgroundColorByName", JsonValue::array({"yellow"}));
    run("overlaysWebView", JsonValue::array({true}));
    EXPECT_EQ(plugin.shownBandColor(), std::nullopt);
    run("overlaysWebView", JsonValue::array({false}));
    EXPECT_EQ(plugin.shownBandColor(), (Color{0, 0, 1, 1}));
}

TEST_F(TEVStatusBarTest, StylesAndOverlayArguments) {
    TEVStatusBar& plugin = start();
    // The default style stands between the others, so each light style has to be set anew and
    // cannot be left over from an earlier row.
    const std::pair<const char*, Platform::StatusBar::Style> styles[] = {
        {"styleLightContent", Platform::StatusBar::Style::LightContent},
        {"styleDefault", Platform::StatusBar::Style::Default},
        {"styleBlackTranslucent", Platform::StatusBar::Style::LightContent},
        {"styleDefault", Platform::StatusBar::Style::Default},
        {"styleBlackOpaque", Platform::StatusBar::Style::LightContent},
    };
    for (const auto& [action, style] : styles) {
        run(action);
        EXPECT_EQ(bar(plugin).style(), style) << action;
    }
    run("overlaysWebView", JsonValue::array({0}));
    EXPECT_FALSE(plugin.statusBarOverlaysWebView());
    run("overlaysWebView", JsonValue::array({"no"})); // not a number: true
    EXPECT_TRUE(plugin.statusBarOverlaysWebView());
    // Set to false first, so that the call without arguments has something to change: a missing
    // argument counts as true.
    run("overlaysWebView", JsonValue::array({false}));
    run("overlaysWebView");
    EXPECT_TRUE(plugin.statusBarOverlaysWebView());
}

TEST_F(TEVStatusBarTest, EventsGoToTheReadyCallbackOnlyAfterReady) {
    TEVStatusBar& plugin = start();
    engine().evaluatedScripts.clear();
    // The tap and both visibility changes are dropped, not queued: the list checked after "_ready"
    // does not contain them.
    bar(plugin).tap();
    run("hide");
    run("show");
    drainMainLoop();
    EXPECT_TRUE(engine().evaluatedScripts.empty());

    run("_ready");
    bar(plugin).tap();
    drainMainLoop(); // answers of one main-loop turn go to the page together
    run("hide");
    run("hide"); // already hidden: no event
    EXPECT_FALSE(plugin.statusBarVisible());
    drainMainLoop();
    EXPECT_EQ(engine().evaluatedScripts,
              (std::vector<std::string>{event(true), event({{"type", "tap"}}), event(false)}));

    engine().evaluatedScripts.clear();
    engine().finishLoad(); // a new page: no events until it calls "_ready"
    bar(plugin).tap();
    // The bar is still hidden from above, so this is a real change that would send an event if the
    // old page's callback were kept.
    run("show");
    drainMainLoop();
    EXPECT_TRUE(engine().evaluatedScripts.empty());
}

TEST_F(TEVStatusBarTest, ANewBarHeightMovesTheWebViewShortlyAfter) {
    TEVStatusBar& plugin = start(R"(<preference name="StatusBarOverlaysWebView" value="false"/>)");
    run("_ready");
    bar(plugin).setHeight(32);
    // The frame follows with a delay, so the test polls until the top goes from 20 to 32.
    EXPECT_TRUE(waitFor([&] { return plugin.webViewFrame().y == 32; }));
}

} // namespace
