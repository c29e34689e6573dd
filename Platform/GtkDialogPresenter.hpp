#pragma once

#include "Platform/DialogPresenter.hpp"

namespace Platform {

// Dialogs as small modal GTK windows over the application's active window. A button answers
// with its index; closing the window any other way (Escape, the close button, the parent going
// away) answers without a button. Needs an initialised GTK display.
class GtkDialogPresenter : public DialogPresenter {
public:
    void present(DialogRequest request, Completion completion) override;
};

} // namespace Platform
