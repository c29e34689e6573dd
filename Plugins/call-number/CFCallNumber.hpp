#pragma once

#include "TEVPlugin.hpp"

// Starts phone calls through the application installed for tel: URLs.
class CFCallNumber : public TEVPlugin {
public:
    explicit CFCallNumber(TEVWebViewEngineProtocol* webViewEngine);

    void callNumber(const TEVInvokedUrlCommand& command);
    void isCallSupported(const TEVInvokedUrlCommand& command);

    // Whether an application can place calls: one handles tel: URLs.
    static bool available();
};
