/*
 * Runs the plugin inside a test host and watches its two outlets: the URLs it opens and the
 * callback scripts the engine is given. A test calls start, which writes the configuration and
 * then makes the host, sends actions with run, and turns the main loop before reading the answers.
 * The URL opener and the keyring are shared by the whole process, so the fixture puts its own in
 * place and removes them afterwards.
 */
#include "GooglePlus.hpp"
#include "HostFixture.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/SecretStore.hpp"
#include "Platform/URLLauncher.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVCommandQueue.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginNotifications.hpp"
#include "TEVPluginResult.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using Platform::JsonValue;

// The scheme is a client ID with its dotted parts reversed: com.example.apps.unit stands for the
// client unit.apps.example.com, which the consent page's URL must carry.
constexpr char kInfo[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>org.ostrel.tevara.test.googleplus</string>
  <key>CFBundleURLTypes</key><array><dict>
    <key>CFBundleURLName</key><string>REVERSED_CLIENT_ID</string>
    <key>CFBundleURLSchemes</key><array><string>com.example.apps.unit</string></array>
  </dict></array>
</dict></plist>)";

// A keyring that holds nothing and forgets nothing, so no test reaches the user's.
class EmptyKeyring final : public Platform::SecretStore {
public:
    // Each callback runs before the call returns, so the tests need no extra waiting for the
    // keyring.
    void store(const std::string&, const std::string&, const std::string&, Stored done) override {
        done(std::nullopt);
    }
    void lookup(const std::string&, Found done) override { done({}); }
    void remove(const std::string&, Stored done) override { done(std::nullopt); }
};

// The plugin in a host whose endpoints lead nowhere: a consent page that is only recorded, and a
// token endpoint on a port nothing listens on.
class GooglePlusHostTest : public HostFixture {
protected:
    // All three registrations come before start makes the host, so the plugin meets the recording
    // opener and the empty keyring from its first call.
    GooglePlusHostTest() {
        TEVClassRegistry::shared().addPlugin<GooglePlus>("GooglePlus");
        Platform::URLLauncher::setOpener(
            [this](const Platform::URL& url) { opened.push_back(url.absoluteString()); });
        Platform::SecretStore::setCurrent(std::make_shared<EmptyKeyring>());
    }
    ~GooglePlusHostTest() override {
        // The opener holds this fixture's address. Left in place, it would push a later URL into a
        // destroyed vector.
        Platform::URLLauncher::setOpener(nullptr);
        Platform::SecretStore::setCurrent(nullptr);
    }

    // Without a client ID no Info.plist is written here, and the configuration names none either,
    // so the plugin has nothing to derive one from. The files must be there before makeHost.
    void start(bool withClientId) {
        if (withClientId)
            package.write("Info.plist", kInfo);
        writeConfig(R"(<feature name="GooglePlus"><param name="ios-package" value="GooglePlus"/></feature>
            <preference name="GooglePlusAuthorizationEndpoint" value="https://accounts.example/auth"/>
            <preference name="GooglePlusTokenEndpoint" value="http://127.0.0.1:9/token"/>)");
        makeHost();
    }

    // Hands the command straight to the queue, with no page script involved. Answers are read from
    // the engine's scripts, so drain the main loop or wait before looking for them.
    void run(const char* callbackId, const char* action, JsonValue arguments = JsonValue::array()) {
        host().commandQueue()->execute(
            TEVInvokedUrlCommand(std::move(arguments), callbackId, "GooglePlus", action));
    }

    // Posts the notification by which the plugin hears of opened URLs. Nothing comes back, so a
    // test can tell whether the URL was taken only by the answers that follow.
    static void openURL(const std::string& url) {
        Platform::NotificationCenter::defaultCenter().post(
            TEVPluginHandleOpenURLWithAppSourceAndAnnotationNotification, nullptr,
            JsonValue{{"url", url}});
    }

    // The answer scripts sent to a callback so far.
    std::vector<std::string> answersTo(const std::string& callbackId) {
        // The search text includes both quotes around the ID, so gp1 does not also match a
        // callback named gp10.
        std::vector<std::string> found;
        for (const auto& script : engine().evaluatedScripts)
            if (script.find("nativeCallback('" + callbackId + "'") != std::string::npos)
                found.push_back(script);
        return found;
    }

    // Whether the answer was delivered (the scripts of one main-loop turn go as one).
    bool answered(const TEVPluginResult& result, const std::string& callbackId) {
        const auto script = result.callbackScript(callbackId);
        const auto& scripts = engine().evaluatedScripts;
        return std::any_of(scripts.begin(), scripts.end(), [&](const std::string& sent) {
            return sent.find(script) != std::string::npos;
        });
    }
    static TEVPluginResult text(TEVCommandStatus status, const std::string& message) {
        return TEVPluginResult::messageAsString(status, message);
    }

    std::vector<std::string> opened;
};

TEST_F(GooglePlusHostTest, WithoutAClientIdLoginAnswersAtOnceAndOpensNothing) {
    start(false);
    run("gp1", "login", JsonValue::array({JsonValue::object()}));
    drainMainLoop();
    // Counting the scripts as well catches a second answer, which the text comparison below would
    // miss.
    EXPECT_EQ(answersTo("gp1").size(), 1u);
    EXPECT_TRUE(answered(text(TEVCommandStatus_ERROR,
                              "Could not find REVERSED_CLIENT_ID url scheme in app .plist"),
                         "gp1"));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(log.contains("GooglePlus pluginInitizalize"));
}

TEST_F(GooglePlusHostTest, AnOpenedURLIsTakenOnlyWhileTheConsentPageIsOut) {
    start(true);
    // Nothing is presented yet: the app's own scheme is not taken as an answer.
    openURL("com.example.apps.unit:/oauth?code=c&state=s");
    run("gp1", "login", JsonValue::array({{{"loginHint", "ada@example.com"}}}));
    // The command may return before the page is opened, so wait for the recorded URL instead of
    // expecting it at once.
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
    // The comparison stops before the redirect's port number, which the test does not fix.
    EXPECT_TRUE(opened[0].starts_with("https://accounts.example/auth?response_type=code&"
                                      "client_id=unit.apps.example.com&redirect_uri=http%3A%2F%2F"
                                      "127.0.0.1%3A"))
        << opened[0];
    // Turning the loop first gives an early answer the chance to show up; without it the empty
    // list would prove little.
    drainMainLoop();
    EXPECT_TRUE(answersTo("gp1").empty());

    // Another scheme is not the app's; its own scheme is, and the sign-in takes its answer: with
    // another state it is refused.
    openURL("org.other.app:/oauth?code=c&state=s");
    drainMainLoop();
    EXPECT_TRUE(answersTo("gp1").empty());
    // The capitals show that the scheme is compared without regard to case. The URL is taken, but
    // its state is not the one sent with the consent page, so the sign-in ends with an error about
    // the state and not about the unreachable token endpoint.
    openURL("COM.EXAMPLE.APPS.UNIT:/oauth?code=c&state=forged");
    ASSERT_TRUE(waitFor([&] { return !answersTo("gp1").empty(); }));
    EXPECT_EQ(answersTo("gp1").size(), 1u);
    EXPECT_TRUE(answered(
        text(TEVCommandStatus_ERROR, "The sign-in's answer does not belong to this sign-in."),
        "gp1"));
}

TEST_F(GooglePlusHostTest, LogoutAndDisconnectAnswerAtOnce) {
    start(true);
    run("gp1", "isAvailable");
    run("gp2", "logout");
    run("gp3", "disconnect");
    // An action that is expected to leave its callback without any answer, not even an error.
    run("gp4", "share_unused");
    drainMainLoop();
    EXPECT_TRUE(answered(TEVPluginResult::messageAsBool(TEVCommandStatus_OK, true), "gp1"));
    EXPECT_TRUE(answered(text(TEVCommandStatus_OK, "logged out"), "gp2"));
    EXPECT_TRUE(answered(text(TEVCommandStatus_OK, "disconnected"), "gp3"));
    EXPECT_TRUE(answersTo("gp4").empty());
}

} // namespace
