#pragma once

#include <gtk/gtk.h>
#include <string_view>

// Widgets found by the names the host gives them (gtk_widget_set_name), as a test works a screen.

// `widget` itself or the first of its descendants with that name; nullptr when none has it.
GtkWidget* descendantNamed(GtkWidget* widget, std::string_view name);
