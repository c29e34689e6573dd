#pragma once

#include "TEVPlugin.hpp"

// The end-to-end tests' plugin: answers the ways real plugins do, so pages can check every kind
// of answer the bridge carries.
class E2EEchoPlugin : public TEVPlugin {
public:
    explicit E2EEchoPlugin(TEVWebViewEngineProtocol* engine);

    // OK with argument 0.
    void echo(const TEVInvokedUrlCommand& command);
    // Argument 0 progress results kept open, then an OK result "done" that ends the call.
    void progress(const TEVInvokedUrlCommand& command);
    // An error result with argument 0 as message.
    void fail(const TEVInvokedUrlCommand& command);
    // OK with argument 0, sent from a background thread.
    void echoLater(const TEVInvokedUrlCommand& command);
};
