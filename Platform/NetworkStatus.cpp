#include "Platform/NetworkStatus.hpp"

#include "Platform/GObjectPtr.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/NotificationCenter.hpp"

#include <array>
#include <gio/gio.h>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

namespace {

constexpr char networkManagerName[] = "org.freedesktop.NetworkManager";
constexpr char modemManagerName[] = "org.freedesktop.ModemManager1";
// NetworkManager's device type of a mobile broadband modem.
constexpr guint32 networkManagerModemDevice = 8;

// A proxy on the system bus that never starts the service; empty when there is no system bus.
GObjectPtr<GDBusProxy> systemBusProxy(const char* name, const char* path, const char* interface) {
    GError* error = nullptr;
    GDBusProxy* proxy =
        g_dbus_proxy_new_for_bus_sync(G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START,
                                      nullptr, name, path, interface, nullptr, &error);
    if (error)
        g_error_free(error);
    return GObjectPtr<GDBusProxy>::adopt(proxy);
}

bool isRunning(const GObjectPtr<GDBusProxy>& proxy) {
    if (!proxy)
        return false;
    gchar* owner = g_dbus_proxy_get_name_owner(proxy.get());
    const bool running = owner != nullptr;
    g_free(owner);
    return running;
}

// The cached property `name` as a string (types s and o); empty when absent.
std::string stringProperty(const GObjectPtr<GDBusProxy>& proxy, const char* name) {
    GVariant* value = g_dbus_proxy_get_cached_property(proxy.get(), name);
    if (!value)
        return {};
    std::string text;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
        text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    return text;
}

std::optional<guint32> unsignedProperty(const GObjectPtr<GDBusProxy>& proxy, const char* name) {
    GVariant* value = g_dbus_proxy_get_cached_property(proxy.get(), name);
    if (!value)
        return std::nullopt;
    std::optional<guint32> number;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
        number = g_variant_get_uint32(value);
    g_variant_unref(value);
    return number;
}

std::vector<std::string> objectPathsProperty(const GObjectPtr<GDBusProxy>& proxy,
                                             const char* name) {
    GVariant* value = g_dbus_proxy_get_cached_property(proxy.get(), name);
    if (!value)
        return {};
    std::vector<std::string> paths;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH_ARRAY)) {
        gsize count = 0;
        const gchar** items = g_variant_get_objv(value, &count);
        paths.assign(items, items + count);
        g_free(items);
    }
    g_variant_unref(value);
    return paths;
}

class SystemNetworkStatusSource final : public NetworkStatusSource {
public:
    SystemNetworkStatusSource()
        : monitor_(GObjectPtr<GNetworkMonitor>::retain(g_network_monitor_get_default())),
          networkManager_(systemBusProxy(networkManagerName, "/org/freedesktop/NetworkManager",
                                         networkManagerName)) {
        g_signal_connect(monitor_.get(), "network-changed", G_CALLBACK(onNetworkChanged), this);
        g_signal_connect(monitor_.get(), "notify::connectivity", G_CALLBACK(onNotify), this);
        if (networkManager_) {
            g_signal_connect(networkManager_.get(), "g-properties-changed",
                             G_CALLBACK(onPropertiesChanged), this);
            g_signal_connect(networkManager_.get(), "notify::g-name-owner", G_CALLBACK(onNotify),
                             this);
        }
    }

    ~SystemNetworkStatusSource() override {
        g_signal_handlers_disconnect_by_data(monitor_.get(), this);
        if (networkManager_)
            g_signal_handlers_disconnect_by_data(networkManager_.get(), this);
    }

    std::optional<ReachabilityFlags> flags() override {
        if (!g_network_monitor_get_network_available(monitor_.get()))
            return 0;
        ReachabilityFlags flags = ReachabilityFlag::Reachable;
        // Behind a captive portal or without a route out, the route needs the user first.
        const GNetworkConnectivity connectivity =
            g_network_monitor_get_connectivity(monitor_.get());
        if (connectivity == G_NETWORK_CONNECTIVITY_LIMITED ||
            connectivity == G_NETWORK_CONNECTIVITY_PORTAL)
            flags |= ReachabilityFlag::ConnectionRequired;
        if (primaryConnectionIsCellular())
            flags |= ReachabilityFlag::IsWWAN;
        return flags;
    }

    std::string radioAccessTechnology() override {
        if (!primaryConnectionIsCellular())
            return {};
        const std::string connection = stringProperty(networkManager_, "PrimaryConnection");
        if (connection.empty() || connection == "/")
            return {};
        const auto active = systemBusProxy(networkManagerName, connection.c_str(),
                                           "org.freedesktop.NetworkManager.Connection.Active");
        if (!active)
            return {};
        for (const auto& devicePath : objectPathsProperty(active, "Devices")) {
            const auto device = systemBusProxy(networkManagerName, devicePath.c_str(),
                                               "org.freedesktop.NetworkManager.Device");
            if (!device || unsignedProperty(device, "DeviceType") != networkManagerModemDevice)
                continue;
            // A modem's device identifier is its ModemManager object path.
            const std::string modemPath = stringProperty(device, "Udi");
            if (!g_variant_is_object_path(modemPath.c_str()))
                continue;
            const auto modem = systemBusProxy(modemManagerName, modemPath.c_str(),
                                              "org.freedesktop.ModemManager1.Modem");
            if (const auto mask =
                    modem ? unsignedProperty(modem, "AccessTechnologies") : std::nullopt)
                return radioAccessTechnologyForModemManagerMask(*mask);
        }
        return {};
    }

private:
    bool primaryConnectionIsCellular() const {
        if (!isRunning(networkManager_))
            return false;
        const std::string type = stringProperty(networkManager_, "PrimaryConnectionType");
        return type == "gsm" || type == "cdma";
    }

    static void onNetworkChanged(GNetworkMonitor*, gboolean, gpointer source) {
        static_cast<SystemNetworkStatusSource*>(source)->postChange();
    }
    static void onNotify(GObject*, GParamSpec*, gpointer source) {
        static_cast<SystemNetworkStatusSource*>(source)->postChange();
    }
    static void onPropertiesChanged(GDBusProxy*, GVariant*, GStrv, gpointer source) {
        static_cast<SystemNetworkStatusSource*>(source)->postChange();
    }

    GObjectPtr<GNetworkMonitor> monitor_;
    GObjectPtr<GDBusProxy> networkManager_;
};

std::mutex currentMutex;
std::shared_ptr<NetworkStatusSource> currentSource;

} // namespace

void NetworkStatusSource::postChange() {
    const void* sender = this;
    auto post = [sender] {
        NotificationCenter::defaultCenter().post(NetworkStatusDidChangeNotification, sender);
    };
    if (MainLoop::isMainThread())
        post();
    else
        MainLoop::post(post);
}

std::shared_ptr<NetworkStatusSource> NetworkStatusSource::current() {
    std::lock_guard lock(currentMutex);
    if (!currentSource)
        currentSource = makeSystemNetworkStatusSource();
    return currentSource;
}

void NetworkStatusSource::setCurrent(std::shared_ptr<NetworkStatusSource> source) {
    std::lock_guard lock(currentMutex);
    currentSource = std::move(source);
}

std::shared_ptr<NetworkStatusSource> makeSystemNetworkStatusSource() {
    return std::make_shared<SystemNetworkStatusSource>();
}

std::string radioAccessTechnologyForModemManagerMask(std::uint32_t mask) {
    // ModemManager's MMModemAccessTechnology bits, newest first.
    static constexpr std::array<std::pair<std::uint32_t, const char*>, 12> technologies = {{
        {1u << 15, RadioAccessTechnology::NR},
        {(1u << 14) | (1u << 16) | (1u << 17), RadioAccessTechnology::LTE},
        {1u << 13, RadioAccessTechnology::CDMAEVDORevB},
        {1u << 12, RadioAccessTechnology::CDMAEVDORevA},
        {1u << 11, RadioAccessTechnology::CDMAEVDORev0},
        {1u << 10, RadioAccessTechnology::CDMA1x},
        {(1u << 8) | (1u << 9), RadioAccessTechnology::HSDPA}, // HSPA, HSPA+
        {1u << 7, RadioAccessTechnology::HSUPA},
        {1u << 6, RadioAccessTechnology::HSDPA},
        {1u << 5, RadioAccessTechnology::WCDMA}, // UMTS
        {1u << 4, RadioAccessTechnology::Edge},
        {1u << 3, RadioAccessTechnology::GPRS},
    }};
    for (const auto& [bits, name] : technologies)
        if (mask & bits)
            return name;
    return {};
}

} // namespace Platform
