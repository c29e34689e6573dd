#include "ShownFileChooser.hpp"

namespace {

// Turns the main context until `done`, for up to ten seconds (a busy machine is slow to list a
// folder).
template <typename Done> bool turnUntil(Done done) {
    const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (g_get_monotonic_time() < end) {
        if (done())
            return true;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return done();
}

GtkWidget* visibleFileChooser() {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        g_object_unref(window);
        if (GTK_IS_FILE_CHOOSER(window) && gtk_widget_get_visible(window))
            return window;
    }
    return nullptr;
}

bool isSelected(GtkWidget* chooser, const std::filesystem::path& file) {
    GFile* selected = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser));
    char* path = selected ? g_file_get_path(selected) : nullptr;
    const bool same = path && file == path;
    g_free(path);
    if (selected)
        g_object_unref(selected);
    return same;
}

} // namespace

GtkWidget* shownFileChooser() {
    GtkWidget* chooser = nullptr;
    turnUntil([&] { return (chooser = visibleFileChooser()) != nullptr; });
    return chooser;
}

bool selectInFileChooser(GtkWidget* chooser, const std::filesystem::path& file) {
    // A chooser still loading the folder it started in drops the selection when that load
    // completes, so the file is selected again until it stays.
    GFile* wanted = g_file_new_for_path(file.c_str());
    gint64 nextTry = 0;
    const bool selected = turnUntil([&] {
        if (isSelected(chooser, file))
            return true;
        if (g_get_monotonic_time() >= nextTry) {
            gtk_file_chooser_set_file(GTK_FILE_CHOOSER(chooser), wanted, nullptr);
            nextTry = g_get_monotonic_time() + G_USEC_PER_SEC / 2;
        }
        return false;
    });
    g_object_unref(wanted);
    return selected;
}
