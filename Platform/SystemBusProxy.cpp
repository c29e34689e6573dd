/*
 * Wraps an asynchronously created GDBusProxy in a shared State that the pending call refers to
 * only weakly. The constructor starts the call, onMade() stores the result and connects the
 * signals, and each later signal leads to the same `changed` callback. The getters read the
 * proxy's local cache and so never wait for the service. Destroying the owner cancels a call still
 * under way and disconnects the handlers.
 */
#include "Platform/SystemBusProxy.hpp"

#include "Platform/GObjectPtr.hpp"

#include <gio/gio.h>

namespace Platform {

struct SystemBusProxy::State {
    // The handlers hold a bare pointer to this State, and GLib may keep the proxy alive beyond our
    // reference, so they must be disconnected before the State goes.
    ~State() {
        if (proxy)
            g_signal_handlers_disconnect_by_data(proxy.get(), this);
    }

    // A handler may replace the proxy whose signal it hears: the call runs on a copy.
    void announce() const {
        const auto call = changed;
        call();
    }

    static void onMade(GObject*, GAsyncResult* result, gpointer data) {
        // GIO calls back even after a cancel, so the heap-allocated weak pointer is always
        // reclaimed here. If the owner has gone meanwhile, lock() yields null and nothing is
        // announced.
        const std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
        GError* error = nullptr;
        auto proxy = GObjectPtr<GDBusProxy>::adopt(g_dbus_proxy_new_for_bus_finish(result, &error));
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error)
            g_error_free(error);
        const auto state = weak->lock();
        if (!state || cancelled)
            return;
        // Set even when the proxy is null, which is how isMade() tells a failed attempt from one
        // still waiting. It comes before announce() so the callback already sees the final state.
        state->made = true;
        state->proxy = std::move(proxy);
        if (state->proxy) {
            g_signal_connect(state->proxy.get(), "g-properties-changed",
                             G_CALLBACK(onPropertiesChanged), state.get());
            g_signal_connect(state->proxy.get(), "notify::g-name-owner", G_CALLBACK(onOwnerChanged),
                             state.get());
        }
        state->announce();
    }
    static void onPropertiesChanged(GDBusProxy*, GVariant*, GStrv, gpointer state) {
        static_cast<State*>(state)->announce();
    }
    static void onOwnerChanged(GObject*, GParamSpec*, gpointer state) {
        static_cast<State*>(state)->announce();
    }

    // The cached value of `name`, when it has the type.
    GVariant* property(const char* name, const GVariantType* type) const {
        // The cache lookup returns a reference of its own: the caller must unref a non-null
        // result, and a value of the wrong type is released here.
        GVariant* value = proxy ? g_dbus_proxy_get_cached_property(proxy.get(), name) : nullptr;
        if (value && !g_variant_is_of_type(value, type)) {
            g_variant_unref(value);
            return nullptr;
        }
        return value;
    }

    std::string path;
    std::function<void()> changed;
    GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    GObjectPtr<GDBusProxy> proxy;
    bool made = false;
};

SystemBusProxy::SystemBusProxy(const char* service, std::string path, const char* interface,
                               std::function<void()> changed)
    : state_(std::make_shared<State>()) {
    state_->path = std::move(path);
    state_->changed = std::move(changed);
    // The call gets a weak pointer, not a shared one, so a slow bus does not keep the State alive
    // after its owner is destroyed.
    g_dbus_proxy_new_for_bus(G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr,
                             service, state_->path.c_str(), interface, state_->cancellable.get(),
                             &State::onMade, new std::weak_ptr<State>(state_));
}

SystemBusProxy::~SystemBusProxy() {
    g_cancellable_cancel(state_->cancellable.get());
}

const std::string& SystemBusProxy::path() const {
    return state_->path;
}

bool SystemBusProxy::isMade() const {
    return state_->made;
}

bool SystemBusProxy::isRunning() const {
    if (!state_->proxy)
        return false;
    gchar* owner = g_dbus_proxy_get_name_owner(state_->proxy.get());
    const bool running = owner != nullptr;
    g_free(owner);
    return running;
}

std::string SystemBusProxy::stringProperty(const char* name) const {
    // An object path is a distinct D-Bus type, so it needs a second lookup; g_variant_get_string
    // reads both.
    GVariant* value = state_->property(name, G_VARIANT_TYPE_STRING);
    if (!value)
        value = state_->property(name, G_VARIANT_TYPE_OBJECT_PATH);
    if (!value)
        return {};
    std::string text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    return text;
}

std::optional<std::uint32_t> SystemBusProxy::unsignedProperty(const char* name) const {
    GVariant* value = state_->property(name, G_VARIANT_TYPE_UINT32);
    if (!value)
        return std::nullopt;
    const std::uint32_t number = g_variant_get_uint32(value);
    g_variant_unref(value);
    return number;
}

std::vector<std::string> SystemBusProxy::objectPathsProperty(const char* name) const {
    GVariant* value = state_->property(name, G_VARIANT_TYPE_OBJECT_PATH_ARRAY);
    if (!value)
        return {};
    gsize count = 0;
    const gchar** items = g_variant_get_objv(value, &count);
    // g_variant_get_objv allocates only the array; the strings belong to `value`. They are copied
    // before the unref, and g_free releases the array alone.
    std::vector<std::string> paths(items, items + count);
    g_free(items);
    g_variant_unref(value);
    return paths;
}

} // namespace Platform
