#pragma once

#include "GoogleSignInClient.hpp"
#include "TEVPlugin.hpp"

#include <memory>
#include <optional>
#include <string>

// Signs the user in with a Google account (in the user's browser) and answers the account's
// profile and tokens; keeps the sign-in for silent sign-in in later runs; signs out and
// disconnects.
class GooglePlus : public TEVPlugin, private GoogleSignInClientDelegate {
public:
    explicit GooglePlus(TEVWebViewEngineProtocol* webViewEngine);
    ~GooglePlus() override;

    void pluginInitialize() override;
    void dispose() override;
    void handleOpenURLWithApplicationSourceAndAnnotation(const Platform::Notification&) override;

    void isAvailable(const TEVInvokedUrlCommand& command);
    void login(const TEVInvokedUrlCommand& command);
    void trySilentLogin(const TEVInvokedUrlCommand& command);
    void logout(const TEVInvokedUrlCommand& command);
    void disconnect(const TEVInvokedUrlCommand& command);
    void share_unused(const TEVInvokedUrlCommand& command);

private:
    void signInDidFinish(std::variant<GoogleUser, std::string> outcome) override;
    void signInWillPresent() override { isSigningIn_ = true; }
    void signInDidDismiss() override {}

    // Keeps the call's callback and starts the client; false (answered) when it cannot be set up.
    void startSignIn(const TEVInvokedUrlCommand& command, bool interactive);
    std::optional<std::string> clientId() const;
    void answer(const TEVInvokedUrlCommand& command, const char* text);

    std::optional<std::string> callbackId_;
    bool isSigningIn_ = false;
    std::shared_ptr<GoogleSignInClient> client_;
};
