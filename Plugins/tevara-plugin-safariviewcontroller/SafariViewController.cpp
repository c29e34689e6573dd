/*
 * Shows a web page in a browser sheet and reports on it through one kept callback. show checks the
 * options, replaces the current sheet, stores the callback id and sends "opened"; the sheet's
 * delegate calls then lead to "loaded" and "closed", and the last gives up the id. vc_ and
 * callbackId_ describe one sheet only, so after a new show events go to the newer call.
 */
#include "SafariViewController.hpp"

#include "Platform/MainLoop.hpp"
#include "SheetOptions.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"

#include <utility>

SafariViewController::SafariViewController(TEVWebViewEngineProtocol* webViewEngine)
    : TEVPlugin(webViewEngine) {
    registerAction("isAvailable", &SafariViewController::isAvailable);
    registerAction("show", &SafariViewController::show);
    registerAction("hide", &SafariViewController::hide);
}

SafariViewController::~SafariViewController() = default;

void SafariViewController::dispose() {
    // Dismissed explicitly before the pointer is dropped, and before the base class is disposed.
    if (vc_)
        vc_->dismiss();
    vc_.reset();
    TEVPlugin::dispose();
}

void SafariViewController::isAvailable(const TEVInvokedUrlCommand& command) {
    if (const auto delegate = commandDelegate())
        delegate->sendPluginResult(
            TEVPluginResult::messageAsBool(TEVCommandStatus_OK,
                                           Platform::BrowserSheetFactory::current() != nullptr),
            command.callbackId());
}

void SafariViewController::show(const TEVInvokedUrlCommand& command) {
    const auto delegate = commandDelegate();
    if (!delegate)
        return;
    // Options are checked before the factory, so bad options get their own error even on a system
    // without browser sheets. Neither failure touches a sheet already shown.
    auto parsed = SheetOptions::from(command.argumentAtIndex(0));
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        delegate->sendPluginResult(TEVPluginResult::messageAsString(TEVCommandStatus_ERROR, *error),
                                   command.callbackId());
        return;
    }
    auto* factory = Platform::BrowserSheetFactory::current();
    if (!factory) {
        delegate->sendPluginResult(TEVPluginResult::messageAsString(
                                       TEVCommandStatus_ERROR, "no browser sheet on this system"),
                                   command.callbackId());
        return;
    }
    const auto& options = std::get<SheetOptions>(parsed);
    animated_ = options.animated;
    callbackId_ = command.callbackId();
    // One sheet at a time: a new one takes the place of the one shown.
    if (vc_)
        vc_->dismiss();
    vc_ = factory->createSheet(options.url, options.style);
    // Set before presenting, so that nothing the sheet reports while it is being presented is
    // missed.
    vc_->setDelegate(this);
    vc_->present(options.hidden);
    // Sent for a hidden sheet too, and keeps the callback open for the events that follow.
    sendEvent("opened", true);
}

void SafariViewController::hide(const TEVInvokedUrlCommand& command) {
    if (vc_) {
        vc_->dismiss();
        vc_.reset();
    }
    // Answers the hide call's own id, not the one kept by show, and reports OK even when no sheet
    // was there.
    if (const auto delegate = commandDelegate())
        delegate->sendPluginResult(TEVPluginResult::resultWithStatus(TEVCommandStatus_OK),
                                   command.callbackId());
}

// The success flag is ignored: a failed first load is reported as "loaded" too.
void SafariViewController::browserSheetDidCompleteInitialLoad(Platform::BrowserSheet&, bool) {
    sendEvent("loaded", true);
}

void SafariViewController::browserSheetDidFinish(Platform::BrowserSheet&) {
    sendEvent("closed", false);
    releaseSheetLater();
}

void SafariViewController::sendEvent(const char* event, bool keepCallback) {
    auto result = TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK,
                                                       Platform::JsonValue{{"event", event}});
    result.setKeepCallbackAsBool(keepCallback);
    // "closed" ends the call: the id is let go before the answer leaves.
    const auto callbackId = keepCallback ? callbackId_ : std::exchange(callbackId_, std::nullopt);
    if (const auto delegate = commandDelegate())
        delegate->sendPluginResult(result, callbackId);
}

void SafariViewController::releaseSheetLater() {
    // The sheet is still inside its own delegate call here, so destroying it at once would pull
    // the object from under that call. The posted lambda owns it until the main loop has run it. A
    // shared_ptr keeps the lambda copyable, which a captured unique_ptr would not, and the move
    // leaves vc_ null for the next show.
    if (vc_)
        vc_->setDelegate(nullptr);
    Platform::MainLoop::post([sheet = std::shared_ptr<Platform::BrowserSheet>(std::move(vc_))] {});
}
