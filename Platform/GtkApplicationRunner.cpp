/*
 * Runs the app as a GTK application, from installing the desktop services to returning an exit
 * status. runGtkApplication() sets the factories and services first, then connects the signals and
 * enters the main loop; "activate" or "open" launches the app through launchOnce(), and each
 * window added is watched so that focus, minimizing and closing reach the shared Application. The
 * Run on its stack carries the launch state between the handlers, which is why handlers and
 * sources are taken down again before it returns.
 */
#include "GtkApplicationRunner.hpp"

#include "Platform/Application.hpp"
#include "Platform/DesktopDocumentOpener.hpp"
#include "Platform/DesktopMailComposer.hpp"
#include "Platform/GObjectPtr.hpp"
#include "Platform/GeoClueLocationProvider.hpp"
#include "Platform/GstCameraCapture.hpp"
#include "Platform/GtkBrowserSheet.hpp"
#include "Platform/GtkDesktopNotifications.hpp"
#include "Platform/GtkDialogPresenter.hpp"
#include "Platform/GtkFileDialog.hpp"
#include "Platform/GtkMediaPicker.hpp"
#include "Platform/GtkWidgetView.hpp"
#include "Platform/Log.hpp"
#include "Platform/MediaStorePhotoAlbum.hpp"
#include "Platform/WebKitWebView.hpp"

#include <exception>
#include <glib-unix.h>
#include <gtk/gtk.h>

namespace Platform {

namespace {

// Lives on the stack of runGtkApplication() and is passed to the signal handlers by address, so it
// must not be used after the run.
struct Run {
    GtkApplication* gtk;
    bool launched = false;
    int status = 0;
    GObjectPtr<GMemoryMonitor> memoryMonitor;
};

// Both "activate" and "open" come here, and either can arrive again when the app is started a
// second time. The flag is set before launching, so a repeated or nested call does nothing.
void launchOnce(Run& run) {
    if (run.launched)
        return;
    run.launched = true;
    // The application stays alive while its window exists, not only while it is being launched.
    g_application_hold(G_APPLICATION(run.gtk));
    // Exceptions are caught here because the callers are C code in GLib, which they must not
    // unwind through.
    try {
        if (!Application::shared().launch())
            run.status = 1;
    } catch (const std::exception& stop) {
        log(stop.what());
        run.status = 1;
    }
    // Ends the main loop; the failure itself travels in run.status.
    if (run.status != 0)
        g_application_quit(G_APPLICATION(run.gtk));
}

// The minimized state last reported, kept on the surface itself so it goes with the surface.
constexpr char kMinimizedKey[] = "tevara-minimized";

// The surface reports changes of other state too, such as being maximized, so the minimized bit is
// compared with the last one reported and just a real change is passed on.
void onToplevelState(GObject* surface, GParamSpec*, gpointer) {
    const bool minimized =
        gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED;
    if (minimized == (g_object_get_data(surface, kMinimizedKey) != nullptr))
        return;
    // False is stored as a null pointer, the same as no data at all, so a new surface counts as
    // not minimized.
    g_object_set_data(surface, kMinimizedKey, GINT_TO_POINTER(minimized));
    if (minimized)
        Application::shared().didEnterBackground();
    else
        Application::shared().willEnterForeground();
}

void watchWindow(GtkWindow* window) {
    g_signal_connect(window, "notify::is-active", G_CALLBACK(+[](GtkWindow* active, GParamSpec*) {
                         if (gtk_window_is_active(active))
                             Application::shared().didBecomeActive();
                         else
                             Application::shared().willResignActive();
                     }),
                     nullptr);
    // The surface exists once the window is realized, so its state cannot be watched any earlier.
    g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* widget) {
                         GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
                         if (GDK_IS_TOPLEVEL(surface))
                             g_signal_connect(surface, "notify::state", G_CALLBACK(onToplevelState),
                                              nullptr);
                     }),
                     nullptr);
    // Closing the window ends the application.
    g_signal_connect(window, "close-request", G_CALLBACK(+[](GtkWindow* closing) {
                         g_application_quit(G_APPLICATION(gtk_window_get_application(closing)));
                         // TRUE stops GTK's default handling, which would destroy the window here.
                         return TRUE;
                     }),
                     nullptr);
}

bool sessionBusAvailable() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error)
        g_error_free(error);
    if (bus)
        g_object_unref(bus);
    // Tests the pointer's value alone; the reference has already been given back.
    return bus != nullptr;
}

} // namespace

int runGtkApplication(const GtkRunOptions& options) {
    // GTK requires a well-formed application id, so an invalid one is replaced by a fixed
    // fallback.
    const std::string id = g_application_id_is_valid(options.applicationId.c_str())
                               ? options.applicationId
                               : std::string("org.ostrel.tevara.app");
    // Without a session bus there is no first instance to hand URLs to: run on our own.
    const auto flags = GApplicationFlags(G_APPLICATION_HANDLES_OPEN |
                                         (sessionBusAvailable() ? 0 : G_APPLICATION_NON_UNIQUE));
    auto application = GObjectPtr<GtkApplication>::adopt(gtk_application_new(id.c_str(), flags));
    Run run{application.get(), false, 0, {}};

    ViewFactory::setCurrent(std::make_shared<GtkViewFactory>(application.get()));
    WebViewFactory::setCurrent(std::make_shared<WebKitWebViewFactory>());
    BrowserSheetFactory::setCurrent(std::make_shared<GtkBrowserSheetFactory>(application.get()));
    GtkDesktopNotifications::install(G_APPLICATION(application.get()));
    DesktopNotifications::setCurrent(
        std::make_shared<GtkDesktopNotifications>(G_APPLICATION(application.get())));
    // From here on a service that is already set is kept, so a caller can install its own before
    // the run.
    if (!DialogPresenter::current())
        DialogPresenter::setCurrent(std::make_shared<GtkDialogPresenter>());
    if (!MediaPicker::current())
        MediaPicker::setCurrent(std::make_shared<GtkMediaPicker>());
    if (!CameraCapture::current())
        CameraCapture::setCurrent(std::make_shared<GstCameraCapture>(
            options.testCamera ? GstCameraCapture::Source::TestPattern
                               : GstCameraCapture::Source::Devices));
    if (!LocationProvider::current())
        LocationProvider::setCurrent(std::make_shared<GeoClueLocationProvider>(id));
    if (!PhotoAlbum::current())
        PhotoAlbum::setCurrent(std::make_shared<MediaStorePhotoAlbum>(MediaStore::userLibrary()));
    if (!FileDialog::current())
        FileDialog::setCurrent(std::make_shared<GtkFileDialog>());
    if (!DocumentOpener::current())
        DocumentOpener::setCurrent(std::make_shared<DesktopDocumentOpener>());
    if (!MailComposer::current())
        MailComposer::setCurrent(std::make_shared<DesktopMailComposer>());
    Application::shared().setScreenSize(options.windowSize);
    GtkApplication* gtkApplication = application.get();
    // The handler holds a plain pointer and is therefore cleared after the run, before the
    // application is released.
    Application::shared().setQuitHandler(
        [gtkApplication] { g_application_quit(G_APPLICATION(gtkApplication)); });

    g_signal_connect(application.get(), "window-added",
                     G_CALLBACK(+[](GtkApplication*, GtkWindow* window) { watchWindow(window); }),
                     nullptr);
    g_signal_connect(application.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                         launchOnce(*static_cast<Run*>(data));
                     }),
                     &run);
    g_signal_connect(
        application.get(), "open",
        G_CALLBACK(+[](GApplication*, GFile** files, gint count, gchar*, gpointer data) {
            // When started with a URL, GApplication emits "open" in place of "activate", so the
            // launch has to happen here too, before the delegate is given the URL.
            launchOnce(*static_cast<Run*>(data));
            ApplicationDelegate* delegate = Application::shared().delegate();
            for (gint i = 0; delegate && i < count; ++i) {
                gchar* uri = g_file_get_uri(files[i]);
                delegate->openURL(URL::parse(uri), {});
                g_free(uri);
            }
        }),
        &run);
    g_signal_connect(application.get(), "shutdown", G_CALLBACK(+[](GApplication*, gpointer data) {
                         // A run that ends before launching has nothing to terminate. A failed
                         // launch does count as launched.
                         if (static_cast<Run*>(data)->launched)
                             Application::shared().willTerminate();
                     }),
                     &run);
    // GLib delivers the signal through the main loop, not inside a signal handler, so quitting
    // from the callback is allowed.
    const guint sigterm = g_unix_signal_add(
        SIGTERM,
        +[](gpointer app) -> gboolean {
            g_application_quit(G_APPLICATION(app));
            return G_SOURCE_CONTINUE; // removed with the run
        },
        application.get());

    run.memoryMonitor = GObjectPtr<GMemoryMonitor>::adopt(g_memory_monitor_dup_default());
    // Zero when there is no memory monitor, which tells the teardown that there is nothing to
    // disconnect.
    const gulong lowMemory =
        !run.memoryMonitor
            ? 0
            : g_signal_connect(run.memoryMonitor.get(), "low-memory-warning",
                               G_CALLBACK(+[](GMemoryMonitor*, GMemoryMonitorWarningLevel) {
                                   Application::shared().didReceiveMemoryWarning();
                               }),
                               nullptr);

    // argv points into these strings, so they have to live until the run returns. The URL follows
    // the program name as an ordinary argument, which GApplication turns into "open".
    std::string program = "tevara";
    std::vector<char*> argv{program.data()};
    std::string url = options.openURL.value_or("");
    if (options.openURL)
        argv.push_back(url.data());
    const int status =
        g_application_run(G_APPLICATION(application.get()), int(argv.size()), argv.data());

    // Nothing that refers to this run, or to its application, outlives it: the memory monitor
    // and the signal source belong to the process.
    g_signal_handlers_disconnect_by_data(application.get(), &run);
    if (lowMemory)
        g_signal_handler_disconnect(run.memoryMonitor.get(), lowMemory);
    g_source_remove(sigterm);
    Application::shared().setQuitHandler(nullptr);
    // These are cleared whether they were installed here or by the caller, so a caller's own
    // choice has to be set again before another run.
    BrowserSheetFactory::setCurrent(nullptr);
    MediaPicker::setCurrent(nullptr);
    CameraCapture::setCurrent(nullptr);
    LocationProvider::setCurrent(nullptr);
    PhotoAlbum::setCurrent(nullptr);
    DesktopNotifications::setCurrent(nullptr);
    // A failed launch takes precedence: quitting normally can give status 0 while run.status is 1,
    // and the result is then 1.
    return run.status != 0 ? run.status : status;
}

} // namespace Platform
