#pragma once

#include "TEVPlugin.hpp"

// Writes the page's log messages to the host's log. Sends no results.
class TEVLogger : public TEVPlugin {
public:
    explicit TEVLogger(TEVWebViewEngineProtocol* engine);

    // Arguments: [level, message]. The level "LOG" writes the message alone, any other level
    // writes "<level>: <message>".
    void logLevel(const TEVInvokedUrlCommand& command);
};
