/*
 * Finds the capture screen by widget name among the app's GTK windows and works it from the page.
 * Each action looks the widgets up afresh, so no widget pointer outlives a call, and a missing
 * screen shows up in an OK answer as false or a zero count, not as an error.
 */
#include "E2ECameraPlugin.hpp"

#include "NamedWidgets.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"

#include <gtk/gtk.h>
#include <string_view>

namespace {

// Emitting "clicked" directly runs the handlers even on an insensitive button, so sensitivity is
// checked first; without that, a press could succeed where a user's could not.
bool press(std::string_view buttonName) {
    GtkWidget* shown = shownWindowNamed("tevara-camera");
    GtkWidget* button = shown ? descendantNamed(shown, buttonName) : nullptr;
    if (!button || !gtk_widget_get_sensitive(button))
        return false;
    g_signal_emit_by_name(button, "clicked");
    return true;
}

} // namespace

E2ECameraPlugin::E2ECameraPlugin(TEVWebViewEngineProtocol* engine) : TEVPlugin(engine) {
    registerAction("state", &E2ECameraPlugin::state);
    registerAction("pressShutter", &E2ECameraPlugin::pressShutter);
    registerAction("pressCancel", &E2ECameraPlugin::pressCancel);
}

void E2ECameraPlugin::state(const TEVInvokedUrlCommand& command) {
    // The count takes in every window of that name, while the preview is looked up only in the
    // shown one, so one window with "preview" false is a possible answer.
    const int count = static_cast<int>(windowsNamed("tevara-camera").size());
    GtkWidget* shown = shownWindowNamed("tevara-camera");
    GtkWidget* preview = shown ? descendantNamed(shown, "tevara-camera-preview") : nullptr;
    const bool picture = preview && gtk_picture_get_paintable(GTK_PICTURE(preview)) != nullptr;
    commandDelegate()->sendPluginResult(
        TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK,
                                             {{"windows", count}, {"preview", picture}}),
        command.callbackId());
}

void E2ECameraPlugin::pressShutter(const TEVInvokedUrlCommand& command) {
    const bool pressed = press("tevara-camera-shutter");
    commandDelegate()->sendPluginResult(TEVPluginResult::messageAsBool(TEVCommandStatus_OK, pressed),
                                        command.callbackId());
}

void E2ECameraPlugin::pressCancel(const TEVInvokedUrlCommand& command) {
    const bool pressed = press("tevara-camera-cancel");
    commandDelegate()->sendPluginResult(TEVPluginResult::messageAsBool(TEVCommandStatus_OK, pressed),
                                        command.callbackId());
}
