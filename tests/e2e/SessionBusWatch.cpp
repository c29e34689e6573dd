/*
 * Starts a private session bus and records two things apps do on it: launcher-entry updates, heard
 * as signals, and feedback requests, answered as the service that owns their name. A thread with
 * its own main context receives both, appends them to lists under the mutex and signals
 * `changed_`. The test's thread reads copies of the lists, or blocks in `waitUntil` until a
 * condition of its own holds. The constructor returns when the thread is listening, and the
 * destructor joins it before the bus goes down.
 */
#include "SessionBusWatch.hpp"

namespace {

// `run` registers the first interface here and unpacks calls by this signature, so the argument
// types and its format string must change together.
constexpr const char* feedbackIntrospection = R"(<node>
  <interface name="org.sigxcpu.Feedback">
    <method name="TriggerFeedback">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="event" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
  </interface>
</node>)";

// Starting and stopping the bus unset DISPLAY (it keeps unit tests off the user's session); the
// apps under test still need their display.
class KeptDisplay {
public:
    KeptDisplay() {
        if (const char* display = g_getenv("DISPLAY"))
            display_ = display;
    }
    ~KeptDisplay() {
        // With no DISPLAY at the start there is nothing to put back.
        if (!display_.empty())
            g_setenv("DISPLAY", display_.c_str(), TRUE);
    }

private:
    std::string display_;
};

} // namespace

SessionBusWatch::SessionBusWatch() {
    const KeptDisplay display;
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    address_ = g_test_dbus_get_bus_address(bus_);
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // Started after the bus, the address and the loop exist, because `run` uses them at once.
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
}

SessionBusWatch::~SessionBusWatch() {
    // Queued for the bus thread, so it takes effect even if that thread has not entered its loop
    // yet.
    g_main_context_invoke(
        context_,
        +[](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    const KeptDisplay display;
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
}

void SessionBusWatch::run() {
    // Makes this the context in which GDBus delivers the callbacks set up below.
    g_main_context_push_thread_default(context_);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);

    // The sender and the object path are left open, so an update from whichever app sends one is
    // heard.
    const guint subscription = g_dbus_connection_signal_subscribe(
        connection, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, const char*, const char*,
            GVariant* parameters, gpointer self) {
            auto* watch = static_cast<SessionBusWatch*>(self);
            const char* uri = nullptr;
            GVariant* properties = nullptr;
            // `uri` is borrowed from the parameters, while the "@" gives a new reference to the
            // dictionary, which is released below.
            g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
            LauncherUpdate update{uri};
            // A missing key, or a count that is not a 64-bit integer ("x"), leaves the field at
            // its initial value.
            g_variant_lookup(properties, "count", "x", &update.count);
            // The lookup writes a gboolean, which is an int, so it needs a local of that type.
            gboolean visible = FALSE;
            g_variant_lookup(properties, "count-visible", "b", &visible);
            update.countVisible = visible;
            g_variant_unref(properties);
            std::lock_guard lock(watch->mutex_);
            watch->updates_.push_back(std::move(update));
            watch->changed_.notify_all();
        },
        this, nullptr);

    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(feedbackIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const char*, const char*, const char*, const char*,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
            auto* watch = static_cast<SessionBusWatch*>(self);
            const char* appId = nullptr;
            const char* event = nullptr;
            GVariant* hints = nullptr;
            gint32 timeout = 0;
            g_variant_get(parameters, "(&s&s@a{sv}i)", &appId, &event, &hints, &timeout);
            FeedbackCall call{appId, event, {}};
            const char* profile = nullptr;
            // The profile is optional. It points into `hints`, so it has to be taken over before
            // the unref.
            if (g_variant_lookup(hints, "profile", "&s", &profile))
                call.profile = profile;
            g_variant_unref(hints);
            // Each call gets the same id, 1. The reply leaves before the call is recorded, so a
            // test should wait for the record with `waitUntil`.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
            std::lock_guard lock(watch->mutex_);
            watch->feedbackCalls_.push_back(std::move(call));
            watch->changed_.notify_all();
        },
        nullptr,
        nullptr,
        {}};
    const guint registration = g_dbus_connection_register_object(
        connection, "/org/sigxcpu/Feedback", node->interfaces[0], &vtable, this, nullptr, nullptr);
    // Requested once the object is in place, so that a caller who sees the name can use it at
    // once.
    GVariant* owned = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.sigxcpu.Feedback", 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned)
        g_variant_unref(owned);

    {
        // `changed_` also announces new records, so the constructor's wait tests `started_`
        // itself.
        std::lock_guard lock(mutex_);
        started_ = true;
        changed_.notify_all();
    }
    g_main_loop_run(loop_);

    // Taken down on the thread that set it up, while its context is still the default.
    g_dbus_connection_unregister_object(connection, registration);
    g_dbus_node_info_unref(node);
    g_dbus_connection_signal_unsubscribe(connection, subscription);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    g_main_context_pop_thread_default(context_);
}

std::vector<SessionBusWatch::LauncherUpdate> SessionBusWatch::launcherUpdates() const {
    std::lock_guard lock(mutex_);
    return updates_;
}

std::vector<SessionBusWatch::FeedbackCall> SessionBusWatch::feedbackCalls() const {
    std::lock_guard lock(mutex_);
    return feedbackCalls_;
}

bool SessionBusWatch::waitUntil(const std::function<bool(const SessionBusWatch&)>& done,
                                std::chrono::seconds timeout) const {
    std::unique_lock lock(mutex_);
    // Gives the last answer of `done`: true at once if it already holds, false if the time runs
    // out first.
    return changed_.wait_for(lock, timeout, [&] {
        // The wait calls this with the mutex held. `done` reads through `launcherUpdates` and
        // `feedbackCalls`, which lock the same mutex and would deadlock, so it is let go for that
        // call and taken again before the wait goes on.
        lock.unlock();
        const bool held = done(*this);
        lock.lock();
        return held;
    });
}
