#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <gio/gio.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A private session bus for one test, and what the app under test does on it: the launcher
// entry updates it announces, and the calls it makes to a stand-in feedbackd that this watch
// runs. The bus and the watch's connection live on a thread of their own, so they keep working
// while the test waits for the app.
class SessionBusWatch {
public:
    struct LauncherUpdate {
        std::string appURI;
        std::int64_t count = 0;
        bool countVisible = false;
    };
    struct FeedbackCall {
        std::string appId;
        std::string event;
        std::string profile; // the "profile" hint, empty when none
    };

    SessionBusWatch();
    ~SessionBusWatch();
    SessionBusWatch(const SessionBusWatch&) = delete;
    SessionBusWatch& operator=(const SessionBusWatch&) = delete;

    // The value of DBUS_SESSION_BUS_ADDRESS for the app.
    std::string address() const { return address_; }

    std::vector<LauncherUpdate> launcherUpdates() const;
    std::vector<FeedbackCall> feedbackCalls() const;
    // Waits until `done` holds for what was seen, or `timeout` passes; answers whether it held.
    bool waitUntil(const std::function<bool(const SessionBusWatch&)>& done,
                   std::chrono::seconds timeout = std::chrono::seconds(5)) const;

private:
    void run();

    GTestDBus* bus_ = nullptr;
    std::string address_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool started_ = false;
    std::vector<LauncherUpdate> updates_;
    std::vector<FeedbackCall> feedbackCalls_;
};
