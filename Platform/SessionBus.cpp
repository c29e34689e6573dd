/*
 * Connects callers to the session bus through GIO's asynchronous call, and picks the identifier
 * the app goes by on the desktop, falling back to a default when the package gives no valid one.
 */
#include "Platform/SessionBus.hpp"

#include "Platform/AppPackage.hpp"
#include "Platform/Log.hpp"

#include <atomic>
#include <memory>

namespace Platform {

namespace {

using Ready = std::function<void(GDBusConnection*)>;

// Takes back ownership of the heap-allocated callback that withSessionBus() passed as `data`, so
// it is freed on every path.
void busAnswered(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Ready> ready(static_cast<Ready*>(data));
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true))
            log(std::string("No session bus: ") + (error ? error->message : "unknown error"));
        g_clear_error(&error);
    }
    (*ready)(bus);
    // Drops the reference from g_bus_get_finish; a callback that keeps the connection must take
    // its own.
    if (bus)
        g_object_unref(bus);
}

} // namespace

void withSessionBus(std::function<void(GDBusConnection*)> ready) {
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, busAnswered, new Ready(std::move(ready)));
}

std::string desktopApplicationId() {
    const auto package = AppPackage::main();
    const std::string id =
        package ? package->bundleIdentifier() : std::string(AppPackage::defaultBundleIdentifier);
    // A valid application id needs at least one dot, so a plain "notes" would give way to the
    // default.
    return g_application_id_is_valid(id.c_str()) ? id
                                                 : std::string(AppPackage::defaultBundleIdentifier);
}

} // namespace Platform
