/*
 * Answers page commands by looking up GTK widgets by name on each call, so the plugin keeps no
 * sheet state between commands.
 */
#include "E2ESheetPlugin.hpp"

#include "NamedWidgets.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"

#include <gtk/gtk.h>
#include <string_view>
#include <vector>

E2ESheetPlugin::E2ESheetPlugin(TEVWebViewEngineProtocol* engine) : TEVPlugin(engine) {
    registerAction("state", &E2ESheetPlugin::state);
    registerAction("pressDone", &E2ESheetPlugin::pressDone);
}

void E2ESheetPlugin::state(const TEVInvokedUrlCommand& command) {
    const auto sheets = windowsNamed("tevara-browser-sheet");
    int visible = 0;
    // Hidden sheets still count as windows: two sheets with one hidden give windows 2, visible 1.
    for (GtkWidget* sheet : sheets)
        visible += gtk_widget_get_visible(sheet) ? 1 : 0;
    std::string title;
    // The title stays empty when either lookup finds nothing; otherwise the label's own text is
    // copied.
    if (GtkWidget* shown = shownWindowNamed("tevara-browser-sheet"))
        if (GtkWidget* label = descendantNamed(shown, "tevara-browser-sheet-title"))
            title = gtk_label_get_text(GTK_LABEL(label));
    commandDelegate()->sendPluginResult(
        TEVPluginResult::messageAsDictionary(
            TEVCommandStatus_OK,
            {{"windows", sheets.size()}, {"visible", visible}, {"title", title}}),
        command.callbackId());
}

void E2ESheetPlugin::pressDone(const TEVInvokedUrlCommand& command) {
    GtkWidget* shown = shownWindowNamed("tevara-browser-sheet");
    GtkWidget* done = shown ? descendantNamed(shown, "tevara-browser-sheet-done") : nullptr;
    // Emitting runs the click handlers before it returns, so the answer follows them; afterwards
    // the pointer is only compared with null, as a handler may destroy the button.
    if (done)
        g_signal_emit_by_name(done, "clicked");
    commandDelegate()->sendPluginResult(
        TEVPluginResult::messageAsBool(TEVCommandStatus_OK, done != nullptr), command.callbackId());
}
