#pragma once

#include <gtk/gtk.h>
#include <string_view>
#include <vector>

// Widgets found by the names the host gives them (gtk_widget_set_name), as a test works a screen.

// The process's top-level windows with that name, shown or not.
std::vector<GtkWidget*> windowsNamed(std::string_view name);

// The first shown window with that name; nullptr when none is shown.
GtkWidget* shownWindowNamed(std::string_view name);

// `widget` itself or the first of its descendants with that name; nullptr when none has it.
GtkWidget* descendantNamed(GtkWidget* widget, std::string_view name);
