/*
 * Registers a set of actions by name, which the command queue can then run, and logs them as text
 * in ran. Most actions record on entry and then answer through the command delegate, throw, or
 * turn back into the queue. The order of entries in ran therefore shows the order in which
 * commands were run.
 */
#include "RecordingPlugin.hpp"

#include "TEVCommandDelegate.hpp"
#include "TEVCommandQueue.hpp"
#include "TEVPluginResult.hpp"
#include "TEVViewController.hpp"

#include <stdexcept>
#include <thread>

RecordingPlugin::RecordingPlugin(TEVWebViewEngineProtocol* engine) : TEVPlugin(engine) {
    registerAction("echo", &RecordingPlugin::echo);
    registerAction("spin", &RecordingPlugin::spin);
    registerAction("echoInBackground", &RecordingPlugin::echoInBackground);
    registerAction("reenter", &RecordingPlugin::reenter);
    registerAction("note", &RecordingPlugin::record);
    registerAction("fault", &RecordingPlugin::fault);
    registerAction("faultInBackground", &RecordingPlugin::faultInBackground);
}

void RecordingPlugin::record(const TEVInvokedUrlCommand& command) {
    // An echo of the string hi is kept as echo:"hi", quotes included, because the argument is
    // written as JSON.
    ran.push_back(command.methodName() + ":" + command.argumentAtIndex(0).dump());
}

void RecordingPlugin::echo(const TEVInvokedUrlCommand& command) {
    record(command);
    auto result = TEVPluginResult(TEVCommandStatus_OK, command.argumentAtIndex(0));
    commandDelegate()->sendPluginResult(result, command.callbackId());
}

void RecordingPlugin::spin(const TEVInvokedUrlCommand& command) {
    // Blocks the calling thread for the whole pause, and records only afterwards, so the entry
    // marks the end of the action. Without an argument the pause is 0.
    std::this_thread::sleep_for(
        std::chrono::milliseconds(command.argumentAtIndex(0, 0).get<int>()));
    record(command);
}

void RecordingPlugin::echoInBackground(const TEVInvokedUrlCommand& command) {
    record(command);
    // The job may run after this method has returned, so it captures copies of the delegate and
    // the command and not the reference it was given.
    auto delegate = commandDelegate();
    delegate->runInBackground([delegate, command] {
        delegate->sendPluginResult(TEVPluginResult(TEVCommandStatus_OK, command.argumentAtIndex(0)),
                                   command.callbackId());
    });
}

void RecordingPlugin::reenter(const TEVInvokedUrlCommand& command) {
    // Recorded before the nested run, so this entry stands ahead of those of commands executed
    // inside it.
    record(command);
    viewController()->commandQueue()->executePending();
}

void RecordingPlugin::fault(const TEVInvokedUrlCommand& command) {
    record(command);
    throw std::runtime_error(command.argumentAtIndex(0, "").get<std::string>());
}

void RecordingPlugin::faultInBackground(const TEVInvokedUrlCommand& command) {
    record(command);
    // The text is taken out on the calling thread; only the throw happens in the background job,
    // where this method's caller cannot catch it.
    commandDelegate()->runInBackground([text = command.argumentAtIndex(0, "").get<std::string>()] {
        throw std::runtime_error(text);
    });
}
