/*
 * Serves the page's "open" action by turning an application id into an appstream URL and passing
 * it to the platform's launcher. The work runs in the background through the command delegate, and
 * each path there ends in one plugin result: an error for a null or unusable id, otherwise OK.
 */
#include "TEVMarket.hpp"

#include "Platform/URLLauncher.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"

#include <glib.h>

TEVMarket::TEVMarket(TEVWebViewEngineProtocol* webViewEngine) : TEVPlugin(webViewEngine) {
    registerAction("open", &TEVMarket::open);
}

std::optional<std::string> TEVMarket::storeURLFor(std::string_view appId) {
    const std::string id(appId);
    // Component ids are reverse-DNS names ("org.gnome.Maps"), which pass unchanged.
    char* escaped = g_uri_escape_string(id.c_str(), "!$&'()*+,;=:@", FALSE);
    std::string url = std::string("appstream://") + escaped;
    g_free(escaped);
    // The empty id is tested on its own, so that the bare prefix is refused whatever the parser
    // makes of it.
    if (id.empty() || !Platform::URL::parse(url))
        return std::nullopt;
    return url;
}

void TEVMarket::open(const TEVInvokedUrlCommand& command) {
    const auto delegate = commandDelegate();
    if (!delegate)
        return;
    // The lambda captures the delegate, the argument and the callback id instead of the command or
    // this plugin, so it does not depend on either still existing when it runs.
    delegate->runInBackground([delegate, appId = command.argumentAtIndex(0),
                               callbackId = command.callbackId()] {
        if (appId.is_null()) {
            delegate->sendPluginResult(
                TEVPluginResult::messageAsString(TEVCommandStatus_ERROR,
                                                 "Invalid application id: null was found"),
                callbackId);
            return;
        }
        const auto url = storeURLFor(appId.is_string() ? appId.get<std::string>() : appId.dump());
        if (!url) {
            delegate->sendPluginResult(
                TEVPluginResult::messageAsString(TEVCommandStatus_ERROR,
                                                 "Invalid application id: " + appId.dump()),
                callbackId);
            return;
        }
        // Whether the software centre opened it is not the page's concern.
        Platform::URLLauncher::open(*Platform::URL::parse(*url));
        delegate->sendPluginResult(TEVPluginResult::resultWithStatus(TEVCommandStatus_OK),
                                   callbackId);
    });
}
