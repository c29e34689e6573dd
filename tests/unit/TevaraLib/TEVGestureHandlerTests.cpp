/*
 * Checks how a preference's text is read as true or false, and how two such preferences choose the
 * press length of a long-press recognizer. The fixture writes a config with the plugin feature and
 * the preferences under test, builds a host from it, then compares the plugin's own recognizer
 * with what the headless web view reports. The last test bypasses the host's plugin and starts one
 * by hand, to see what happens with no web view.
 */
#include "HostFixture.hpp"
#include "TEVGestureHandler.hpp"
#include "TEVPreferences.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Leading ASCII whitespace, one sign and then zeros are skipped, and the next character decides: a
// digit 1 to 9 or one of the accepted letters gives true. So "-0007" is true through its 7, while
// "0x1" stops at the x and "+-1" at the second sign. In " 0 1" the space after the zero ends the
// reading, and a no-break space does not count as leading whitespace.
TEST(TEVGestureHandlerTruthTest, ReadsTextByItsFirstMeaningfulCharacter) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"true", true},      {"TRUE", true}, {"yes", true},    {"Y", true},
        {"t", true},         {"1", true},    {"9", true},      {"42", true},
        {"  \t\nyes", true}, {"+1", true},   {"-1", true},     {"007", true},
        {"-0007", true},     {"0x1", false}, {"false", false}, {"no", false},
        {"0", false},        {"000", false}, {"-0", false},    {"0.9", false},
        {"", false},         {"   ", false}, {"+", false},     {"+-1", false},
        {"on", false},       {"x1", false},  {" 0 1", false},  {"\xc2\xa0yes", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TEVGestureHandler::isTrueText(text), expected) << '"' << text << '"';
}

class GestureHandlerTest : public HostFixture {
protected:
    // The preferences follow the feature element in the same config, so they must be complete XML
    // elements. The config has to be written before makeHost.
    void startWith(std::string_view preferences) {
        writeConfig(R"(<feature name="GestureHandler">)"
                    R"(<param name="ios-package" value="TEVGestureHandler"/>)"
                    R"(<param name="onload" value="true"/></feature>)" +
                    std::string(preferences));
        makeHost();
    }
    TEVGestureHandler& handler() {
        auto plugin = std::dynamic_pointer_cast<TEVGestureHandler>(
            host().getCommandInstance("GestureHandler"));
        EXPECT_NE(plugin, nullptr);
        return *plugin;
    }
    // Reads the effect on the web view, not the plugin's state. The cast to a reference throws if
    // the engine's view is not the headless one.
    std::optional<std::chrono::milliseconds> suppression() {
        return dynamic_cast<Platform::HeadlessView&>(*engine().engineWebView())
            .longPressSuppression();
    }
};

std::string preference(const char* name, const char* value) {
    return std::string(R"(<preference name=")") + name + R"(" value=")" + value + R"("/>)";
}

TEST_F(GestureHandlerTest, TheTwoPreferencesChooseThePressLength) {
    struct Case {
        const char* longPress;
        const char* touch3D;
        std::optional<std::chrono::milliseconds> expected;
    };
    // The long-press preference is the switch: alone it gives 450 ms, and the 3D touch one only
    // shortens that to 150 ms. With "0" and "true" nothing is set up. "Y" and "2" show that both
    // values follow the same loose reading of truth.
    const std::vector<Case> cases = {
        {nullptr, nullptr, std::nullopt}, {"yes", nullptr, 450ms},
        {"true", "false", 450ms},         {"1", "no", 450ms},
        {"true", "true", 150ms},          {"Y", "2", 150ms},
        {"0", "true", std::nullopt},      {"no", nullptr, std::nullopt},
        {nullptr, "true", std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.longPress ? testCase.longPress : "(absent)") + " / " +
                     (testCase.touch3D ? testCase.touch3D : "(absent)"));
        std::string preferences;
        // A null entry writes no element at all, which tests an absent preference apart from one
        // set to "no".
        if (testCase.longPress)
            preferences += preference("SuppressesLongPressGesture", testCase.longPress);
        if (testCase.touch3D)
            preferences += preference("suppresses3DTouchGesture", testCase.touch3D);
        startWith(preferences);

        EXPECT_EQ(suppression(), testCase.expected);
        const auto& recognizer = handler().lpgr();
        ASSERT_EQ(recognizer.has_value(), testCase.expected.has_value());
        if (recognizer) {
            EXPECT_EQ(recognizer->minimumPressDuration, testCase.expected);
            EXPECT_EQ(recognizer->allowableMovement, 200);
        }
        EXPECT_FALSE(log.contains("No webview subviews found, not applying the longpress fix."));
    }
}

// The setting is changed on the live host in both directions, so the second round also shows that
// a false value overrides the true one from the config.
TEST_F(GestureHandlerTest, WithoutAWebViewTheFixIsNotApplied) {
    startWith(preference("SuppressesLongPressGesture", "true"));
    for (const bool enabled : {true, false}) {
        host().settings()->setTevaraSetting(enabled ? "true" : "false",
                                            "SuppressesLongPressGesture");
        // Cleared after the setting is changed, so the count below covers this round's plugin
        // alone.
        log.clear();
        TEVGestureHandler detached(nullptr);
        detached.setCommandDelegate(host().commandDelegate());
        detached.pluginInitialize();
        EXPECT_EQ(log.count("No webview subviews found, not applying the longpress fix."),
                  enabled ? 1u : 0u);
        // The recognizer is still created when there is no view to attach it to; only the log line
        // tells that the fix was not applied.
        EXPECT_EQ(detached.lpgr().has_value(), enabled);
    }
}

} // namespace
