#pragma once

#include "Platform/GObjectPtr.hpp"
#include "Platform/MediaPicker.hpp"

#include <gtk/gtk.h>

namespace Platform {

// The system's file chooser (GtkFileChooserNative: the desktop portal's chooser where the
// session has one, GTK's own otherwise) over the application's active window, filtered to images,
// videos or both by MIME type. Needs an initialised GTK display.
class GtkMediaPicker : public MediaPicker {
public:
    ~GtkMediaPicker() override;
    void present(const MediaPickRequest& request, Completion completion) override;
    void dismiss() override;

private:
    void finish(std::optional<std::filesystem::path> chosen);

    GObjectPtr<GtkFileChooserNative> chooser_;
    Completion completion_;
};

} // namespace Platform
