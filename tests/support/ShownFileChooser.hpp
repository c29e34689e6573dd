#pragma once

#include <filesystem>
#include <gtk/gtk.h>

// GTK's own file chooser dialog (GTK_USE_PORTAL=0), as a test works it under the test display.

// The visible chooser, waiting up to ten seconds for one to show; nullptr when none did.
GtkWidget* shownFileChooser();

// Selects `file` as a user would, waiting until the chooser has loaded its folder and shows the
// file selected (it refuses to accept before); false when it never did.
bool selectInFileChooser(GtkWidget* chooser, const std::filesystem::path& file);
