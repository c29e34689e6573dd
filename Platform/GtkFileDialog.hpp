#pragma once

#include "Platform/FileDialog.hpp"

namespace Platform {

// GTK's native file chooser over the app's active window: the desktop's file chooser portal
// where one runs, GTK's own dialog otherwise.
class GtkFileDialog : public FileDialog {
public:
    void chooseFile(const FileDialogRequest& request, Completion done) override;
};

} // namespace Platform
