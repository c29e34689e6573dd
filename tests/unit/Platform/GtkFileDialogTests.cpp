/*
 * Drives the real GTK file dialog twice, once accepting a file and once cancelling, and checks the
 * answer passed to the callback. The choose lambda does one full round: open, find the chooser,
 * check its filters, select the file, respond and wait.
 */
#include "Platform/GtkFileDialog.hpp"
#include "PrivateFolders.hpp"
#include "ShownFileChooser.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {

// The real dialog under the test display: what the user chooses, or nothing when they cancel;
// the MIME types become its one filter.
TEST(GtkFileDialogTest, TheChosenFileIsAnsweredAndACancelAnswersNone) {
    if (!gtk_init_check())
        GTEST_SKIP() << "no display";
    const TemporaryFolder folder;
    const auto document = folder.path() / "report.pdf";
    std::ofstream(document) << "%PDF";

    const auto choose = [&](std::optional<std::vector<std::string>> types, int response) {
        // The outer optional stays empty until the callback has run; an empty inner one means the
        // user cancelled.
        std::optional<std::optional<std::string>> answer;
        // The GtkFileDialog is a temporary, gone after this statement, while the chooser stays
        // open.
        Platform::GtkFileDialog().chooseFile({"Choose", types},
                                             [&](std::optional<std::string> uri) { answer = uri; });
        GtkWidget* chooser = shownFileChooser();
        EXPECT_NE(chooser, nullptr);
        // The type is spelled out because both returns of the lambda must deduce the same one.
        if (!chooser)
            return std::optional<std::string>("no dialog");
        GListModel* filters = gtk_file_chooser_get_filters(GTK_FILE_CHOOSER(chooser));
        EXPECT_EQ(g_list_model_get_n_items(filters), types ? 1u : 0u);
        g_object_unref(filters);
        EXPECT_TRUE(selectInFileChooser(chooser, document));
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
