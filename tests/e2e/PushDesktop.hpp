#pragma once

#include <condition_variable>
#include <gio/gio.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A private session bus with what push needs on a desktop, for one test: a UnifiedPush
// distributor ("org.unifiedpush.Distributor.fake") that registers apps and gives each an endpoint
// on the test's push server, and a notification service (org.freedesktop.Notifications) that
// records what it is asked to show and opens, as a click would, each notification whose body
// holds "open me". It can also open a notification of an app as the desktop does when a click
// starts the app: ActivateAction as soon as the app is on the bus. Its own thread serves it.
class PushDesktop {
public:
    struct Shown {
        std::string appName;
        std::string title;
        std::string body;
    };

    PushDesktop();
    ~PushDesktop();
    PushDesktop(const PushDesktop&) = delete;
    PushDesktop& operator=(const PushDesktop&) = delete;

    // The value of DBUS_SESSION_BUS_ADDRESS for the app.
    std::string address() const { return address_; }
    // Endpoints are this base + "<service>/<token>".
    void setEndpointBase(std::string base);
    // The next time `appId` comes onto the bus, it is told its notification with this
    // payload was opened.
    void openWhenStarted(std::string appId, std::string payload);

    std::vector<Shown> shown() const;
    std::vector<std::string> registeredServices() const;

    struct Impl;

private:
    std::string address_;
    Impl* impl_ = nullptr;
    std::thread thread_;
};
