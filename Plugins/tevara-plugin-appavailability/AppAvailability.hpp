#pragma once

#include "TEVPlugin.hpp"

// Tells whether another application can be opened through a URL: whether one is installed as
// the handler of the URL's scheme.
class AppAvailability : public TEVPlugin {
public:
    explicit AppAvailability(TEVWebViewEngineProtocol* webViewEngine);

    void checkAvailability(const TEVInvokedUrlCommand& command);
};
