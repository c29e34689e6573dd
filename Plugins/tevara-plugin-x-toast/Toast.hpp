#pragma once

#include "TEVPlugin.hpp"

// Short messages over the app ("show", "hide"); the events of a toast reach the page on the
// callback of the "show" that made it (ToastUIView).
class Toast : public TEVPlugin {
public:
    explicit Toast(TEVWebViewEngineProtocol* webViewEngine);

    void dispose() override;

    void show(const TEVInvokedUrlCommand& command);
    void hide(const TEVInvokedUrlCommand& command);
};
