// The relay's script on its own: it is pure text work on outside input, used (and fuzzed) without
// a host or a plugin around it.

#include "TEVHandleOpenURL.hpp"
#include "TEVJSONSerializing.hpp"

std::string TEVHandleOpenURL::handleOpenURLScript(std::string_view urlText) {
    std::string script = "document.addEventListener('deviceready',function(){if (typeof "
                         "handleOpenURL === 'function') { handleOpenURL(";
    tev_appendJSON(script, Platform::JsonValue(std::string(urlText)));
    script += ");}});";
    return script;
}
