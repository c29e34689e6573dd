/*
 * Reduces the page's text to its URL scheme and answers with a boolean whether that scheme has a
 * handler. Nothing is opened, and the rest of the URL has no part in the lookup.
 */
#include "AppAvailability.hpp"

#include "Platform/URLLauncher.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"

AppAvailability::AppAvailability(TEVWebViewEngineProtocol* webViewEngine)
    : TEVPlugin(webViewEngine) {
    registerAction("checkAvailability", &AppAvailability::checkAvailability);
}

void AppAvailability::checkAvailability(const TEVInvokedUrlCommand& command) {
    const auto text = command.argumentAtIndex(0, "", TEVArgumentKind::String).get<std::string>();
    const auto url = Platform::URL::parse(text);
    // Short-circuits from left to right: text that fails to parse, or a relative URL, gives false
    // before any handler is looked up.
    const bool available =
        url && !url->isRelative() && Platform::URLLauncher::hasHandlerForScheme(url->scheme());
    // "No" is an error answer carrying false, not an error text.
    if (const auto delegate = commandDelegate())
        delegate->sendPluginResult(
            TEVPluginResult::messageAsBool(available ? TEVCommandStatus_OK : TEVCommandStatus_ERROR,
                                           available),
            command.callbackId());
}
