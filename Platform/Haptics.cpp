#include "Platform/Haptics.hpp"

#include "Platform/Log.hpp"
#include "Platform/SessionBus.hpp"

#include <gio/gio.h>

namespace Platform {

namespace {

void triggered(GObject* bus, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (answer)
        g_variant_unref(answer);
    // No feedbackd is the usual case away from phones, not a fault.
    if (error && !g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) &&
        !g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
        log(std::string("The vibration was not played: ") + error->message);
    g_clear_error(&error);
}

} // namespace

void Haptics::vibrateOnce() {
    withSessionBus([](GDBusConnection* bus) {
        if (!bus)
            return;
        // The "quiet" profile keeps the event to the motor (and LED): a vibration makes no sound.
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&hints, "{sv}", "profile", g_variant_new_string("quiet"));
        const std::string appId = desktopApplicationId();
        g_dbus_connection_call(
            bus, "org.sigxcpu.Feedback", "/org/sigxcpu/Feedback", "org.sigxcpu.Feedback",
            "TriggerFeedback",
            g_variant_new("(ssa{sv}i)", appId.c_str(), "message-new-instant", &hints, -1),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, triggered,
            nullptr);
    });
}

} // namespace Platform
