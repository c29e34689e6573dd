/*
 * Opens GTK's native chooser for one file and answers with its URI, or with nothing when the user
 * cancels. The completion moves to the heap to travel as signal data, and onResponse() takes it
 * back, releases the dialog and calls it.
 */
#include "Platform/GtkFileDialog.hpp"

#include "Platform/GtkActiveWindow.hpp"

#include <gtk/gtk.h>
#include <memory>

namespace Platform {

namespace {

void onResponse(GtkNativeDialog* dialog, int response, gpointer data) {
    // Takes over the completion allocated in chooseFile(), so it is freed when this handler
    // returns.
    std::unique_ptr<FileDialog::Completion> done(static_cast<FileDialog::Completion*>(data));
    std::optional<std::string> uri;
    if (response == GTK_RESPONSE_ACCEPT) {
        // An accepted dialog without a file is answered like a cancelled one, with no URI.
        if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
            char* text = g_file_get_uri(file);
            uri = text;
            g_free(text);
            g_object_unref(file);
        }
    }
    // The reference taken when the dialog was shown.
    g_object_unref(dialog);
    (*done)(std::move(uri));
}

} // namespace

void GtkFileDialog::chooseFile(const FileDialogRequest& request, Completion done) {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(request.title.c_str(), activeApplicationWindow(),
                                    GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // Without a type list no filter is added and files of every type are offered. Types in one
    // filter are alternatives: a file matching any of them is shown.
    if (request.mimeTypes) {
        GtkFileFilter* filter = gtk_file_filter_new();
        for (const auto& type : *request.mimeTypes)
            gtk_file_filter_add_mime_type(filter, type.c_str());
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
        g_object_unref(filter);
    }
    g_signal_connect(dialog, "response", G_CALLBACK(onResponse), new Completion(std::move(done)));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

} // namespace Platform
