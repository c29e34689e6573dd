#pragma once

#include "Platform/Json.hpp"
#include "TEVPlugin.hpp"

// Sign in with Apple. Apple completes that sign-in only inside its own systems or by sending the
// credential to a web address the app's developer registered, which a desktop app cannot
// receive; so this system has no authorization service, and every "signin" gets the answer of a
// system without one.
class SignInWithApple : public TEVPlugin {
public:
    explicit SignInWithApple(TEVWebViewEngineProtocol* webViewEngine);

    void pluginInitialize() override;
    void signin(const TEVInvokedUrlCommand& command);

    // The four-key error object of a system that has no authorization service.
    static Platform::JsonValue unavailableError();
};
