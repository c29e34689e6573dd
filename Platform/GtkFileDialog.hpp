#pragma once

#include "Platform/FileDialog.hpp"

namespace Platform {

// GTK's native file chooser over the app's active window: the desktop's file chooser portal
// where GTK uses one (inside a sandbox, or with GDK_DEBUG=portals), GTK's own dialog otherwise.
class GtkFileDialog : public FileDialog {
public:
    void chooseFile(const FileDialogRequest& request, Completion done) override;
};

} // namespace Platform
