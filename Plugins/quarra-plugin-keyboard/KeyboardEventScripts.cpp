/*
 * Builds the page scripts for keyboard changes as pairs: the first sets the visibility flag and
 * fires one event, the second fires the other, so callers run them in array order.
 */
#include "KeyboardEventScripts.hpp"

#include <charconv>

namespace KeyboardEventScripts {

std::string formattedHeight(double height) {
    // Fixed notation, never an exponent: 1000000, not 1e+06.
    char text[400];
    // 400 characters are enough: the largest double takes 309 digits, the smallest under 330
    // characters.
    const auto end = std::to_chars(text, text + sizeof text, height, std::chars_format::fixed).ptr;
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
