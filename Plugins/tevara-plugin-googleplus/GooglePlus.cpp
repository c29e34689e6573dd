/*
 * Turns the page's sign-in commands into calls on one shared GoogleSignInClient and sends its
 * outcome back to the page. login and trySilentLogin both go through startSignIn, which notes the
 * callback, gathers the configuration and starts the client; the result comes later through
 * signInDidFinish. logout and disconnect answer at once with a fixed text. A redirect that reaches
 * the app as an opened URL is passed on only while isSigningIn_ is set and its scheme matches the
 * reversed client id.
 */
#include "GooglePlus.hpp"

#include "GooglePlusConfiguration.hpp"
#include "Platform/AppPackage.hpp"
#include "Platform/Log.hpp"
#include "Platform/Text.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"
#include "TEVPreferences.hpp"

#include <any>

// The cast is written out because GoogleSignInClientDelegate is a private base: make_shared would
// convert the pointer inside library code, which has no access to it. The client must live in a
// shared_ptr, since its callbacks rely on weak_from_this.
GooglePlus::GooglePlus(TEVWebViewEngineProtocol* webViewEngine)
    : TEVPlugin(webViewEngine), client_(std::make_shared<GoogleSignInClient>(static_cast<GoogleSignInClientDelegate*>(this))) {
    registerAction("isAvailable", &GooglePlus::isAvailable);
    registerAction("login", &GooglePlus::login);
    registerAction("trySilentLogin", &GooglePlus::trySilentLogin);
    registerAction("logout", &GooglePlus::logout);
    registerAction("disconnect", &GooglePlus::disconnect);
    registerAction("share_unused", &GooglePlus::share_unused);
}

// A running client callback can hold the client a little longer than the plugin lives, so its raw
// pointer back to the plugin is cleared first.
GooglePlus::~GooglePlus() {
    client_->dropDelegate();
}

void GooglePlus::pluginInitialize() {
    Platform::log("GooglePlus pluginInitizalize");
}

void GooglePlus::dispose() {
    client_->dropDelegate();
    TEVPlugin::dispose();
}

std::optional<std::string> GooglePlus::clientId() const {
    const auto delegate = commandDelegate();
    if (!delegate)
        return std::nullopt;
    return GooglePlusConfiguration::clientId(*delegate->settings(),
                                             Platform::AppPackage::main()->infoDictionary());
}

// True even when no client id or endpoint is configured; startSignIn reports those.
void GooglePlus::isAvailable(const TEVInvokedUrlCommand& command) {
    if (const auto delegate = commandDelegate())
        delegate->sendPluginResult(TEVPluginResult::messageAsBool(TEVCommandStatus_OK, true),
                                   command.callbackId());
}

void GooglePlus::login(const TEVInvokedUrlCommand& command) {
    startSignIn(command, true);
}

void GooglePlus::trySilentLogin(const TEVInvokedUrlCommand& command) {
    startSignIn(command, false);
}

void GooglePlus::startSignIn(const TEVInvokedUrlCommand& command, bool interactive) {
    const auto delegate = commandDelegate();
    if (!delegate)
        return;
    // signInDidFinish gets no command, so the callback id is kept here. There is one slot: a newer
    // call replaces the id of the one before.
    callbackId_ = command.callbackId();
    const auto id = clientId();
    auto endpoints = GooglePlusConfiguration::endpoints(*delegate->settings());
    std::optional<std::string> failure;
    // A missing client id is reported ahead of missing endpoints. Past the return below, both id
    // and endpoints hold values, so the dereference and std::get cannot fail.
    if (!id)
        failure = GooglePlusConfiguration::kMissingClientId;
    else if (const auto* reason = std::get_if<std::string>(&endpoints))
        failure = *reason;
    if (failure) {
        delegate->sendPluginResult(
            TEVPluginResult::messageAsString(TEVCommandStatus_ERROR, *failure), callbackId_);
        return;
    }
    auto settings = GooglePlusConfiguration::settings(command.argumentAtIndex(0), *id);
    auto& found = std::get<GoogleSignInEndpoints>(endpoints);
    if (interactive)
        client_->signIn(std::move(settings), std::move(found));
    else
        client_->restorePreviousSignIn(std::move(settings), std::move(found));
}

void GooglePlus::signInDidFinish(std::variant<GoogleUser, std::string> outcome) {
    isSigningIn_ = false;
    const auto delegate = commandDelegate();
    if (!delegate)
        return;
    if (const auto* user = std::get_if<GoogleUser>(&outcome))
        delegate->sendPluginResult(
            TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK, user->answer()), callbackId_);
    else
        delegate->sendPluginResult(
            TEVPluginResult::messageAsString(TEVCommandStatus_ERROR, std::get<std::string>(outcome)),
            callbackId_);
}

void GooglePlus::logout(const TEVInvokedUrlCommand& command) {
    // The keyring entry is named after the client id, so without one there is nothing to look for
    // and the call just answers.
    if (const auto id = clientId())
        client_->signOut(*id);
    answer(command, "logged out");
}

void GooglePlus::disconnect(const TEVInvokedUrlCommand& command) {
    const auto delegate = commandDelegate();
    if (const auto id = clientId(); id && delegate) {
        auto endpoints = GooglePlusConfiguration::endpoints(*delegate->settings());
        const auto* found = std::get_if<GoogleSignInEndpoints>(&endpoints);
        // Empty endpoints carry no revocation address, so an incomplete configuration still
        // forgets the sign-in locally.
        client_->disconnect(*id, found ? *found : GoogleSignInEndpoints{});
    }
    answer(command, "disconnected");
}

void GooglePlus::share_unused(const TEVInvokedUrlCommand&) {}

void GooglePlus::answer(const TEVInvokedUrlCommand& command, const char* text) {
    if (const auto delegate = commandDelegate())
        delegate->sendPluginResult(TEVPluginResult::messageAsString(TEVCommandStatus_OK, text),
                                   command.callbackId());
}

void GooglePlus::handleOpenURLWithApplicationSourceAndAnnotation(
    const Platform::Notification& notification) {
    // The pointer form of any_cast gives null for another payload type instead of throwing.
    const auto* info = std::any_cast<Platform::JsonValue>(&notification.object);
    if (!info || !info->is_object() || !info->contains("url") || !(*info)["url"].is_string())
        return;
    const std::string text = (*info)["url"].get<std::string>();
    const auto reversed =
        GooglePlusConfiguration::reversedClientId(Platform::AppPackage::main()->infoDictionary());
    const auto url = Platform::URL::parse(text);
    // Schemes compare without letter case: "COM.Example.App:/cb?code=x" matches the reversed id
    // "com.example.app". The flag is raised by signInWillPresent, which the silent sign-in does
    // not reach.
    if (!reversed || !url || !isSigningIn_ ||
        Platform::lowercased(text.substr(0, text.find(':'))) != Platform::lowercased(*reversed))
        return;
    // Cleared before the hand-over, so the same URL opened twice is passed on once.
    isSigningIn_ = false;
    client_->handleURL(*url);
}
