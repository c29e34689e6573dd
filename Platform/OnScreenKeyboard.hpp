#pragma once

#include <functional>

namespace Platform {

// The height, in pixels, of the keyboard that comes up on screen when the user types. With a
// hardware keyboard there is none: 0. Desktop sessions do not publish the height of an
// input-method panel, so unless a source is installed (a phone shell's, or a test's stand-in)
// the answer is 0. Main thread only.
class OnScreenKeyboard {
public:
    static double height();
    // nullptr puts the default back.
    static void setHeightSource(std::function<double()> source);
};

} // namespace Platform
