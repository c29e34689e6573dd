#pragma once

#include "GoogleUser.hpp"
#include "Platform/LoopbackRedirectListener.hpp"
#include "Platform/URL.hpp"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Where the account server answers; from the app's settings.
struct GoogleSignInEndpoints {
    std::string authorization;
    std::string token;
    // Without one, disconnecting only forgets the sign-in here.
    std::optional<std::string> revocation;
    // Desktop clients of some servers have one; it is part of the app, so not a secret.
    std::optional<std::string> clientSecret;
};

// What one sign-in asks for.
struct GoogleSignInSettings {
    std::string clientId;
    std::optional<std::string> loginHint;
    std::optional<std::string> serverClientId;
    std::optional<std::string> hostedDomain;
    std::vector<std::string> scopes;
};

class GoogleSignInClientDelegate {
public:
    virtual ~GoogleSignInClientDelegate() = default;
    // The sign-in ended: the user, or the reason it failed.
    virtual void signInDidFinish(std::variant<GoogleUser, std::string> outcome) = 0;
    // The consent page is about to open in the user's browser, and later has done its part.
    virtual void signInWillPresent() = 0;
    virtual void signInDidDismiss() = 0;
};

// The account sign-in client: OAuth 2.0 for an installed app (RFC 8252). The consent page opens
// in the user's browser; the answer comes back to a one-time listener on 127.0.0.1; the code
// is exchanged with PKCE (S256), so an app that intercepts the answer cannot use it. The refresh
// token is kept in the user's keyring, so a later run signs in without the user. Tokens never go
// to the log. Main thread only.
class GoogleSignInClient : public std::enable_shared_from_this<GoogleSignInClient> {
public:
    explicit GoogleSignInClient(GoogleSignInClientDelegate* delegate) : delegate_(delegate) {}
    // The delegate is not called after this.
    void dropDelegate() { delegate_ = nullptr; }

    // A new sign-in ends the one pending, which then never finishes.
    void signIn(GoogleSignInSettings settings, GoogleSignInEndpoints endpoints);
    void restorePreviousSignIn(GoogleSignInSettings settings, GoogleSignInEndpoints endpoints);
    // Forgets the user here: the kept refresh token leaves the keyring.
    void signOut(const std::string& clientId);
    // Also asks the server to revoke the grant.
    void disconnect(const std::string& clientId, const GoogleSignInEndpoints& endpoints);
    // An answer that reached the app as a URL opened with it (its query as the listener's);
    // false when no sign-in waits for one.
    bool handleURL(const Platform::URL& url);

    // The consent page's URL for a request (the authorization endpoint keeps its own query).
    static std::string authorizationURL(const std::string& endpoint,
                                        const GoogleSignInSettings& settings,
                                        const std::string& redirectURI, const std::string& state,
                                        const std::string& codeChallenge);
    // "openid email profile" and the extra scopes, each once.
    static std::string scopeText(const std::vector<std::string>& extra);
    // The keyring entry of a client's refresh token.
    static std::string secretName(const std::string& clientId);

private:
    struct Flow {
        unsigned id = 0;
        GoogleSignInSettings settings;
        GoogleSignInEndpoints endpoints;
        std::string verifier;
        std::string state;
        std::unique_ptr<Platform::LoopbackRedirectListener> listener;
    };

    unsigned beginFlow();
    // The browser's text for the answer.
    std::string answerArrived(unsigned flowId, const Platform::LoopbackRedirectListener::Query& query);
    void exchangeCode(unsigned flowId, const std::string& code);
    void refresh(unsigned flowId, const std::string& refreshToken);
    void tokenAnswered(unsigned flowId, const std::string& keptRefreshToken, long status,
                       const Platform::JsonValue& body, const std::optional<std::string>& failure);
    void finish(unsigned flowId, std::variant<GoogleUser, std::string> outcome);
    bool isCurrent(unsigned flowId) const { return flow_ && flow_->id == flowId; }

    GoogleSignInClientDelegate* delegate_;
    std::unique_ptr<Flow> flow_;
    // The refresh token of this run's sign-in, so disconnecting revokes it without a look-up.
    std::optional<std::string> refreshToken_;
    unsigned lastFlowId_ = 0;
    bool presenting_ = false;
};
