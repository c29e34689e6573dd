/*
 * Answers two page commands, one that dials a number and one that tells whether dialing is
 * possible. The constructor binds the action names to the methods, and each method takes the
 * delegate and the callback id before handing its work to the background. A call passes three
 * gates in order: the argument becomes text, the text becomes a tel: URL, and a handler for that
 * scheme exists. A failed gate sends its own error text and ends the call.
 */
#include "CFCallNumber.hpp"

#include "CallURL.hpp"
#include "Platform/URLLauncher.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"

namespace {

// A number may come as text or as a JSON number; anything else has no digits to dial.
std::optional<std::string> numberText(const Platform::JsonValue& value) {
    if (value.is_string())
        return value.get<std::string>();
    // Whole numbers only: 5551234 becomes "5551234", while a floating-point value falls through to
    // nullopt.
    if (value.is_number_integer() || value.is_number_unsigned())
        return value.dump();
    return std::nullopt;
}

} // namespace

CFCallNumber::CFCallNumber(TEVWebViewEngineProtocol* webViewEngine) : TEVPlugin(webViewEngine) {
    registerAction("callNumber", &CFCallNumber::callNumber);
    registerAction("isCallSupported", &CFCallNumber::isCallSupported);
}

bool CFCallNumber::available() {
    return Platform::URLLauncher::hasHandlerForScheme("tel");
}

void CFCallNumber::callNumber(const TEVInvokedUrlCommand& command) {
    const auto delegate = commandDelegate();
    if (!delegate)
        return;
    // The argument and the callback id are copied into the lambda, since command is a reference
    // that need not outlive this call.
    delegate->runInBackground([delegate, number = command.argumentAtIndex(0),
                               callbackId = command.callbackId()] {
        const auto text = numberText(number);
        const auto url = text ? callURLFor(*text) : std::nullopt;
        if (!url) {
            delegate->sendPluginResult(
                TEVPluginResult::messageAsString(TEVCommandStatus_ERROR, "InvalidPhoneNumber"),
                callbackId);
            return;
        }
        if (!available()) {
            delegate->sendPluginResult(
                TEVPluginResult::messageAsString(TEVCommandStatus_ERROR, "NoFeatureCallSupported"),
                callbackId);
            return;
        }
        // The dereference relies on callURLFor, which returns only text that URL::parse has
        // already accepted.
        Platform::URLLauncher::open(*Platform::URL::parse(*url), [delegate,
                                                                  callbackId](bool opened) {
            delegate->sendPluginResult(opened
                                           ? TEVPluginResult::resultWithStatus(TEVCommandStatus_OK)
                                           : TEVPluginResult::messageAsString(
                                                 TEVCommandStatus_ERROR, "CouldNotCallPhoneNumber"),
                                       callbackId);
        });
    });
}

void CFCallNumber::isCallSupported(const TEVInvokedUrlCommand& command) {
    const auto delegate = commandDelegate();
    if (!delegate)
        return;
    delegate->runInBackground([delegate, callbackId = command.callbackId()] {
        delegate->sendPluginResult(TEVPluginResult::messageAsBool(TEVCommandStatus_OK, available()),
                                   callbackId);
    });
}
