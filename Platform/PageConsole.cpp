/*
 * The two halves of one small protocol: pageConsoleScript() builds the JavaScript that sends
 * "level:text" messages, and pageConsoleLine() turns such a message into a log line. They share no
 * state, only the format and the five level names, which are spelled out on both sides and have to
 * agree.
 */
#include "PageConsole.hpp"

#include <algorithm>
#include <array>

namespace Platform {

namespace {

// A level added to the script's list but not here would have its messages refused by
// pageConsoleLine().
constexpr std::array<std::string_view, 5> kLevels{"log", "info", "warn", "error", "debug"};

} // namespace

// handlerName is pasted unescaped into a quoted JavaScript string, so it must hold no quote or
// backslash. Values that JSON cannot express, such as undefined or a cyclic object, fall back to
// String().
std::string pageConsoleScript(const std::string& handlerName) {
    return "(function () {\n"
           "  var handlers = window.webkit && window.webkit.messageHandlers;\n"
           "  var handler = handlers && handlers['" +
           handlerName +
           "'];\n"
           "  if (!handler) return;\n"
           "  var post = function (level, text) {\n"
           "    try { handler.postMessage(level + ':' + text); } catch (e) {}\n"
           "  };\n"
           "  var describe = function (value) {\n"
           "    if (typeof value === 'string') return value;\n"
           "    if (value instanceof Error) return String(value);\n"
           "    try { var json = JSON.stringify(value); if (json !== undefined) return json; }\n"
           "    catch (e) {}\n"
           "    return String(value);\n"
           "  };\n"
           "  ['log', 'info', 'warn', 'error', 'debug'].forEach(function (level) {\n"
           "    var original = console[level];\n"
           "    console[level] = function () {\n"
           "      post(level, Array.prototype.map.call(arguments, describe).join(' '));\n"
           "      return original.apply(console, arguments);\n"
           "    };\n"
           "  });\n"
           "  window.addEventListener('error', function (event) {\n"
           "    post('error', 'Uncaught ' + event.message + ' (' + event.filename + ':' +\n"
           "      event.lineno + ')');\n"
           "  });\n"
           "  window.addEventListener('unhandledrejection', function (event) {\n"
           "    post('error', 'Unhandled rejection: ' + describe(event.reason));\n"
           "  });\n"
           "})();";
}

std::optional<std::string> pageConsoleLine(std::string_view message) {
    // Only the first colon separates, so "warn:a:b" becomes "Page console WARN: a:b".
    const auto colon = message.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view level = message.substr(0, colon);
    if (std::find(kLevels.begin(), kLevels.end(), level) == kLevels.end())
        return std::nullopt;
    std::string line = "Page console ";
    // The level has matched the list by now, so it is all lowercase ASCII and the shift to
    // capitals holds.
    for (const char c : level)
        line += static_cast<char>(c - 'a' + 'A');
    line += ": ";
    line += message.substr(colon + 1);
    return line;
}

} // namespace Platform
