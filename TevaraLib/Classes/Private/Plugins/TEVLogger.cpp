/*
 * Turns the two arguments of the page's logLevel action into text and writes them to the host's
 * log as one message.
 */
#include "TEVLogger.hpp"

#include "Platform/Log.hpp"
#include "TEVInvokedUrlCommand.hpp"

namespace {

// Texts as they are; anything else the page sends as its JSON text.
std::string textOf(const Platform::JsonValue& value) {
    // With the replace handler, invalid UTF-8 becomes a replacement character, where dump would
    // throw by default; -1 keeps the JSON on one line.
    return value.is_string()
               ? value.get<std::string>()
               : value.dump(-1, ' ', false, Platform::JsonValue::error_handler_t::replace);
}

} // namespace

TEVLogger::TEVLogger(TEVWebViewEngineProtocol* engine) : TEVPlugin(engine) {
    registerAction("logLevel", &TEVLogger::logLevel);
}

void TEVLogger::logLevel(const TEVInvokedUrlCommand& command) {
    const std::string level = textOf(command.argumentAtIndex(0));
    const std::string message = textOf(command.argumentAtIndex(1));
    if (level == "LOG")
        Platform::log(message);
    else
        Platform::log(level + ": " + message);
}
