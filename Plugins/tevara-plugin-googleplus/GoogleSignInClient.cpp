/*
 * Runs one sign-in at a time as a Flow, either through the browser (signIn, answerArrived,
 * exchangeCode) or from the kept refresh token (restorePreviousSignIn, refresh). Both paths meet
 * in tokenAnswered, which stores a new refresh token and ends in finish, the one place that
 * reports an outcome to the delegate. Each asynchronous step carries its flow's id and a weak
 * pointer to the client, so an answer for a replaced flow or a destroyed client is dropped.
 * refreshToken_ outlives the flow and serves disconnect.
 */
#include "GoogleSignInClient.hpp"

#include "OAuthHttp.hpp"
#include "Platform/AppPackage.hpp"
#include "Platform/Log.hpp"
#include "Platform/OAuthPkce.hpp"
#include "Platform/SecretStore.hpp"
#include "Platform/URLLauncher.hpp"

#include <algorithm>

namespace {

constexpr char kNoPreviousSignIn[] = "The user has not signed in before or has signed out.";

// A missing parameter reads as empty, so an absent "error" means no error and an absent "code" is
// refused like a blank one.
std::string queryValue(const Platform::LoopbackRedirectListener::Query& query, const char* name) {
    const auto found = query.find(name);
    return found == query.end() ? std::string() : found->second;
}

// The server's reason for refusing a token request: "error" and "error_description" (RFC 6749
// section 5.2), else the status.
std::string refusal(long status, const Platform::JsonValue& body) {
    // With "error" set to "invalid_grant" and a description "Expired", the reason is
    // "invalid_grant: Expired"; a body without a textual "error" and status 503 gives "status
    // 503".
    std::string reason;
    if (body.is_object() && body.contains("error") && body["error"].is_string()) {
        reason = body["error"].get<std::string>();
        if (body.contains("error_description") && body["error_description"].is_string())
            reason += ": " + body["error_description"].get<std::string>();
    } else {
        reason = Platform::format("status %ld", status);
    }
    return "The token endpoint refused the sign-in: " + reason;
}

// Deliberately narrow: after other refusals, such as a status 500, the token may still be good and
// stays in the keyring.
bool isRevokedGrant(long status, const Platform::JsonValue& body) {
    return status == 400 && body.is_object() && body.value("error", "") == "invalid_grant";
}

// The callback uses nothing of the client, so the removal may complete after the client is gone. A
// failure is only logged.
void forgetKeptToken(const std::string& name) {
    Platform::SecretStore::current().remove(name, [](std::optional<std::string> failure) {
        if (failure)
            Platform::log("GooglePlus could not forget the sign-in in the keyring: " + *failure);
    });
}

} // namespace

// Keeps the order of first appearance: the extras "email", "" and "calendar" give "openid email
// profile calendar". The three base scopes cannot be left out.
std::string GoogleSignInClient::scopeText(const std::vector<std::string>& extra) {
    std::vector<std::string> scopes{"openid", "email", "profile"};
    for (const auto& scope : extra)
        if (!scope.empty() && std::find(scopes.begin(), scopes.end(), scope) == scopes.end())
            scopes.push_back(scope);
    std::string text;
    for (const auto& scope : scopes)
        text += (text.empty() ? "" : " ") + scope;
    return text;
}

// Storing, looking up and removing all go through this name. Changing its form would leave tokens
// kept by earlier runs out of reach.
std::string GoogleSignInClient::secretName(const std::string& clientId) {
    return "google-sign-in:" + clientId;
}

std::string GoogleSignInClient::authorizationURL(const std::string& endpoint,
                                                 const GoogleSignInSettings& settings,
                                                 const std::string& redirectURI,
                                                 const std::string& state,
                                                 const std::string& codeChallenge) {
    OAuthHttp::Form query{{"response_type", "code"},
                          {"client_id", settings.clientId},
                          {"redirect_uri", redirectURI},
                          {"scope", scopeText(settings.scopes)},
                          {"code_challenge", codeChallenge},
                          {"code_challenge_method", "S256"},
                          {"state", state},
                          // Asks for a refresh token, which the silent sign-in of later runs needs.
                          {"access_type", "offline"}};
    if (settings.loginHint)
        query.emplace_back("login_hint", *settings.loginHint);
    if (settings.hostedDomain)
        query.emplace_back("hd", *settings.hostedDomain);
    // The server then adds a code for the app's own server ("server_code") to the token answer.
    if (settings.serverClientId)
        query.emplace_back("audience", *settings.serverClientId);
    // An endpoint ending in "auth?x=1" is continued with "&", one ending in "auth" with "?".
    const char joiner = endpoint.find('?') == std::string::npos ? '?' : '&';
    return endpoint + joiner + OAuthHttp::encodeForm(query);
}

// Replaces the pending flow, which destroys its listener. If its consent page was showing, the
// delegate hears of the dismissal but gets no outcome. Ids only count up: with flow 1 replaced by
// flow 2, a late callback holding 1 fails isCurrent.
unsigned GoogleSignInClient::beginFlow() {
    if (flow_ && presenting_) {
        presenting_ = false;
        if (delegate_)
            delegate_->signInDidDismiss();
    }
    flow_ = std::make_unique<Flow>();
    flow_->id = ++lastFlowId_;
    return flow_->id;
}

// The flow is begun before anything is checked, because finish reports a failure only for the
// current flow.
void GoogleSignInClient::signIn(GoogleSignInSettings settings, GoogleSignInEndpoints endpoints) {
    const unsigned id = beginFlow();
    flow_->settings = std::move(settings);
    flow_->endpoints = std::move(endpoints);
    if (!OAuthHttp::isAcceptableEndpoint(flow_->endpoints.authorization) ||
        !OAuthHttp::isAcceptableEndpoint(flow_->endpoints.token)) {
        finish(id, "The sign-in endpoints must be https URLs (http only on this machine).");
        return;
    }
    // The verifier stays in the flow until exchangeCode sends it; the browser's URL carries only
    // its S256 challenge. The state is what answerArrived compares.
    flow_->verifier = Platform::OAuthPkce::randomToken();
    flow_->state = Platform::OAuthPkce::randomToken();
    // The client owns the flow, which owns the listener, which holds this callback: a shared
    // pointer here would be a cycle that keeps the client alive.
    const std::weak_ptr<GoogleSignInClient> weak = weak_from_this();
    flow_->listener = Platform::LoopbackRedirectListener::start(
        "/", [weak, id](const Platform::LoopbackRedirectListener::Query& query) {
            const auto self = weak.lock();
            return self ? self->answerArrived(id, query) : std::string("This sign-in has ended.");
        });
    if (!flow_->listener) {
        finish(id, "Could not listen for the sign-in's answer on this machine.");
        return;
    }
    // Built only once the listener runs, since the redirect URI comes from it.
    const auto url = Platform::URL::parse(authorizationURL(
        flow_->endpoints.authorization, flow_->settings, flow_->listener->redirectURI(),
        flow_->state, Platform::OAuthPkce::s256Challenge(flow_->verifier)));
    if (!url) {
        finish(id, "The sign-in's consent page has no valid URL.");
        return;
    }
    // Set before the browser is asked to open, so that whatever ends the flow from here on, even a
    // failed launch, pairs signInWillPresent with one signInDidDismiss.
    presenting_ = true;
    if (delegate_)
        delegate_->signInWillPresent();
    // A successful launch ends nothing: the flow then waits for the listener or for handleURL.
    Platform::URLLauncher::open(*url, [weak, id](bool opened) {
        const auto self = weak.lock();
        if (!opened && self && self->isCurrent(id))
            self->finish(id, "Could not open a web browser for the sign-in.");
    });
}

// Serves both the listener and handleURL. The returned text is for the browser window, while the
// delegate learns of a failure through finish. The state is compared before the error or code is
// read, so values from a foreign answer are never acted on.
std::string GoogleSignInClient::answerArrived(unsigned flowId,
                                              const Platform::LoopbackRedirectListener::Query& query) {
    // A request that comes after the flow has ended or been replaced gets this text and changes
    // nothing.
    if (!isCurrent(flowId))
        return "This sign-in has ended.";
    if (presenting_) {
        presenting_ = false;
        if (delegate_)
            delegate_->signInDidDismiss();
    }
    // Only the browser this sign-in sent knows the state: anything else is not its answer.
    if (queryValue(query, "state") != flow_->state) {
        finish(flowId, "The sign-in's answer does not belong to this sign-in.");
        return "The sign-in failed. You can close this window.";
    }
    const std::string error = queryValue(query, "error");
    if (!error.empty()) {
        const std::string description = queryValue(query, "error_description");
        // "access_denied" gets its own wording, as it is what OAuth servers send when the user
        // declines. Another error keeps its details: "server_error" with the description "Try
        // later" reads "The sign-in failed: server_error: Try later".
        finish(flowId, error == "access_denied"
                           ? std::string("The user canceled the sign-in.")
                           : "The sign-in failed: " + error +
                                 (description.empty() ? "" : ": " + description));
        return "The sign-in was not completed. You can close this window.";
    }
    const std::string code = queryValue(query, "code");
    if (code.empty()) {
        finish(flowId, "The sign-in's answer carries no code.");
        return "The sign-in failed. You can close this window.";
    }
    exchangeCode(flowId, code);
    return "Signed in. You can close this window and go back to " +
           Platform::AppPackage::main()->displayName() + ".";
}

// A silent sign-in has no listener and so refuses the URL. The current flow's own id is passed, so
// the id check always succeeds here and the state alone ties the URL to this sign-in.
bool GoogleSignInClient::handleURL(const Platform::URL& url) {
    if (!flow_ || !flow_->listener)
        return false;
    answerArrived(flow_->id,
                  Platform::LoopbackRedirectListener::parseQuery(url.query().value_or("")));
    return true;
}

// OAuth requires the same redirect URI here as in the authorization request, so the listener must
// still exist at this point. The server hashes the verifier and compares it with the challenge it
// was given earlier.
void GoogleSignInClient::exchangeCode(unsigned flowId, const std::string& code) {
    OAuthHttp::Form form{{"grant_type", "authorization_code"},
                         {"code", code},
                         {"redirect_uri", flow_->listener->redirectURI()},
                         {"client_id", flow_->settings.clientId},
                         {"code_verifier", flow_->verifier}};
    if (flow_->endpoints.clientSecret)
        form.emplace_back("client_secret", *flow_->endpoints.clientSecret);
    const std::weak_ptr<GoogleSignInClient> weak = weak_from_this();
    // The empty second argument tells tokenAnswered that no kept refresh token was used.
    OAuthHttp::postForm(flow_->endpoints.token, form, [weak, flowId](OAuthHttp::Answer answer) {
        if (const auto self = weak.lock())
            self->tokenAnswered(flowId, {}, answer.status, answer.body, answer.failure);
    });
}

// Needs no user, so it creates no state, verifier or listener, never sets presenting_ and checks
// only the token endpoint.
void GoogleSignInClient::restorePreviousSignIn(GoogleSignInSettings settings,
                                               GoogleSignInEndpoints endpoints) {
    const unsigned id = beginFlow();
    flow_->settings = std::move(settings);
    flow_->endpoints = std::move(endpoints);
    if (!OAuthHttp::isAcceptableEndpoint(flow_->endpoints.token)) {
        finish(id, "The sign-in endpoints must be https URLs (http only on this machine).");
        return;
    }
    const std::weak_ptr<GoogleSignInClient> weak = weak_from_this();
    Platform::SecretStore::current().lookup(
        secretName(flow_->settings.clientId), [weak, id](Platform::SecretLookup found) {
            const auto self = weak.lock();
            // Another sign-in may have begun during the look-up; its flow must not be finished or
            // refreshed with this result.
            if (!self || !self->isCurrent(id))
                return;
            // An unreadable keyring is reported apart from an empty one, so a locked or failing
            // store does not look like a user who never signed in.
            if (found.failure)
                self->finish(id, "The keyring could not be read: " + *found.failure);
            else if (!found.secret || found.secret->empty())
                self->finish(id, kNoPreviousSignIn);
            else
                self->refresh(id, *found.secret);
        });
}

void GoogleSignInClient::refresh(unsigned flowId, const std::string& refreshToken) {
    OAuthHttp::Form form{{"grant_type", "refresh_token"},
                         {"refresh_token", refreshToken},
                         {"client_id", flow_->settings.clientId}};
    if (flow_->endpoints.clientSecret)
        form.emplace_back("client_secret", *flow_->endpoints.clientSecret);
    const std::weak_ptr<GoogleSignInClient> weak = weak_from_this();
    // The token is captured by copy because the reference belongs to the look-up's result, which
    // need not last until the answer. tokenAnswered needs it to tell a replaced token from the
    // same one.
    OAuthHttp::postForm(flow_->endpoints.token, form,
                        [weak, flowId, refreshToken](OAuthHttp::Answer answer) {
                            if (const auto self = weak.lock())
                                self->tokenAnswered(flowId, refreshToken, answer.status,
                                                    answer.body, answer.failure);
                        });
}

// Handles the answer to both kinds of token request; keptRefreshToken is empty after a code
// exchange. In order it sorts out an unreachable server, a refusal, an answer with nothing new to
// store, and a new refresh token.
void GoogleSignInClient::tokenAnswered(unsigned flowId, const std::string& keptRefreshToken,
                                       long status, const Platform::JsonValue& body,
                                       const std::optional<std::string>& failure) {
    if (!isCurrent(flowId))
        return;
    const std::string name = secretName(flow_->settings.clientId);
    if (failure) {
        finish(flowId, "The token endpoint could not be reached: " + *failure);
        return;
    }
    if (status != 200) {
        // A refresh token the server no longer honours (revoked, expired) is no use kept.
        if (!keptRefreshToken.empty() && isRevokedGrant(status, body))
            forgetKeptToken(name);
        finish(flowId, refusal(status, body));
        return;
    }
    auto outcome = GoogleUser::fromTokenResponse(body, flow_->settings.clientId, keptRefreshToken);
    const auto* user = std::get_if<GoogleUser>(&outcome);
    // Finishes without touching the keyring when the body gives no user, there is no refresh
    // token, or it is the one just used. If "A" was sent and the user holds "A", the flow ends
    // here; if the user holds "B", "B" is stored first.
    if (!user || user->refreshToken.empty() || user->refreshToken == keptRefreshToken) {
        refreshToken_ = user ? std::optional(user->refreshToken) : std::nullopt;
        finish(flowId, std::move(outcome));
        return;
    }
    // Copied first: the completion below takes the user along.
    refreshToken_ = user->refreshToken;
    // The answer waits for the keyring, so a silent sign-in asked for right after finds it.
    const std::weak_ptr<GoogleSignInClient> weak = weak_from_this();
    // The flow stays current while the keyring works, so a sign-in begun meanwhile suppresses this
    // outcome although the token is still stored. A keyring failure does not fail the sign-in; it
    // only costs the silent one later. The lambda is mutable so that the captured outcome can be
    // moved out.
    Platform::SecretStore::current().store(
        name, "Google sign-in of " + Platform::AppPackage::main()->displayName(), *refreshToken_,
        [weak, flowId, outcome = std::move(outcome)](std::optional<std::string> failure) mutable {
            if (failure)
                Platform::log("GooglePlus could not keep the sign-in in the keyring: " + *failure);
            if (const auto self = weak.lock(); self && self->isCurrent(flowId))
                self->finish(flowId, std::move(outcome));
        });
}

// Reports at most once per flow: a second call with the same id finds no current flow and returns.
void GoogleSignInClient::finish(unsigned flowId, std::variant<GoogleUser, std::string> outcome) {
    if (!isCurrent(flowId))
        return;
    if (presenting_) {
        presenting_ = false;
        if (delegate_)
            delegate_->signInDidDismiss();
    }
    // Dropped before the delegate is told, so a new sign-in started from signInDidFinish keeps its
    // own flow. From here on, late callbacks of this flow fail isCurrent.
    flow_.reset();
    // Logged before the outcome is moved to the delegate.
    if (const auto* reason = std::get_if<std::string>(&outcome))
        Platform::log("GooglePlus sign-in failed: " + *reason);
    if (delegate_)
        delegate_->signInDidFinish(std::move(outcome));
}

// Works on this machine only: the server is not told, and the grant stays valid there.
void GoogleSignInClient::signOut(const std::string& clientId) {
    refreshToken_.reset();
    forgetKeptToken(secretName(clientId));
}

void GoogleSignInClient::disconnect(const std::string& clientId,
                                    const GoogleSignInEndpoints& endpoints) {
    // Captures a copy of the endpoint and nothing of the client, because it may run from the
    // keyring's callback after this method has returned. Without a token or an endpoint it does
    // nothing, which leaves just the local forgetting.
    auto revoke = [endpoint = endpoints.revocation](const std::optional<std::string>& token) {
        if (!token || token->empty() || !endpoint)
            return;
        if (!OAuthHttp::isAcceptableEndpoint(*endpoint)) {
            Platform::log("GooglePlus could not revoke the sign-in: the revocation endpoint is "
                          "not an https URL");
            return;
        }
        OAuthHttp::postForm(*endpoint, {{"token", *token}}, [](OAuthHttp::Answer answer) {
            if (answer.failure)
                Platform::log("GooglePlus could not revoke the sign-in: " + *answer.failure);
            else if (answer.status != 200)
                Platform::log(Platform::format("GooglePlus could not revoke the sign-in: status %ld",
                                               answer.status));
        });
    };
    const std::string name = secretName(clientId);
    // A token from this run is used directly; after a restart without a sign-in it has to come
    // from the keyring. That look-up is requested before the removal below, as the reverse order
    // could leave no token to revoke.
    if (refreshToken_)
        revoke(refreshToken_);
    else
        Platform::SecretStore::current().lookup(
            name, [revoke](Platform::SecretLookup found) { revoke(found.secret); });
    // Asked for before any later look-up, so none of them finds the token again.
    refreshToken_.reset();
    forgetKeptToken(name);
}
