/*
 * Publishes the app's badge count to docks over D-Bus, from one entry that lives as long as the
 * process. The constructor asks for the session bus, and its callback stores the connection and
 * registers the object that answers Query. setCount stores the number and hands it to publish,
 * which does nothing until the connection is there; the callback then catches up with a count set
 * meanwhile. The signal and the Query answer are both built by state(), so launchers get the same
 * data either way.
 */
#include "Platform/LauncherEntry.hpp"

#include "Platform/Log.hpp"
#include "Platform/SessionBus.hpp"

namespace Platform {

namespace {

constexpr const char* introspection = R"(<node>
  <interface name="com.canonical.Unity.LauncherEntry">
    <method name="Query">
      <arg type="s" name="app_uri" direction="out"/>
      <arg type="a{sv}" name="properties" direction="out"/>
    </method>
    <signal name="Update">
      <arg type="s" name="app_uri"/>
      <arg type="a{sv}" name="properties"/>
    </signal>
  </interface>
</node>)";

} // namespace

// Zero and negative counts hide the badge: 3 gives {3, true}, 0 gives {0, false}.
LauncherEntry::Properties LauncherEntry::propertiesFor(std::int64_t count) {
    return {count, count > 0};
}

std::string LauncherEntry::appURIFor(std::string_view applicationId) {
    return "application://" + std::string(applicationId) + ".desktop";
}

LauncherEntry& LauncherEntry::shared() {
    // Never destroyed: the bus may still deliver a Query to it while the process ends.
    static auto* entry = new LauncherEntry();
    return *entry;
}

// The path ends in the decimal hash of the URI because an object path cannot hold the URI's colon,
// dots or hyphens.
LauncherEntry::LauncherEntry()
    : appURI_(appURIFor(desktopApplicationId())),
      objectPath_("/com/canonical/unity/launcherentry/" +
                  std::to_string(g_str_hash(appURI_.c_str()))) {
    withSessionBus([this](GDBusConnection* bus) {
        if (!bus)
            return;
        bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
        static const GDBusInterfaceVTable vtable = {
            +[](GDBusConnection*, const char*, const char*, const char*, const char* method,
                GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
                if (g_strcmp0(method, "Query") == 0)
                    g_dbus_method_invocation_return_value(
                        invocation, static_cast<LauncherEntry*>(self)->state());
                else
                    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                          G_DBUS_ERROR_UNKNOWN_METHOD,
                                                          "No method %s", method);
            },
            nullptr,
            nullptr,
            {}};
        GError* error = nullptr;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
        // The raw `this` is registered without a destroy notification, which holds only because
        // the entry is never deleted. A failed registration loses Query alone: bus_ is already
        // set, so Update signals are still sent.
        if (!g_dbus_connection_register_object(bus_, objectPath_.c_str(), node->interfaces[0],
                                               &vtable, this, nullptr, &error)) {
            log(std::string("The launcher entry is not on the bus: ") + error->message);
            g_clear_error(&error);
        }
        // The registration keeps its own reference to the interface description.
        g_dbus_node_info_unref(node);
        // A count set before the bus answered is announced now.
        if (count_ != 0)
            publish();
    });
}

void LauncherEntry::setCount(std::int64_t count) {
    count_ = count;
    publish();
}

GVariant* LauncherEntry::state() const {
    const Properties properties = propertiesFor(count_);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "count", g_variant_new_int64(properties.count));
    g_variant_builder_add(&builder, "{sv}", "count-visible",
                          g_variant_new_boolean(properties.countVisible));
    // This ends the builder, so it needs no clearing. The D-Bus call that receives the floating
    // tuple takes it over, so build a new one for each message.
    return g_variant_new("(sa{sv})", appURI_.c_str(), &builder);
}

void LauncherEntry::publish() {
    if (!bus_)
        return; // announced once the bus answers
    GError* error = nullptr;
    if (!g_dbus_connection_emit_signal(bus_, nullptr, objectPath_.c_str(), interfaceName, "Update",
                                       state(), &error)) {
        log(std::string("The badge count could not be published: ") + error->message);
        g_clear_error(&error);
    }
}

} // namespace Platform
