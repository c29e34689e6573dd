#include "Platform/GtkFileDialog.hpp"
#include "PrivateFolders.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {

// GTK's own file chooser dialog, once the native dialog has shown it.
GtkWidget* shownChooser() {
    for (int turn = 0; turn < 2000; ++turn) {
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
            g_object_unref(window);
            if (GTK_IS_FILE_CHOOSER(window) && gtk_widget_get_visible(window))
                return window;
        }
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return nullptr;
}

bool isSelected(GtkWidget* chooser, const std::filesystem::path& document) {
    GFile* selected = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser));
    char* path = selected ? g_file_get_path(selected) : nullptr;
    const bool same = path && document == path;
    g_free(path);
    if (selected)
        g_object_unref(selected);
    return same;
}

// The real dialog under the test display: what the user chooses, or nothing when they cancel;
// the MIME types become its one filter.
TEST(GtkFileDialogTest, TheChosenFileIsAnsweredAndACancelAnswersNone) {
    if (!gtk_init_check())
        GTEST_SKIP() << "no display";
    const TemporaryFolder folder;
    const auto document = folder.path() / "report.pdf";
    std::ofstream(document) << "%PDF";

    const auto choose = [&](std::optional<std::vector<std::string>> types, int response) {
        std::optional<std::optional<std::string>> answer;
        Platform::GtkFileDialog().chooseFile({"Choose", types},
                                             [&](std::optional<std::string> uri) { answer = uri; });
        GtkWidget* chooser = shownChooser();
        EXPECT_NE(chooser, nullptr);
        if (!chooser)
            return std::optional<std::string>("no dialog");
        GListModel* filters = gtk_file_chooser_get_filters(GTK_FILE_CHOOSER(chooser));
        EXPECT_EQ(g_list_model_get_n_items(filters), types ? 1u : 0u);
        g_object_unref(filters);
        GFile* file = g_file_new_for_path(document.c_str());
        gtk_file_chooser_set_file(GTK_FILE_CHOOSER(chooser), file, nullptr);
        g_object_unref(file);
        // The dialog refuses to accept until its folder has loaded and the file is selected.
        for (int turn = 0; turn < 2000 && !isSelected(chooser, document); ++turn) {
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
        gtk_dialog_response(GTK_DIALOG(chooser), response);
        while (!answer)
            g_main_context_iteration(nullptr, TRUE);
        return *answer;
    };
    char* uri = g_filename_to_uri(document.c_str(), nullptr, nullptr);
    EXPECT_EQ(choose(std::vector<std::string>{"application/pdf"}, GTK_RESPONSE_ACCEPT),
              std::optional<std::string>(uri));
    g_free(uri);
    EXPECT_EQ(choose(std::nullopt, GTK_RESPONSE_CANCEL), std::nullopt);
}

} // namespace
