/*
 * Finds GTK widgets by exact name, first among the process's top-level windows and then down a
 * widget's child tree. The pointers handed out are borrowed: they carry no reference and last only
 * as long as GTK keeps the widget.
 */
#include "NamedWidgets.hpp"

std::vector<GtkWidget*> windowsNamed(std::string_view name) {
    std::vector<GtkWidget*> windows;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        if (std::string_view(gtk_widget_get_name(window)) == name)
            windows.push_back(window);
        // g_list_model_get_item returned a reference of its own, which would keep the window alive
        // if it were not dropped.
        g_object_unref(window);
    }
    return windows;
}

GtkWidget* shownWindowNamed(std::string_view name) {
    for (GtkWidget* window : windowsNamed(name))
        if (gtk_widget_get_visible(window))
            return window;
    return nullptr;
}

GtkWidget* descendantNamed(GtkWidget* widget, std::string_view name) {
    if (std::string_view(gtk_widget_get_name(widget)) == name)
        return widget;
    // Depth first: a match deep inside the first child wins over the second child itself.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = descendantNamed(child, name))
            return found;
    return nullptr;
}
