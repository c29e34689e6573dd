#include "E2ECameraPlugin.hpp"

#include "NamedWidgets.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"

#include <gtk/gtk.h>
#include <string_view>

namespace {

// The capture screens alive, and the one shown (nullptr when none is).
std::pair<int, GtkWidget*> captureScreens() {
    int count = 0;
    GtkWidget* shown = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        if (std::string_view(gtk_widget_get_name(window)) == "tevara-camera") {
            ++count;
            if (gtk_widget_get_visible(window))
                shown = window;
        }
        g_object_unref(window);
    }
    return {count, shown};
}

bool press(std::string_view buttonName) {
    GtkWidget* shown = captureScreens().second;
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
    const auto [count, shown] = captureScreens();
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
