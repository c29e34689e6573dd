/*
 * Opens a file in another application, either the default one for its type or one the user picks
 * in a chooser. Both ways first make sure that some application handles the type and that the path
 * turns into a URI, and report false at once otherwise. The default way goes through the desktop
 * portal and falls back to a direct launch; the chooser launches directly. An Opening carries the
 * request through the asynchronous calls, with one owner at a time.
 */
#include "Platform/DesktopDocumentOpener.hpp"

#include "Platform/DesktopPortal.hpp"
#include "Platform/GObjectPtr.hpp"
#include "Platform/GtkActiveWindow.hpp"
#include "Platform/Log.hpp"

#include <gtk/gtk.h>
#include <libportal/portal.h>
#include <memory>

namespace Platform {

namespace {

// Travels through the C calls as a raw pointer: released when a call starts, taken back into a
// unique_ptr by its callback. `done` is empty for a launch from the chooser.
struct Opening {
    GObjectPtr<GAppInfo> application;
    std::string uri;
    DocumentOpener::Completion done;
};

void launchFinished(GObject* application, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Opening> opening(static_cast<Opening*>(data));
    GError* error = nullptr;
    const bool started = g_app_info_launch_uris_finish(G_APP_INFO(application), result, &error);
    if (!started) {
        log(format("Could not open %s: %s", opening->uri.c_str(), error->message));
        g_clear_error(&error);
    }
    if (opening->done)
        opening->done(started);
}

void launchWith(std::unique_ptr<Opening> opening) {
    GList uris{const_cast<char*>(opening->uri.c_str()), nullptr, nullptr};
    // The display's context tells the desktop which app started the other (startup notice).
    GdkDisplay* display = gdk_display_get_default();
    auto context = GObjectPtr<GAppLaunchContext>::adopt(
        display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr);
    // Read before release() below: arguments are evaluated in no fixed order, and `opening` is
    // null once released.
    GAppInfo* application = opening->application.get();
    g_app_info_launch_uris_async(application, &uris, context.get(), nullptr, launchFinished,
                                 opening.release());
}

void portalOpened(GObject* portal, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Opening> opening(static_cast<Opening*>(data));
    GError* error = nullptr;
    const bool opened = xdp_portal_open_uri_finish(XDP_PORTAL(portal), result, &error);
    // When the portal could not serve, the same Opening goes on to a direct launch and `done`
    // waits for that result; with any other error the portal's answer is final.
    if (portalCouldNotServe(error)) {
        g_clear_error(&error);
        launchWith(std::move(opening));
        return;
    }
    g_clear_error(&error);
    opening->done(opened);
}

std::string fileURI(const std::filesystem::path& file) {
    // The result is null for a path that is not absolute, for one; callers see that as an empty
    // text.
    char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
}

} // namespace

void DesktopDocumentOpener::openWithDefaultApplication(const std::filesystem::path& file,
                                                       const std::string& contentType,
                                                       Completion done) {
    // Only a type some application opens by default counts as shown; the portal would offer
    // a chooser with nothing in it.
    auto application =
        GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_type(contentType.c_str(), FALSE));
    const std::string uri = fileURI(file);
    if (!application || uri.empty()) {
        done(false);
        return;
    }
    // Shared so that the lambda can be copied; the contents are moved out when it runs, so it
    // serves a single call.
    auto opening = std::make_shared<Opening>(Opening{std::move(application), uri, std::move(done)});
    withDesktopPortal([opening](XdpPortal* portal, XdpParent* parent) {
        auto owned = std::make_unique<Opening>(std::move(*opening));
        if (!portal) {
            launchWith(std::move(owned));
            return;
        }
        // A copy, since `owned` may already be null when the other arguments are evaluated.
        const std::string uri = owned->uri;
        xdp_portal_open_uri(portal, parent, uri.c_str(), XDP_OPEN_URI_FLAG_NONE, nullptr,
                            portalOpened, owned.release());
    });
}

void DesktopDocumentOpener::chooseApplication(const std::filesystem::path& file,
                                              const std::string& contentType, Completion done) {
    // The chooser lists the default application too, which GIO can know from the user's
    // choices alone, without any application announcing the type.
    GList* applications = g_app_info_get_all_for_type(contentType.c_str());
    auto byDefault =
        GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_type(contentType.c_str(), FALSE));
    const bool any = applications != nullptr || byDefault;
    g_list_free_full(applications, g_object_unref);
    const std::string uri = fileURI(file);
    if (!any || uri.empty()) {
        done(false);
        return;
    }
    GtkWidget* chooser = gtk_app_chooser_dialog_new_for_content_type(
        activeApplicationWindow(), GTK_DIALOG_MODAL, contentType.c_str());
    // The response handler captures nothing, so the URI rides on the dialog, which frees it when
    // it goes.
    g_object_set_data_full(G_OBJECT(chooser), "tevara-uri", g_strdup(uri.c_str()), g_free);
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkDialog* dialog, int response) {
                         if (response == GTK_RESPONSE_OK) {
                             auto application = GObjectPtr<GAppInfo>::adopt(
                                 gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog)));
                             // Null when no application is selected in the list; the dialog then
                             // just closes.
                             if (application) {
                                 auto* uri = static_cast<const char*>(
                                     g_object_get_data(G_OBJECT(dialog), "tevara-uri"));
                                 // No completion here: true was already reported when the dialog
                                 // was shown.
                                 launchWith(std::make_unique<Opening>(
                                     Opening{std::move(application), uri, nullptr}));
                             }
                         }
                         // Last, because the URI read above belongs to the dialog. Every response
                         // ends here, cancelling included.
                         gtk_window_destroy(GTK_WINDOW(dialog));
                     }),
                     nullptr);
    gtk_window_present(GTK_WINDOW(chooser));
    // True means that the chooser was presented; what the user picks is not reported.
    done(true);
}

} // namespace Platform
