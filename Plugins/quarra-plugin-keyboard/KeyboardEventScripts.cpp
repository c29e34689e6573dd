#include "KeyboardEventScripts.hpp"

#include <charconv>

namespace KeyboardEventScripts {

std::string formattedHeight(double height) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, height).ptr;
    return std::string(text, end);
}

std::array<std::string, 2> willShow(double height) {
    const std::string value = formattedHeight(height);
    return {"tevara.plugins.Keyboard.isVisible = true; "
            "tevara.fireWindowEvent('native.keyboardshow', { 'keyboardHeight': " +
                value + " }); ",
            "tevara.fireWindowEvent('native.showkeyboard', { 'keyboardHeight': " + value +
                " }); "};
}

std::array<std::string, 2> willHide() {
    return {"tevara.plugins.Keyboard.isVisible = false; "
            "tevara.fireWindowEvent('native.keyboardhide'); ",
            "tevara.fireWindowEvent('native.hidekeyboard'); "};
}

} // namespace KeyboardEventScripts
