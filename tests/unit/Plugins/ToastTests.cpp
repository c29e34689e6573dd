/*
 * Runs the toast plug-in on a headless host. Commands go through the command queue, the main loop
 * is drained, and the tests then read the toast view that appears and the callback scripts the
 * engine recorded. A toast's end is reported through the callback of the "show" command as a
 * "hide" or "touch" event, and refused options come back there as an error. Display and fading
 * take time on the main loop, so endings are awaited with waitFor and not read at once.
 */
#include "HostFixture.hpp"
#include "Platform/HeadlessToastView.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/TextMeasurement.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVCommandQueue.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"
#include "Toast.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using Platform::JsonValue;

class ToastTest : public HostFixture {
protected:
    // The class is registered and the configuration written before the host is made, so both are
    // in place for it. The name "Toast" ties together the registered class, the feature entry and
    // the service that run() addresses.
    ToastTest() {
        TEVClassRegistry::shared().addPlugin<Toast>("Toast");
        writeConfig(R"(<feature name="Toast"><param name="ios-package" value="Toast"/></feature>)");
        makeHost();
    }

    // Tests pass "Toast1" as the callback id, because event() builds its expected scripts for that
    // id alone.
    void run(const char* callbackId, const char* action, JsonValue arguments) {
        host().commandQueue()->execute(
            TEVInvokedUrlCommand(std::move(arguments), callbackId, "Toast", action));
    }

    // The toasts in the host's view, oldest first.
    std::vector<Platform::HeadlessToastView*> toasts() {
        std::vector<Platform::HeadlessToastView*> found;
        // The reference cast throws if the host's view is not headless, while the pointer cast
        // just skips subviews that are no toasts. The pointers found are not owned and are of no
        // use once a toast has left the view, so tests call this again after each wait.
        for (auto* view : dynamic_cast<Platform::HeadlessView&>(host().view()).subviews())
            if (auto* toast = dynamic_cast<Platform::HeadlessToastView*>(view))
                found.push_back(toast);
        return found;
    }

    static std::string event(const JsonValue& message) {
        return TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK, message)
            .callbackScript("Toast1");
    }

    // Compares whole scripts, so an event with an extra or missing key does not count as sent.
    bool sent(const std::string& script) {
        const auto& scripts = engine().evaluatedScripts;
        return std::find(scripts.begin(), scripts.end(), script) != scripts.end();
    }
};

TEST_F(ToastTest, AToastStandsAtItsPlaceWithItsStyleAndEndsWithTheHideEvent) {
    run("Toast1", "show",
        JsonValue::array({{{"message", "Hi"},
                           {"duration", 100},
                           {"position", "bottom"},
                           {"addPixelsY", -40},
                           {"styling", {{"backgroundColor", "#FF0000"}, {"textSize", 20}}}}}));
    drainMainLoop();
    ASSERT_EQ(toasts().size(), 1u);
    // This reference points into the toast itself, so it is read only before the waits below,
    // during which the toast goes away.
    const Platform::ToastAppearance& look = toasts()[0]->appearance();
    const Platform::Size host = engine().engineWebView()->size();
    // The expected text size is measured with the styled size 20 and a limit of 80 percent of the
    // host in both directions.
    const Platform::Size text = Platform::measureText("Hi", 20, false, {host.width * 0.8, host.height * 0.8});
    // The default paddings add 2 * 16 to the width and 2 * 12 to the height.
    EXPECT_EQ(look.frame.width, text.width + 32);
    EXPECT_EQ(look.frame.height, text.height + 24);
    EXPECT_EQ(look.frame.x, (host.width - look.frame.width) / 2);
    // The bottom edge stands 32 above the host's bottom, and the shift of -40 lifts it further.
    // The toast's own height cancels out.
    EXPECT_EQ(look.frame.y + look.frame.height, host.height - 32 - 40);
    EXPECT_EQ(look.messageFrame, (Platform::Rect{16, 12, text.width, text.height}));
    EXPECT_EQ(look.backgroundColor, (Platform::Color{1, 0, 0, 1}));
    EXPECT_EQ(look.textColor, (Platform::Color{1, 1, 1, 1}));
    EXPECT_EQ(look.textSize, 20);
    // The styling names no opacity, so the toast fades in to the default of 0.8.
    EXPECT_EQ(toasts()[0]->animationTarget(), 0.8);

    EXPECT_TRUE(waitFor([&] { return sent(event({{"message", "Hi"}, {"event", "hide"}})); }));
    EXPECT_TRUE(waitFor([&] { return toasts().empty(); }));
}

TEST_F(ToastTest, ATapEndsTheToastWithTheTouchEventAndNoHideEvent) {
    run("Toast1", "show",
        JsonValue::array({{{"message", "Tap me"},
                           {"duration", 200},
                           {"position", "top"},
                           {"data", {{"id", 3}}}}}));
    drainMainLoop();
    ASSERT_EQ(toasts().size(), 1u);
    toasts()[0]->tap();
    toasts()[0]->tap(); // a fading toast takes no taps
    // The "data" given with the command comes back unchanged in the event.
    const std::string touch = event({{"message", "Tap me"}, {"event", "touch"}, {"data", {{"id", 3}}}});
    EXPECT_TRUE(waitFor([&] { return toasts().empty(); }));
    // Past the display time: the cancelled timer sends nothing.
    Platform::MainLoop::runUntil([] { return false; }, std::chrono::milliseconds(700));
    const auto& scripts = engine().evaluatedScripts;
    // Exactly one touch event also shows that the second tap had no effect.
    EXPECT_EQ(std::count(scripts.begin(), scripts.end(), touch), 1);
    EXPECT_FALSE(sent(event({{"message", "Tap me"}, {"event", "hide"}, {"data", {{"id", 3}}}})));
}

TEST_F(ToastTest, BadPositionsAndMessagesAreRefused) {
    // Unlike centerPointForPosition, the plug-in takes position names in lower case only, so "Top"
    // is refused just like a missing position.
    const std::pair<JsonValue, const char*> cases[] = {
        {{{"message", "Hi"}, {"position", "Top"}},
         "invalid position. valid options are 'top', 'center' and 'bottom'"},
        {{{"message", "Hi"}}, "invalid position. valid options are 'top', 'center' and 'bottom'"},
        {{{"message", 7}, {"position", "top"}}, "the message must be a text"},
    };
    for (const auto& [options, error] : cases) {
        // Cleared for each case so that the comparison below proves the error is the one script
        // sent.
        engine().evaluatedScripts.clear();
        run("Toast1", "show", JsonValue::array({options}));
        drainMainLoop();
        EXPECT_EQ(engine().evaluatedScripts,
                  std::vector<std::string>{
                      TEVPluginResult::messageAsString(TEVCommandStatus_ERROR, error)
                          .callbackScript("Toast1")})
            << options.dump();
        EXPECT_TRUE(toasts().empty());
    }
}

} // namespace
