#pragma once

#include <gio/gio.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A service on a private bus, for tests: it owns a name and offers objects whose properties the
// test sets. Properties.Get and GetAll are answered from them, and each change is announced with
// PropertiesChanged, as a real service does. Calls can be held back unanswered, to stand for a
// service that hangs, and answered later.
class FakeBusService {
public:
    FakeBusService(const std::string& busAddress, std::string name);
    ~FakeBusService();
    FakeBusService(const FakeBusService&) = delete;
    FakeBusService& operator=(const FakeBusService&) = delete;

    // Sets (and announces) one property; a floating `value` is taken over.
    void set(const std::string& path, const std::string& interface, const std::string& property,
             GVariant* value);

    // While holding, calls are kept unanswered; answerHeldCalls() answers them as they would
    // have been.
    void holdCalls() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void answerHeldCalls();
    size_t heldCallCount() const;

private:
    static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                gpointer self);
    // Answers a Properties call; false for any other call. Callers hold mutex_.
    bool answer(GDBusMessage* call);

    using Properties = std::map<std::string, GVariant*>;
    std::string name_;
    GDBusConnection* connection_ = nullptr;
    guint filterId_ = 0;
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Properties> objects_; // (path, interface)
    bool holding_ = false;
    std::vector<GDBusMessage*> held_;
};
