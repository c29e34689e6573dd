/*
 * Sends desktop notifications through GApplication and routes a click on one back to the app.
 * show() stores the payload as the target of an application action, and the handler that install()
 * adds for that action passes it to notificationOpened().
 */
#include "Platform/GtkDesktopNotifications.hpp"

#include "Platform/GObjectPtr.hpp"

namespace Platform {

void GtkDesktopNotifications::show(const DesktopNotification& notification) {
    auto shown = GObjectPtr<GNotification>::adopt(g_notification_new(notification.title.c_str()));
    if (!notification.body.empty())
        g_notification_set_body(shown.get(), notification.body.c_str());
    // Actions in the application's own map are addressed with the "app." prefix; install() adds
    // the same name without it.
    const std::string action = std::string("app.") + openedActionName;
    g_notification_set_default_action_and_target_value(
        shown.get(), action.c_str(), g_variant_new_string(notification.openedPayload.c_str()));
    // A notification sent again under the same id replaces the earlier one, and withdraw() finds
    // it by that id.
    g_application_send_notification(application_, notification.id.c_str(), shown.get());
}

void GtkDesktopNotifications::withdraw(const std::string& id) {
    g_application_withdraw_notification(application_, id.c_str());
}

void GtkDesktopNotifications::install(GApplication* application) {
    // The parameter type must match the string target set in show(), or the click would not
    // activate the action.
    auto action = GObjectPtr<GSimpleAction>::adopt(
        g_simple_action_new(openedActionName, G_VARIANT_TYPE_STRING));
    g_signal_connect(action.get(), "activate",
                     G_CALLBACK(+[](GSimpleAction*, GVariant* payload, gpointer) {
                         DesktopNotifications::notificationOpened(
                             g_variant_get_string(payload, nullptr));
                     }),
                     nullptr);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action.get()));
}

} // namespace Platform
