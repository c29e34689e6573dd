#pragma once

#include "TEVPlugin.hpp"

// Vibrates once through the platform's haptics; sends no answer.
class TEVVibration : public TEVPlugin {
public:
    explicit TEVVibration(TEVWebViewEngineProtocol* webViewEngine);

    void vibrate(const TEVInvokedUrlCommand& command);
};
