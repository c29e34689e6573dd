/*
 * Sends page arguments back through the command delegate under the callback id they came with. The
 * actions differ in status, in the number of results and in the thread that sends them.
 */
#include "E2EEchoPlugin.hpp"

#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"

E2EEchoPlugin::E2EEchoPlugin(TEVWebViewEngineProtocol* engine) : TEVPlugin(engine) {
    registerAction("echo", &E2EEchoPlugin::echo);
    registerAction("progress", &E2EEchoPlugin::progress);
    registerAction("fail", &E2EEchoPlugin::fail);
    registerAction("echoLater", &E2EEchoPlugin::echoLater);
}

void E2EEchoPlugin::echo(const TEVInvokedUrlCommand& command) {
    commandDelegate()->sendPluginResult(
        TEVPluginResult(TEVCommandStatus_OK, command.argumentAtIndex(0)), command.callbackId());
}

void E2EEchoPlugin::progress(const TEVInvokedUrlCommand& command) {
    // A missing argument counts as 0. With 3 the page gets 1, 2, 3 and "done"; with 0 or less,
    // only "done".
    const int steps = command.argumentAtIndex(0, 0, TEVArgumentKind::Number).get<int>();
    for (int step = 1; step <= steps; ++step) {
        auto result = TEVPluginResult::messageAsInt(TEVCommandStatus_OK, step);
        // Keeps the callback open for the next result; the final "done" leaves this unset, which
        // ends the call.
        result.setKeepCallbackAsBool(true);
        commandDelegate()->sendPluginResult(result, command.callbackId());
    }
    commandDelegate()->sendPluginResult(
        TEVPluginResult::messageAsString(TEVCommandStatus_OK, "done"), command.callbackId());
}

void E2EEchoPlugin::fail(const TEVInvokedUrlCommand& command) {
    commandDelegate()->sendPluginResult(
        TEVPluginResult(TEVCommandStatus_ERROR, command.argumentAtIndex(0)), command.callbackId());
}

void E2EEchoPlugin::echoLater(const TEVInvokedUrlCommand& command) {
    auto delegate = commandDelegate();
    // The delegate and the command are captured by copy because the task can run after this method
    // has returned, when the referenced command may be gone.
    delegate->runInBackground([delegate, command] {
        delegate->sendPluginResult(TEVPluginResult(TEVCommandStatus_OK, command.argumentAtIndex(0)),
                                   command.callbackId());
    });
}
