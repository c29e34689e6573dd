#pragma once

#include "TEVInvokedUrlCommand.hpp"
#include "TEVPlugin.hpp"

#include <string>
#include <vector>

// A plugin for driving the queue and the delegate: it records the commands it runs, and its
// actions answer in the ways plugins do (at once, from a background thread, after a pause).
class RecordingPlugin : public TEVPlugin {
public:
    explicit RecordingPlugin(TEVWebViewEngineProtocol* engine);

    // Answers OK with argument 0.
    void echo(const TEVInvokedUrlCommand& command);
    // Sleeps for argument 0 milliseconds, then records.
    void spin(const TEVInvokedUrlCommand& command);
    // Answers OK with argument 0 from a background thread.
    void echoInBackground(const TEVInvokedUrlCommand& command);
    // Runs the queue from inside an action.
    void reenter(const TEVInvokedUrlCommand& command);
    // Throws std::runtime_error with argument 0 as its text: a plugin with a fault.
    void fault(const TEVInvokedUrlCommand& command);
    // Hands work to the background that throws the same way.
    void faultInBackground(const TEVInvokedUrlCommand& command);

    void pluginInitialize() override { ++initializeCalls; }
    void onReset() override { ++resets; }
    void onAppTerminate() override { ++terminations; }
    void onMemoryWarning() override { ++memoryWarnings; }

    std::vector<std::string> ran; // "<action>:<argument 0 as JSON>"
    int initializeCalls = 0;
    int resets = 0;
    int terminations = 0;
    int memoryWarnings = 0;

    // Only records ("note").
    void record(const TEVInvokedUrlCommand& command);
};
