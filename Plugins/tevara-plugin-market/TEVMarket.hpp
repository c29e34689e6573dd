#pragma once

#include "TEVPlugin.hpp"

#include <optional>
#include <string>
#include <string_view>

// Opens an application's page in the software centre (appstream://<id>, which GNOME Software,
// KDE Discover and their like handle).
class TEVMarket : public TEVPlugin {
public:
    explicit TEVMarket(TEVWebViewEngineProtocol* webViewEngine);

    void open(const TEVInvokedUrlCommand& command);

    // "appstream://" and the id, percent-encoded where a character cannot stand in a URL;
    // nullopt when that still is not a URL.
    static std::optional<std::string> storeURLFor(std::string_view appId);
};
