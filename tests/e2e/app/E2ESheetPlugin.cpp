#include "E2ESheetPlugin.hpp"

#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"

#include <gtk/gtk.h>
#include <string_view>
#include <vector>

namespace {

std::vector<GtkWidget*> sheetWindows() {
    std::vector<GtkWidget*> sheets;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        if (std::string_view(gtk_widget_get_name(window)) == "tevara-browser-sheet")
            sheets.push_back(window);
        g_object_unref(window);
    }
    return sheets;
}

GtkWidget* visibleSheet() {
    for (GtkWidget* sheet : sheetWindows())
        if (gtk_widget_get_visible(sheet))
            return sheet;
    return nullptr;
}

GtkWidget* descendantNamed(GtkWidget* widget, std::string_view name) {
    if (std::string_view(gtk_widget_get_name(widget)) == name)
        return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = descendantNamed(child, name))
            return found;
    return nullptr;
}

} // namespace

E2ESheetPlugin::E2ESheetPlugin(TEVWebViewEngineProtocol* engine) : TEVPlugin(engine) {
    registerAction("state", &E2ESheetPlugin::state);
    registerAction("pressDone", &E2ESheetPlugin::pressDone);
}

void E2ESheetPlugin::state(const TEVInvokedUrlCommand& command) {
    const auto sheets = sheetWindows();
    int visible = 0;
    for (GtkWidget* sheet : sheets)
        visible += gtk_widget_get_visible(sheet) ? 1 : 0;
    std::string title;
    if (GtkWidget* shown = visibleSheet())
        if (GtkWidget* label = descendantNamed(shown, "tevara-browser-sheet-title"))
            title = gtk_label_get_text(GTK_LABEL(label));
    commandDelegate()->sendPluginResult(
        TEVPluginResult::messageAsDictionary(
            TEVCommandStatus_OK,
            {{"windows", sheets.size()}, {"visible", visible}, {"title", title}}),
        command.callbackId());
}

void E2ESheetPlugin::pressDone(const TEVInvokedUrlCommand& command) {
    GtkWidget* shown = visibleSheet();
    GtkWidget* done = shown ? descendantNamed(shown, "tevara-browser-sheet-done") : nullptr;
    if (done)
        g_signal_emit_by_name(done, "clicked");
    commandDelegate()->sendPluginResult(
        TEVPluginResult::messageAsBool(TEVCommandStatus_OK, done != nullptr), command.callbackId());
}
