#pragma once

#include "Platform/DesktopNotifications.hpp"

#include <gio/gio.h>

namespace Platform {

// Notifications sent with g_application_send_notification; opening one activates the app's
// action DesktopNotifications::openedActionName with the payload, which install() adds.
class GtkDesktopNotifications final : public DesktopNotifications {
public:
    explicit GtkDesktopNotifications(GApplication* application) : application_(application) {}
    void show(const DesktopNotification& notification) override;
    void withdraw(const std::string& id) override;

    // Adds the opened action to the application; before it registers, so a start by a click
    // finds it.
    static void install(GApplication* application);

private:
    GApplication* application_;
};

} // namespace Platform
