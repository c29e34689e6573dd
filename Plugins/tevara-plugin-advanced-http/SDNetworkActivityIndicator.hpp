#pragma once

#include <mutex>

// Counts the HTTP requests running in the process; the indicator shows while any runs. The
// desktop has no system-wide network indicator, so "visible" is state that the host and the
// tests read. Safe from any thread.
class SDNetworkActivityIndicator {
public:
    static SDNetworkActivityIndicator& sharedActivityIndicator();

    void startActivity();
    // Does nothing at 0.
    void stopActivity();
    int activityCount() const;
    bool isVisible() const { return activityCount() > 0; }

private:
    mutable std::mutex mutex_;
    int counter_ = 0;
};
