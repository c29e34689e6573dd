#pragma once

#include "TEVPlugin.hpp"

// The file benchmark's probe of the host process's own memory, from /proc/self: the page resets
// the peak before a read and asks for it after, so the growth a read causes is peak - rss.
class HostMemoryPlugin : public TEVPlugin {
public:
    explicit HostMemoryPlugin(TEVWebViewEngineProtocol* engine);

    // Resets the peak resident size (VmHWM) to the current one; answers VmRSS in bytes.
    void resetPeak(const TEVInvokedUrlCommand& command);
    // Answers VmHWM in bytes.
    void peak(const TEVInvokedUrlCommand& command);

private:
    void answerStatusField(const TEVInvokedUrlCommand& command, const char* field);
};
