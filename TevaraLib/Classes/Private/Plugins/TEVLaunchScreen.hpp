#pragma once

#include "TEVPlugin.hpp"

// Lets the page show and hide the launch view; neither action answers.
class TEVLaunchScreen : public TEVPlugin {
public:
    explicit TEVLaunchScreen(TEVWebViewEngineProtocol* engine);

    void show(const TEVInvokedUrlCommand& command);
    void hide(const TEVInvokedUrlCommand& command);
};
