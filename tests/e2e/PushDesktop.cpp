/*
 * Starts a private D-Bus bus and plays two desktop services on it, a push distributor and a
 * notification server, from a thread with its own main context. Method calls arrive in
 * `Impl::call`, which answers them and records registrations and notifications; names coming onto
 * the bus arrive in `nameAppeared`, which may tell an app that a notification was opened. The
 * test's thread sets and reads the shared fields through the public methods, under one mutex. The
 * constructor waits until the services are set up, and the destructor ends the thread before it
 * takes the bus down.
 */
#include "PushDesktop.hpp"

#include <utility>

namespace {

// The order of the interfaces matters: `run` registers the first as the distributor and the second
// as the notification service. GDBus checks incoming arguments against these signatures, so `call`
// can unpack them without checks of its own; a changed signature needs the matching format string
// changed too.
constexpr const char* introspection = R"(<node>
  <interface name="org.unifiedpush.Distributor1">
    <method name="Register">
      <arg type="s" name="serviceName" direction="in"/>
      <arg type="s" name="token" direction="in"/>
      <arg type="s" name="description" direction="in"/>
      <arg type="s" name="registrationResult" direction="out"/>
      <arg type="s" name="registrationResultReason" direction="out"/>
    </method>
    <method name="Unregister">
      <arg type="s" name="token" direction="in"/>
    </method>
  </interface>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification">
      <arg type="u" name="id" direction="in"/>
    </method>
    <method name="GetCapabilities">
      <arg type="as" name="capabilities" direction="out"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" name="name" direction="out"/>
      <arg type="s" name="vendor" direction="out"/>
      <arg type="s" name="version" direction="out"/>
      <arg type="s" name="spec_version" direction="out"/>
    </method>
    <signal name="ActionInvoked">
      <arg type="u" name="id"/>
      <arg type="s" name="action_key"/>
    </signal>
  </interface>
</node>)";

// Starting and stopping the bus unset DISPLAY; the apps under test still need their display.
class KeptDisplay {
public:
    KeptDisplay() {
        // Copied into a string, because the pointer g_getenv gives may not outlast a change to the
        // environment.
        if (const char* display = g_getenv("DISPLAY"))
            display_ = display;
    }
    ~KeptDisplay() {
        // An unset DISPLAY was kept as an empty string and so stays unset.
        if (!display_.empty())
            g_setenv("DISPLAY", display_.c_str(), TRUE);
    }

private:
    std::string display_;
};

// Waits for the bus to reply, so the request has been dealt with before `run` reports that it is
// ready. On an error there is no reply to free.
void ownName(GDBusConnection* connection, const char* name) {
    GVariant* owned = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name, 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned)
        g_variant_unref(owned);
}

// Follows the rule GApplication uses to turn an id into its object path: "org.some-app.Demo"
// becomes "/org/some_app/Demo". A dash has to change because object paths do not allow it.
std::string objectPathOf(const std::string& appId) {
    std::string path = "/" + appId;
    for (char& c : path)
        c = c == '.' ? '/' : c == '-' ? '_' : c;
    return path;
}

} // namespace

// The mutex guards the fields from `running` to `openAtStart`, which the bus thread and the test's
// thread share. `bus` is set before the thread starts, and `connection` is used by the bus thread
// alone.
struct PushDesktop::Impl {
    GTestDBus* bus = nullptr;
    // A context of its own keeps the callbacks on the bus thread, so they run while the test's
    // thread is blocked waiting for an app.
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GDBusConnection* connection = nullptr;
    mutable std::mutex mutex;
    std::condition_variable started;
    bool running = false;
    std::string endpointBase;
    std::vector<Shown> shown;
    std::vector<std::string> services;
    guint lastId = 0;
    std::optional<std::pair<std::string, std::string>> openAtStart;

    // Serves both interfaces, told apart by method name alone, which works because they have no
    // method name in common. Runs on the bus thread.
    void call(GDBusMethodInvocation* invocation, const std::string& method, GVariant* parameters) {
        if (method == "Register") {
            const char* service = nullptr;
            const char* token = nullptr;
            const char* description = nullptr;
            g_variant_get(parameters, "(&s&s&s)", &service, &token, &description);
            // The reply goes out before NewEndpoint on the same connection, so the app learns that
            // it is registered before it is given an endpoint.
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(ss)", "REGISTRATION_SUCCEEDED", ""));
            std::string endpoint;
            {
                std::lock_guard lock(mutex);
                services.emplace_back(service);
                endpoint = endpointBase + service + "/" + token;
            }
            // No callback is given, so this does not wait for the app's answer. The service name
            // the app registered is also the bus name it is called on.
            g_dbus_connection_call(connection, service, "/org/unifiedpush/Connector",
                                   "org.unifiedpush.Connector1", "NewEndpoint",
                                   g_variant_new("(ss)", token, endpoint.c_str()), nullptr,
                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        } else if (method == "Notify") {
            const char* appName = nullptr;
            const char* summary = nullptr;
            const char* body = nullptr;
            // Arguments 0, 3 and 4 are the app name, summary and body. `replaces_id` is not read,
            // so a notification that replaces another gets a new id and its own entry.
            g_variant_get_child(parameters, 0, "&s", &appName);
            g_variant_get_child(parameters, 3, "&s", &summary);
            g_variant_get_child(parameters, 4, "&s", &body);
            guint id = 0;
            {
                std::lock_guard lock(mutex);
                // Raised before use, so the first id is 1; in the notification protocol 0 stands
                // for no notification. The entry is stored before the reply, so an app that has
                // its reply can count on being recorded.
                id = ++lastId;
                shown.push_back({appName, summary, body});
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
            // Sent after the reply, so the app already knows the id the signal names. "default" is
            // the action key for a click on the notification itself.
            if (std::string(body).find("open me") != std::string::npos)
                g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/Notifications",
                                              "org.freedesktop.Notifications", "ActionInvoked",
                                              g_variant_new("(us)", id, "default"), nullptr);
        } else if (method == "GetCapabilities") {
            const char* capabilities[] = {"actions", "body", nullptr};
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(^as)", capabilities));
        } else if (method == "GetServerInformation") {
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(ssss)", "fake", "tevara", "1", "1.2"));
        } else {
            // Unregister and CloseNotification end up here. They have no out arguments, so an
            // empty reply completes them, and nothing is recorded.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    // Called for a name that has just gained an owner. Names other than the awaited app id are
    // passed over.
    void nameAppeared(const std::string& name) {
        std::optional<std::pair<std::string, std::string>> open;
        {
            std::lock_guard lock(mutex);
            if (!openAtStart || openAtStart->first != name)
                return;
            // Taken out as it is read, so one openWhenStarted call gives one opening; a second run
            // of the app is told nothing unless it is called again.
            open = std::exchange(openAtStart, std::nullopt);
        }
        GVariantBuilder target;
        g_variant_builder_init(&target, G_VARIANT_TYPE("av"));
        g_variant_builder_add(&target, "v", g_variant_new_string(open->second.c_str()));
        // The action's parameter travels as an array holding one variant, the payload string.
        // g_variant_new uses up the builder, and the null stands for an empty platform-data
        // dictionary.
        g_dbus_connection_call(connection, name.c_str(), objectPathOf(name).c_str(),
                               "org.freedesktop.Application", "ActivateAction",
                               g_variant_new("(sava{sv})", "push-notification-opened", &target,
                                             nullptr),
                               nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    }

    void run() {
        // Must come before the registrations and the subscription below: GDBus delivers their
        // callbacks to the context that is the thread's default when they are made.
        g_main_context_push_thread_default(context);
        connection = g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(bus),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
        static const GDBusInterfaceVTable vtable = {
            +[](GDBusConnection*, const char*, const char*, const char*, const char* method,
                GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
                static_cast<Impl*>(self)->call(invocation, method, parameters);
            },
            nullptr, nullptr, {}};
        const guint distributor = g_dbus_connection_register_object(
            connection, "/org/unifiedpush/Distributor", node->interfaces[0], &vtable, this,
            nullptr, nullptr);
        const guint notifications = g_dbus_connection_register_object(
            connection, "/org/freedesktop/Notifications", node->interfaces[1], &vtable, this,
            nullptr, nullptr);
        const guint owners = g_dbus_connection_signal_subscribe(
            connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
            "/org/freedesktop/DBus", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            +[](GDBusConnection*, const char*, const char*, const char*, const char*,
                GVariant* parameters, gpointer self) {
                const char* name = nullptr;
                const char* oldOwner = nullptr;
                const char* newOwner = nullptr;
                g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
                // An empty new owner means the name has left the bus, which is of no interest
                // here.
                if (*newOwner)
                    static_cast<Impl*>(self)->nameAppeared(name);
            },
            this, nullptr);
        // The names are requested after the objects are registered, so an app that finds a name
        // also finds the object behind it.
        ownName(connection, "org.unifiedpush.Distributor.fake");
        ownName(connection, "org.freedesktop.Notifications");
        {
            // Calls that arrive before the loop runs wait in the context, so the test may go on
            // from here.
            std::lock_guard lock(mutex);
            running = true;
            started.notify_all();
        }
        g_main_loop_run(loop);
        g_dbus_connection_signal_unsubscribe(connection, owners);
        g_dbus_connection_unregister_object(connection, distributor);
        g_dbus_connection_unregister_object(connection, notifications);
        g_dbus_node_info_unref(node);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        g_main_context_pop_thread_default(context);
    }
};

PushDesktop::PushDesktop() : impl_(new Impl) {
    // Lives to the end of the constructor, so DISPLAY comes back after g_test_dbus_up has unset
    // it.
    const KeptDisplay display;
    impl_->bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(impl_->bus);
    address_ = g_test_dbus_get_bus_address(impl_->bus);
    thread_ = std::thread([this] { impl_->run(); });
    std::unique_lock lock(impl_->mutex);
    // The predicate covers a thread that was ready before this wait began.
    impl_->started.wait(lock, [this] { return impl_->running; });
}

PushDesktop::~PushDesktop() {
    // The quit is queued on the context and handled by the bus thread. Calling it directly could
    // come before the loop has started and be lost, leaving join to wait forever.
    g_main_context_invoke(
        impl_->context,
        +[](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        impl_->loop);
    // The thread uses the loop, the context and the bus, so it must have ended before they are
    // released.
    thread_.join();
    g_main_loop_unref(impl_->loop);
    g_main_context_unref(impl_->context);
    const KeptDisplay display;
    g_test_dbus_down(impl_->bus);
    g_object_unref(impl_->bus);
    delete impl_;
}

// Must be set before an app registers, since the endpoint is built from the base held at that
// moment.
void PushDesktop::setEndpointBase(std::string base) {
    std::lock_guard lock(impl_->mutex);
    impl_->endpointBase = std::move(base);
}

void PushDesktop::openWhenStarted(std::string appId, std::string payload) {
    std::lock_guard lock(impl_->mutex);
    // Replaces an opening still waiting. An app already on the bus is not told, so this belongs
    // before its start.
    impl_->openAtStart.emplace(std::move(appId), std::move(payload));
}

std::vector<PushDesktop::Shown> PushDesktop::shown() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->shown;
}

std::vector<std::string> PushDesktop::registeredServices() const {
    // The copy keeps the order of registration, and a service that registers twice is in it twice.
    std::lock_guard lock(impl_->mutex);
    return impl_->services;
}
