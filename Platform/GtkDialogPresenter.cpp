/*
 * Builds a modal window for each dialog request and answers its completion exactly once. The
 * completion lives in a PendingDialog attached to the window, so the state is freed with the
 * window and the presenter itself keeps nothing. A button click answers with its index and then
 * destroys the window; any other way of closing reaches the "destroy" handler, which answers
 * without a button. Both go through finish(), where the first caller wins.
 */
#include "GtkDialogPresenter.hpp"

#include "Platform/GObjectPtr.hpp"
#include "Platform/GtkActiveWindow.hpp"

#include <gtk/gtk.h>

namespace Platform {

namespace {

constexpr char dialogKey[] = "tevara-dialog";
constexpr char buttonIndexKey[] = "tevara-dialog-button";

// Lives as long as the window (object data) and answers its completion once.
struct PendingDialog {
    DialogPresenter::Completion completion;
    // Points into the window's own widgets, without a reference; null when the request has no text
    // field, and the answer's text is then empty.
    GtkEditable* textField = nullptr;

    // The completion is moved out before it is called, so a second call, even one made from inside
    // the completion, finds it null and does nothing.
    void finish(std::optional<std::size_t> button, std::string text) {
        if (auto done = std::exchange(completion, nullptr))
            done(DialogResponse{button, std::move(text)});
    }
};

// Valid from the moment present() attaches the data until the window is finalized, which comes
// after its "destroy" signal.
PendingDialog& pendingOf(GtkWidget* window) {
    return *static_cast<PendingDialog*>(g_object_get_data(G_OBJECT(window), dialogKey));
}

void onButtonClicked(GtkButton* button, gpointer windowPointer) {
    auto* window = static_cast<GtkWidget*>(windowPointer);
    // The completion may drop the last other reference to the window.
    auto keepAlive = GObjectPtr<GtkWidget>::retain(window);
    PendingDialog& pending = pendingOf(window);
    const auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(button), buttonIndexKey));
    // The text is read before the window is destroyed, since the entry goes with it.
    pending.finish(index, pending.textField ? gtk_editable_get_text(pending.textField) : "");
    // This emits "destroy" and so calls finish() again, by now with no completion left.
    gtk_window_destroy(GTK_WINDOW(window));
}

// Every way a dialog window goes ends here; after a button it is a no-op.
void onWindowDestroyed(GtkWidget* window, gpointer) {
    pendingOf(window).finish(std::nullopt, {});
}

GtkWidget* makeLabel(const std::string& text, bool bold) {
    GtkWidget* label = gtk_label_new(nullptr);
    if (bold) {
        // The title is plain text put inside markup, so its special characters are escaped: "a <
        // b" becomes "a &lt; b" and shows as written.
        char* escaped = g_markup_escape_text(text.c_str(), -1);
        char* markup = g_strconcat("<b>", escaped, "</b>", nullptr);
        gtk_label_set_markup(GTK_LABEL(label), markup);
        g_free(markup);
        g_free(escaped);
    } else {
        gtk_label_set_text(GTK_LABEL(label), text.c_str());
    }
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    return label;
}

// Escape closes the window, which answers like any other close.
void closeOnEscape(GtkWidget* window) {
    // "window.close" is an action that GtkWindow provides itself, so the key needs no handler of
    // its own.
    GtkEventController* shortcuts = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(shortcuts),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                         gtk_named_action_new("window.close")));
    gtk_widget_add_controller(window, shortcuts);
}

} // namespace

void GtkDialogPresenter::present(DialogRequest request, Completion completion) {
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), request.title.c_str());
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    // Takes effect through the transient parent set below: when that window goes, this one is
    // destroyed too and answers without a button.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    if (GtkWindow* parent = activeApplicationWindow())
        gtk_window_set_transient_for(GTK_WINDOW(window), parent);
    closeOnEscape(window);

    auto* pending = new PendingDialog{std::move(completion)};
    // The window owns the state from here on and deletes it when finalized; the local pointer is
    // used below only to fill in the text field.
    g_object_set_data_full(G_OBJECT(window), dialogKey, pending,
                           [](gpointer data) { delete static_cast<PendingDialog*>(data); });
    g_signal_connect(window, "destroy", G_CALLBACK(onWindowDestroyed), nullptr);

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    // The four margin setters share one signature, so the loop calls each in turn with the same
    // value.
    for (auto margin : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom,
                        gtk_widget_set_margin_start, gtk_widget_set_margin_end})
        margin(content, 18);
    gtk_box_append(GTK_BOX(content), makeLabel(request.title, true));
    gtk_box_append(GTK_BOX(content), makeLabel(request.message, false));

    GtkWidget* focus = nullptr;
    if (request.textField) {
        GtkWidget* entry = gtk_entry_new();
        gtk_editable_set_text(GTK_EDITABLE(entry), request.textField->c_str());
        // Enter in the field activates the default widget, which is the first button, so it
        // answers with index 0 and the typed text.
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_box_append(GTK_BOX(content), entry);
        pending->textField = GTK_EDITABLE(entry);
        focus = entry;
    }

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_set_homogeneous(GTK_BOX(buttons), TRUE);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    for (std::size_t index = 0; index < request.buttons.size(); ++index) {
        GtkWidget* button = gtk_button_new_with_label(request.buttons[index].c_str());
        // The index itself is stored in the pointer, with nothing allocated. Index 0 becomes a
        // null pointer and reads back as 0.
        g_object_set_data(G_OBJECT(button), buttonIndexKey, GSIZE_TO_POINTER(index));
        g_signal_connect(button, "clicked", G_CALLBACK(onButtonClicked), window);
        gtk_box_append(GTK_BOX(buttons), button);
        // The first button is the default one, and it takes the focus unless a text field already
        // has it. With neither, the focus is left to GTK.
        if (index == 0) {
            gtk_window_set_default_widget(GTK_WINDOW(window), button);
            if (!focus)
                focus = button;
        }
    }
    gtk_box_append(GTK_BOX(content), buttons);

    gtk_window_set_child(GTK_WINDOW(window), content);
    if (focus)
        gtk_window_set_focus(GTK_WINDOW(window), focus);
    gtk_window_present(GTK_WINDOW(window));
}

} // namespace Platform
