#include "NamedWidgets.hpp"

GtkWidget* descendantNamed(GtkWidget* widget, std::string_view name) {
    if (std::string_view(gtk_widget_get_name(widget)) == name)
        return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = descendantNamed(child, name))
            return found;
    return nullptr;
}
