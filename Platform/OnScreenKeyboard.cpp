/*
 * Height queries go to one replaceable function, held in a function-local static; while it is
 * empty the answer is 0.
 */
#include "OnScreenKeyboard.hpp"

namespace Platform {

namespace {
std::function<double()>& heightSource() {
    static std::function<double()> source;
    return source;
}
} // namespace

double OnScreenKeyboard::height() {
    return heightSource() ? heightSource()() : 0;
}

void OnScreenKeyboard::setHeightSource(std::function<double()> source) {
    heightSource() = std::move(source);
}

} // namespace Platform
