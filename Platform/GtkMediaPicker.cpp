/*
 * Lets the user pick one image or video with the native file chooser and answers with its local
 * path, or with nothing. present() sets up the chooser and stores the completion; a response,
 * dismiss(), a newer request or the destructor ends it through finish(). That method clears
 * chooser_ and completion_ before calling out, so each completion is answered once.
 */
#include "Platform/GtkMediaPicker.hpp"

#include <utility>

namespace Platform {

namespace {

// Null when there is no default application or it is not a GTK one; the chooser then opens without
// a parent.
GtkWindow* activeWindow() {
    GApplication* application = g_application_get_default();
    return GTK_IS_APPLICATION(application)
               ? gtk_application_get_active_window(GTK_APPLICATION(application))
               : nullptr;
}

GtkFileFilter* filterFor(MediaKind kind) {
    GtkFileFilter* filter = gtk_file_filter_new();
    // The two tests exclude rather than select: Images fails the second and Videos the first,
    // while any other kind passes both and gets both patterns.
    if (kind != MediaKind::Videos) {
        gtk_file_filter_add_mime_type(filter, "image/*");
    }
    if (kind != MediaKind::Images) {
        gtk_file_filter_add_mime_type(filter, "video/*");
    }
    gtk_file_filter_set_name(filter, kind == MediaKind::Images   ? "Images"
                                     : kind == MediaKind::Videos ? "Videos"
                                                                 : "Images and videos");
    return filter;
}

} // namespace

GtkMediaPicker::~GtkMediaPicker() {
    // Answers a completion still waiting, and disconnects the handler that holds a pointer to this
    // picker.
    dismiss();
}

void GtkMediaPicker::present(const MediaPickRequest& request, Completion completion) {
    // One chooser at a time: a new request ends the one shown.
    dismiss();
    // Stored after dismiss(), which would otherwise answer the new completion in place of the old
    // one.
    completion_ = std::move(completion);
    chooser_ = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
        request.title.c_str(), activeWindow(), GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser_.get()), TRUE);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser_.get());
    GtkFileFilter* filter = filterFor(request.kind);
    gtk_file_chooser_add_filter(files, filter);
    // Adding puts the filter on the chooser's list; setting it makes it the current choice.
    gtk_file_chooser_set_filter(files, filter);
    g_object_unref(filter);
    if (!request.startFolder.empty()) {
        GFile* folder = g_file_new_for_path(request.startFolder.c_str());
        gtk_file_chooser_set_current_folder(files, folder, nullptr);
        g_object_unref(folder);
    }
    g_signal_connect(chooser_.get(), "response",
                     G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer self) {
                         std::optional<std::filesystem::path> chosen;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
                             // A file without a local path, such as some remote ones, gives null
                             // here and is answered like a cancelled choice.
                             if (char* path = file ? g_file_get_path(file) : nullptr) {
                                 chosen = path;
                                 g_free(path);
                             }
                             if (file)
                                 g_object_unref(file);
                         }
                         static_cast<GtkMediaPicker*>(self)->finish(std::move(chosen));
                     }),
                     this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_.get()));
}

void GtkMediaPicker::dismiss() {
    if (!chooser_)
        return;
    // Disconnected before the dialog is destroyed, so that no late response can reach finish() as
    // well.
    g_signal_handlers_disconnect_by_data(chooser_.get(), this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser_.get()));
    finish(std::nullopt);
}

void GtkMediaPicker::finish(std::optional<std::filesystem::path> chosen) {
    // The chooser is let go after the signal that reported on it has returned.
    if (chooser_) {
        g_signal_handlers_disconnect_by_data(chooser_.get(), this);
        auto* released = chooser_.get();
        // This reference outlives the reset below and is dropped from the main loop, when the
        // "response" emission that may have led here is over.
        g_object_ref(released);
        chooser_.reset();
        g_idle_add_once([](gpointer object) { g_object_unref(object); }, released);
    }
    // Called last, with both members already empty, so the completion can call present() again and
    // start a fresh chooser.
    if (auto completion = std::exchange(completion_, nullptr))
        completion(std::move(chosen));
}

} // namespace Platform
