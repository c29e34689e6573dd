#include "Platform/DesktopDocumentOpener.hpp"
#include "PrivateFolders.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {

const PrivateXdgEnvironment* const xdg = registerPrivateXdgEnvironment();

// Without a session bus there is no portal: the file goes to the default application GIO finds
// for its type, or to the one chosen in GTK's chooser; here a viewer installed in the private
// data folder that records what it opened.
TEST(DesktopDocumentOpenerTest, FilesOpenInTheApplicationsOfTheirTypeAndOnlyThere) {
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", TRUE);
    const TemporaryFolder work;
    const auto record = work.path() / "opened";
    const auto viewer = work.path() / "viewer";
    std::ofstream(viewer) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.string() << ".part'\n"
                          << "mv '" << record.string() << ".part' '" << record.string() << "'\n";
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
    const auto applications = xdg->folder("data") / "applications";
    std::filesystem::create_directories(applications);
    std::ofstream(applications / "tevara-test-viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" << viewer.string()
        << " %f\nMimeType=application/vnd.lotus-1-2-3;\n";
    std::ofstream(xdg->folder("config") / "mimeapps.list")
        << "[Default Applications]\napplication/vnd.lotus-1-2-3=tevara-test-viewer.desktop\n";
    const auto document = work.path() / "a document.tvt";
    std::ofstream(document) << "data";

    const auto open = [&](const std::string& type) {
        std::optional<bool> shown;
        Platform::DesktopDocumentOpener().openWithDefaultApplication(
            document, type, [&](bool answer) { shown = answer; });
        while (!shown)
            g_main_context_iteration(nullptr, TRUE);
        return *shown;
    };
    EXPECT_FALSE(open("application/x-tevara-nothing"));
    EXPECT_FALSE(open(""));
    EXPECT_FALSE(std::filesystem::exists(record));

    // The viewer runs on its own; it gets a bounded number of main-loop turns to record.
    const auto waitForRecord = [&] {
        for (int turn = 0; turn < 2000 && !std::filesystem::exists(record); ++turn) {
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(10000);
        }
        return std::filesystem::exists(record);
    };
    ASSERT_TRUE(open("application/vnd.lotus-1-2-3"));
    EXPECT_TRUE(waitForRecord());
    std::ifstream in(record);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), document.string());

    // The chooser is not offered for a type nothing opens.
    std::optional<bool> offered;
    Platform::DesktopDocumentOpener().chooseApplication(document, "application/x-tevara-nothing",
                                                        [&](bool shown) { offered = shown; });
    EXPECT_EQ(offered, false);

    // For a type only the user's default opens, GTK's chooser is shown all the same.
    if (!gtk_init_check())
        GTEST_SKIP() << "no display for the application chooser";
    Platform::DesktopDocumentOpener().chooseApplication(document, "application/vnd.lotus-1-2-3",
                                                        [&](bool shown) { offered = shown; });
    EXPECT_EQ(offered, true);
    GtkWidget* chooser = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        g_object_unref(window);
        if (GTK_IS_APP_CHOOSER_DIALOG(window))
            chooser = window;
    }
    ASSERT_NE(chooser, nullptr);
    char* type = gtk_app_chooser_get_content_type(GTK_APP_CHOOSER(chooser));
    EXPECT_STREQ(type, "application/vnd.lotus-1-2-3");
    g_free(type);
    gtk_window_destroy(GTK_WINDOW(chooser));
}

} // namespace
