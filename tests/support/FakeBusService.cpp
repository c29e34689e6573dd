/*
 * Connects to a bus as an ordinary client, claims a name and answers property reads from a map of
 * path and interface to values. Incoming calls reach a message filter on GDBus's worker thread,
 * which either stores them while holding or builds the reply at once. Tests change values and
 * release stored calls from their own thread, so the map, the holding flag and the stored calls
 * share one mutex. The map owns a reference to each value, and the list owns one to each stored
 * call.
 */
#include "FakeBusService.hpp"

#include <gtest/gtest.h>

FakeBusService::FakeBusService(const std::string& busAddress, std::string name)
    : name_(std::move(name)) {
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        busAddress.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection_) {
        ADD_FAILURE() << "cannot reach the test bus: " << error->message;
        g_error_free(error);
        return;
    }
    // The filter goes in before the name is requested, so a call that arrives as soon as the name
    // is owned is already handled.
    filterId_ = g_dbus_connection_add_filter(connection_, filter, this, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name_.c_str(), 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
        ADD_FAILURE() << "cannot own " << name_ << ": " << error->message;
        g_error_free(error);
        return;
    }
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    EXPECT_EQ(result, 1u) << "the primary owner of " << name_;
}

// The filter is removed and the connection closed before the references held by the list and the
// map are dropped, since the filter uses both.
FakeBusService::~FakeBusService() {
    if (!connection_)
        return;
    g_dbus_connection_remove_filter(connection_, filterId_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    for (GDBusMessage* call : held_)
        g_object_unref(call);
    for (auto& [object, properties] : objects_)
        for (auto& [name, value] : properties)
            g_variant_unref(value);
}

void FakeBusService::set(const std::string& path, const std::string& interface,
                         const std::string& property, GVariant* value) {
    // Sinking turns a floating value into a reference owned by this function, or adds one to a
    // value that is not floating. It keeps the value alive for the signal below even if another
    // call replaces the slot once the lock is released.
    g_variant_ref_sink(value);
    {
        std::lock_guard lock(mutex_);
        // A property set for the first time gets a null slot here, hence the check before the old
        // value is released.
        GVariant*& slot = objects_[{path, interface}][property];
        if (slot)
            g_variant_unref(slot);
        slot = g_variant_ref(value);
    }
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", property.c_str(), value);
    g_variant_unref(value);
    // A null destination broadcasts the signal. The empty string array says that no property was
    // merely invalidated, as the new value is sent along. Without a connection the value is stored
    // but not announced.
    if (connection_)
        g_dbus_connection_emit_signal(connection_, nullptr, path.c_str(),
                                      "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                      g_variant_new("(sa{sv}@as)", interface.c_str(), &changed,
                                                    g_variant_new_strv(nullptr, 0)),
                                      nullptr);
}

void FakeBusService::answerHeldCalls() {
    std::lock_guard lock(mutex_);
    // Cleared under the same lock that guards the list, so no call can join it once the release
    // has begun; later calls are answered directly.
    holding_ = false;
    for (GDBusMessage* call : held_) {
        answer(call);
        g_object_unref(call);
    }
    held_.clear();
}

size_t FakeBusService::heldCallCount() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

// Runs on GDBus's worker thread.
GDBusMessage* FakeBusService::filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                     gpointer data) {
    auto* self = static_cast<FakeBusService*>(data);
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
        return message;
    std::lock_guard lock(self->mutex_);
    if (self->holding_) {
        // The list takes over the filter's reference, which answerHeldCalls() or the destructor
        // releases.
        self->held_.push_back(message);
        return nullptr;
    }
    if (!self->answer(message))
        return message; // GDBus says the method is unknown
    g_object_unref(message);
    return nullptr;
}

// Leaves the reference to the call with the caller. A Properties call other than Get or GetAll, or
// one with unexpected argument types, also returns false and gets no reply from here.
bool FakeBusService::answer(GDBusMessage* call) {
    if (g_strcmp0(g_dbus_message_get_interface(call), "org.freedesktop.DBus.Properties") != 0)
        return false;
    const std::string member = g_dbus_message_get_member(call);
    const std::string path = g_dbus_message_get_path(call);
    GVariant* body = g_dbus_message_get_body(call);
    GDBusMessage* reply = nullptr;
    if (member == "GetAll" && body && g_variant_is_of_type(body, G_VARIANT_TYPE("(s)"))) {
        const gchar* interface = nullptr;
        // The & in the format borrows the string from the body instead of copying it, so it is
        // valid only while the call is.
        g_variant_get(body, "(&s)", &interface);
        GVariantBuilder all;
        g_variant_builder_init(&all, G_VARIANT_TYPE("a{sv}"));
        // An unknown path or interface gives an empty dictionary rather than an error, whereas Get
        // answers InvalidArgs for it.
        if (const auto object = objects_.find({path, interface}); object != objects_.end())
            for (const auto& [name, value] : object->second)
                g_variant_builder_add(&all, "{sv}", name.c_str(), value);
        reply = g_dbus_message_new_method_reply(call);
        g_dbus_message_set_body(reply, g_variant_new("(a{sv})", &all));
    } else if (member == "Get" && body && g_variant_is_of_type(body, G_VARIANT_TYPE("(ss)"))) {
        const gchar* interface = nullptr;
        const gchar* name = nullptr;
        g_variant_get(body, "(&s&s)", &interface, &name);
        const auto object = objects_.find({path, interface});
        // The default iterator only fills the place when there is no object; the check below tests
        // the object first and so never compares it.
        const auto value =
            object == objects_.end() ? Properties::const_iterator() : object->second.find(name);
        if (object != objects_.end() && value != object->second.end()) {
            reply = g_dbus_message_new_method_reply(call);
            g_dbus_message_set_body(reply, g_variant_new("(v)", value->second));
        } else {
            reply = g_dbus_message_new_method_error(call, "org.freedesktop.DBus.Error.InvalidArgs",
                                                    "No such property");
        }
    } else {
        return false;
    }
    // Sending only queues the reply for the worker thread, so it does not block while the mutex is
    // held.
    g_dbus_connection_send_message(connection_, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                   nullptr);
    g_object_unref(reply);
    return true;
}
