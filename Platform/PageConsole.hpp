#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// The page's console in the host's log: a script run at document start in every frame passes
// what the page writes with console.log, .info, .warn, .error and .debug (and its uncaught errors
// and rejections, as errors) to the message handler `handlerName`, as "<level>:<text>", and
// still to the console itself, so the web inspector shows it too.
std::string pageConsoleScript(const std::string& handlerName);

// The log line for one message of that script: "Page console WARN: text"; nullopt for a message
// the script does not send.
std::optional<std::string> pageConsoleLine(std::string_view message);

} // namespace Platform
