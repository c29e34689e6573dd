#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Platform {

// A notification shown by the desktop's notification service on the app's behalf.
struct DesktopNotification {
    // Showing another notification with the same id replaces it.
    std::string id;
    std::string title;
    std::string body;
    // Handed back, as it was, when the user opens the notification; it must say all the app
    // needs, since opening a notification may start the app anew.
    std::string openedPayload;
};

// The desktop's notification service (GNotification through the running GApplication). Main
// thread only.
class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;
    virtual void show(const DesktopNotification& notification) = 0;
    virtual void withdraw(const std::string& id) = 0;

    // The running application's service; nullptr where there is none (no toolkit running).
    static DesktopNotifications* current();
    static void setCurrent(std::shared_ptr<DesktopNotifications> notifications);

    // The user opened one of the app's notifications: the application's action calls this with
    // the notification's payload. A payload that comes before anyone listens (the app was
    // started by the click) is kept, the latest only, for the first handler set.
    static void notificationOpened(std::string payload);
    static void setOpenedHandler(std::function<void(const std::string& payload)> handler);

    // The application action ("app." + this) that opening a notification activates.
    static constexpr char openedActionName[] = "push-notification-opened";
};

} // namespace Platform
