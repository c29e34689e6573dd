/*
 * Checks the page's toast options and turns them into a request for ToastUIView, which owns the
 * toast and its timers. A refused "show" gets an error and leaves the current toast alone. An
 * accepted one gets an OK that keeps the callback open for the events that follow.
 */
#include "Toast.hpp"

#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"
#include "TEVViewController.hpp"
#include "ToastLayout.hpp"
#include "ToastUIView.hpp"

#include <algorithm>

namespace {

// Gives null both for a missing key and for options that are not an object, so callers need only
// check the type of the value.
Platform::JsonValue option(const Platform::JsonValue& options, const char* key) {
    if (!options.is_object())
        return nullptr;
    const auto found = options.find(key);
    return found == options.end() ? Platform::JsonValue() : *found;
}

} // namespace

Toast::Toast(TEVWebViewEngineProtocol* webViewEngine) : TEVPlugin(webViewEngine) {
    registerAction("show", &Toast::show);
    registerAction("hide", &Toast::hide);
}

// The toast state belongs to the process, not to this object, so it must be cleared here or
// pending timers would still send events.
void Toast::dispose() {
    ToastUIView::forgetHost();
    TEVPlugin::dispose();
}

void Toast::show(const TEVInvokedUrlCommand& command) {
    const auto delegate = commandDelegate();
    if (!delegate)
        return;
    auto answer = [&](TEVPluginResult result) {
        delegate->sendPluginResult(result, command.callbackId());
    };
    const Platform::JsonValue options = command.argumentAtIndex(0);
    const Platform::JsonValue position = option(options, "position");
    // The comparison is exact: "Top" is refused here, although the layout code accepts any letter
    // case. A missing position is null and is refused too.
    if (position != "top" && position != "center" && position != "bottom") {
        answer(TEVPluginResult::messageAsString(
            TEVCommandStatus_ERROR,
            "invalid position. valid options are 'top', 'center' and 'bottom'"));
        return;
    }
    const Platform::JsonValue message = option(options, "message");
    Platform::View* host = webView();
    if (!message.is_string() || !host || !viewController()) {
        answer(TEVPluginResult::messageAsString(
            TEVCommandStatus_ERROR, message.is_string() ? "there is no view to show a toast in"
                                                        : "the message must be a text"));
        return;
    }

    ToastUIView::Request request;
    request.message = message.get<std::string>();
    // A negative duration becomes 0, so the toast starts to fade out as soon as its fade-in is
    // over.
    request.duration =
        std::chrono::milliseconds(std::max(0LL, toastDurationMilliseconds(option(options, "duration"))));
    request.position = position.get<std::string>();
    request.addPixelsY = double(integerReading(option(options, "addPixelsY")));
    // Set only when the key exists, so events leave "data" out otherwise; an explicit null is
    // still passed on.
    if (options.is_object() && options.contains("data"))
        request.data = options["data"];
    request.styling = option(options, "styling");
    request.commandDelegate = delegate;
    request.callbackId = command.callbackId();
    ToastUIView::makeToast(*host, viewController()->view(), std::move(request));

    TEVPluginResult shown = TEVPluginResult::resultWithStatus(TEVCommandStatus_OK);
    // The "hide" and "touch" events arrive later on this same callback id, so this first answer
    // must not close it.
    shown.setKeepCallbackAsBool(true);
    answer(std::move(shown));
}

// Answers OK even when no toast is showing. This answer goes to the callback of "hide", not to
// that of "show".
void Toast::hide(const TEVInvokedUrlCommand& command) {
    ToastUIView::hideToast();
    if (const auto delegate = commandDelegate())
        delegate->sendPluginResult(TEVPluginResult::resultWithStatus(TEVCommandStatus_OK),
                                   command.callbackId());
}
