#pragma once

#include "Platform/View.hpp"

#include <functional>
#include <memory>

namespace Platform {

// Follows where typing goes in a web view: editable content (a text field, a text area, an
// element the page made editable) taking focus means an on-screen keyboard comes up; focus
// leaving it means the keyboard goes. Main thread only.
class TextInputFocus {
public:
    using Observer = std::function<void(bool editing)>;

    virtual ~TextInputFocus() = default;
    // Drops the focus from editable content, as when the user dismisses the keyboard.
    virtual void endEditing() = 0;

    // Reports each change for `webView` to `observer` until the returned object goes. A view
    // without a web engine (the headless one) never reports.
    static std::unique_ptr<TextInputFocus> observe(View& webView, Observer observer);
};

} // namespace Platform
