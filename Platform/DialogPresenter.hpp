#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// A modal dialog with a message, buttons and at most one text field.
struct DialogRequest {
    std::string title;
    std::string message;
    // In order; the first is the default, answered by Enter.
    std::vector<std::string> buttons;
    // Present when the dialog has a text field; its preset text.
    std::optional<std::string> textField;
};

struct DialogResponse {
    // Index of the button pressed, or nullopt when the dialog was closed without one.
    std::optional<std::size_t> button;
    // The text field's text when a button was pressed; empty otherwise.
    std::string text;
};

// Shows dialogs to the user. The application installs the presenter of its toolkit; until then
// there is none and callers answer the way they would without a user. Main thread only.
class DialogPresenter {
public:
    using Completion = std::function<void(DialogResponse response)>;

    virtual ~DialogPresenter() = default;
    // Shows the dialog and returns at once; `completion` runs exactly once, later, on the main
    // thread, however the dialog goes away.
    virtual void present(DialogRequest request, Completion completion) = 0;

    // nullptr until the application installs one.
    static std::shared_ptr<DialogPresenter> current();
    static void setCurrent(std::shared_ptr<DialogPresenter> presenter);
};

} // namespace Platform
