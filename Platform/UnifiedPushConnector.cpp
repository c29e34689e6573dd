/*
 * Registers the app with a push distributor over D-Bus and turns the distributor's calls into
 * Events. start() asks for the session bus; once it is there, the connector object is exported,
 * the bus names are listed, a distributor is picked and Register is sent, the asynchronous steps
 * chaining from callback to callback. They share one State, owned by the connector, while pending
 * callbacks hold weak pointers and do nothing once it is gone. Success has no event of its own:
 * the endpoint arrives as a NewEndpoint call.
 */
#include "Platform/UnifiedPushConnector.hpp"

#include "Platform/Log.hpp"
#include "Platform/SessionBus.hpp"

#include <algorithm>
#include <gio/gio.h>
#include <vector>

namespace Platform {

namespace {

// GDBus checks incoming calls against this description, so State::call can rely on the method
// names and argument types listed here.
constexpr char kIntrospection[] = R"(<node>
  <interface name="org.unifiedpush.Connector1">
    <method name="Message">
      <arg name="token" type="s" direction="in"/>
      <arg name="message" type="ay" direction="in"/>
      <arg name="messageIdentifier" type="s" direction="in"/>
    </method>
    <method name="NewEndpoint">
      <arg name="token" type="s" direction="in"/>
      <arg name="endpoint" type="s" direction="in"/>
    </method>
    <method name="Unregistered">
      <arg name="token" type="s" direction="in"/>
    </method>
  </interface>
</node>)";

} // namespace

struct UnifiedPushConnector::State : std::enable_shared_from_this<State> {
    std::string token;
    std::string description;
    Events events;
    GDBusConnection* bus = nullptr;
    guint registration = 0;
    bool stopped = false;

    // The exported object holds a bare pointer to this State, so it is withdrawn before the State
    // goes, and before the bus reference needed for that is dropped.
    ~State() {
        if (registration)
            g_dbus_connection_unregister_object(bus, registration);
        if (bus)
            g_object_unref(bus);
    }

    void unregistered(const std::string& reason) {
        if (!stopped && events.unregistered)
            events.unregistered(reason);
    }

    // Strings read with "&s" point into `parameters`, which the invocation owns. Replying gives
    // the invocation away, so the values are copied first; the event handler runs after the reply
    // and does not keep the distributor waiting.
    void call(GDBusMethodInvocation* invocation, const gchar* method, GVariant* parameters) {
        const gchar* calledToken = nullptr;
        g_variant_get_child(parameters, 0, "&s", &calledToken);
        // Only the distributor holding the token speaks for this registration.
        if (stopped || token != calledToken) {
            // Other callers are answered too, as a call without a reply would leave them waiting
            // for their timeout.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        const std::string name = method;
        if (name == "Message") {
            GVariant* bytes = g_variant_get_child_value(parameters, 1);
            gsize size = 0;
            const auto* data =
                static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
            // Copied out, since `data` points into `bytes`, which is released next.
            const Bytes message(data, data + size);
            g_variant_unref(bytes);
            const gchar* id = nullptr;
            g_variant_get_child(parameters, 2, "&s", &id);
            const std::string messageId = id;
            g_dbus_method_invocation_return_value(invocation, nullptr);
            if (events.message)
                events.message(message, messageId);
        } else if (name == "NewEndpoint") {
            const gchar* endpoint = nullptr;
            g_variant_get_child(parameters, 1, "&s", &endpoint);
            const std::string text = endpoint;
            g_dbus_method_invocation_return_value(invocation, nullptr);
            if (events.newEndpoint)
                events.newEndpoint(text);
        } else {
            // Unregistered is the one declared method left here; GDBus rejects undeclared ones
            // itself.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            unregistered("The distributor ended the registration.");
        }
    }

    void exportConnector() {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
                static_cast<State*>(data)->call(invocation, method, parameters);
            },
            nullptr, nullptr, {}};
        GError* error = nullptr;
        registration = g_dbus_connection_register_object(bus, connectorPath, node->interfaces[0],
                                                         &vtable, this, nullptr, &error);
        // The registration holds its own reference to the interface description.
        g_dbus_node_info_unref(node);
        // An id of 0 means failure; the destructor then has nothing to withdraw.
        if (!registration) {
            log(format("UnifiedPush connector not available: %s", error->message));
            g_error_free(error);
        }
    }

    void findDistributor() {
        g_dbus_connection_call(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ListNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // Takes over the heap-allocated weak pointer passed as user data, so it is freed
                // on each way out. The State may have died during the call.
                std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
                GVariant* answer =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                const auto self = weak->lock();
                std::vector<std::string> distributors;
                if (answer) {
                    GVariantIter* names = nullptr;
                    const gchar* name = nullptr;
                    g_variant_get(answer, "(as)", &names);
                    while (g_variant_iter_next(names, "&s", &name))
                        if (std::string_view(name).starts_with(distributorPrefix))
                            distributors.emplace_back(name);
                    g_variant_iter_free(names);
                    g_variant_unref(answer);
                }
                // Checked only now, so that the answer is released even when the State is gone.
                if (!self)
                    return;
                if (distributors.empty()) {
                    self->unregistered("No UnifiedPush distributor is installed.");
                    return;
                }
                // The bus promises no order for its names; sorting makes the choice repeatable:
                // with names ending in Distributor.a and Distributor.b, the first is taken.
                std::sort(distributors.begin(), distributors.end());
                self->registerWith(distributors.front());
            },
            new std::weak_ptr<State>(weak_from_this()));
    }

    void registerWith(const std::string& distributor) {
        g_dbus_connection_call(
            bus, distributor.c_str(), distributorPath, distributorInterface, "Register",
            g_variant_new("(sss)", desktopApplicationId().c_str(), token.c_str(),
                          description.c_str()),
            G_VARIANT_TYPE("(ss)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
                GError* error = nullptr;
                GVariant* answer =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                const auto self = weak->lock();
                std::string outcome, reason;
                if (answer) {
                    const gchar* first = nullptr;
                    const gchar* second = nullptr;
                    g_variant_get(answer, "(&s&s)", &first, &second);
                    outcome = first;
                    reason = second;
                    g_variant_unref(answer);
                } else {
                    reason = error ? error->message : "no answer";
                }
                g_clear_error(&error);
                // `outcome` stays empty when the call itself failed, so a D-Bus error and a
                // refusal both end here, told apart by `reason`.
                if (self && outcome != "REGISTRATION_SUCCEEDED")
                    self->unregistered("The UnifiedPush distributor refused the registration: " +
                                       reason);
            },
            new std::weak_ptr<State>(weak_from_this()));
    }
};

std::shared_ptr<UnifiedPushConnector> UnifiedPushConnector::start(std::string token,
                                                                  std::string description,
                                                                  Events events) {
    auto state = std::make_shared<State>();
    state->token = std::move(token);
    state->description = std::move(description);
    state->events = std::move(events);
    // A weak pointer, so that waiting for the bus does not keep the State alive after the
    // connector is gone.
    std::weak_ptr<State> weak = state;
    withSessionBus([weak](GDBusConnection* bus) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (!bus) {
            self->unregistered("There is no session bus.");
            return;
        }
        self->bus = G_DBUS_CONNECTION(g_object_ref(bus));
        // Exported before Register is sent, so that the object is in place when the distributor
        // calls back.
        self->exportConnector();
        self->findDistributor();
    });
    std::shared_ptr<UnifiedPushConnector> connector(new UnifiedPushConnector);
    connector->state_ = std::move(state);
    return connector;
}

// The registration stays with the distributor: messages for the app are kept for its next run.
UnifiedPushConnector::~UnifiedPushConnector() {
    // A callback that has locked the State can keep it alive past this point; the flag keeps it
    // from raising further events.
    if (state_)
        state_->stopped = true;
}

} // namespace Platform
