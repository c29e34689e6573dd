/*
 * Answers each "signin" with one fixed error object after logging two lines; no sign-in is started
 * and no state is kept.
 */
#include "SignInWithApple.hpp"

#include "Platform/Log.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"

SignInWithApple::SignInWithApple(TEVWebViewEngineProtocol* webViewEngine)
    : TEVPlugin(webViewEngine) {
    registerAction("signin", &SignInWithApple::signin);
}

void SignInWithApple::pluginInitialize() {
    Platform::log("SignInWithApple initialize");
}

void SignInWithApple::signin(const TEVInvokedUrlCommand& command) {
    Platform::log("SignInWithApple signin()");
    // Pages tell "no sign-in here" from a failed sign-in by this fixed line and answer.
    Platform::log("SignInWithApple signin() ignored because your iOS version < 13");
    // Without a delegate there is nowhere to send the answer, so the call ends with the log lines
    // only.
    if (const auto delegate = commandDelegate())
        delegate->sendPluginResult(
            TEVPluginResult::messageAsDictionary(TEVCommandStatus_ERROR, unavailableError()),
            command.callbackId());
}

// The three keys after "error" are present but empty, so a page can read them without first
// testing for them.
Platform::JsonValue SignInWithApple::unavailableError() {
    return {{"error", "PLUGIN_ERROR"},
            {"code", ""},
            {"localizedDescription", ""},
            {"localizedFailureReason", ""}};
}
