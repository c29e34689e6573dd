/*
 * Derives the reachability flags and the cellular radio technology from NetworkManager and
 * ModemManager, with GIO's monitor as the fallback for reachability. Starting a source makes the
 * NetworkManager proxy and fetches the monitor in the background. Each proxy callback runs
 * refresh(), which follows the chain from active connection to devices to modem and then announces
 * a change. The getters compute their answer from the proxies and the monitor at each call. One
 * process-wide current source, guarded by a mutex, is made on first demand.
 */
#include "Platform/NetworkStatus.hpp"

#include "Platform/BackgroundPool.hpp"
#include "Platform/GObjectPtr.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/SystemBusProxy.hpp"

#include <algorithm>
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
constexpr std::uint32_t networkManagerModemDevice = 8;
// NetworkManager's connectivity states that leave a route short of the internet.
constexpr std::uint32_t connectivityNone = 1;
constexpr std::uint32_t connectivityPortal = 2;
constexpr std::uint32_t connectivityLimited = 3;

// Nothing here waits on a service: NetworkManager and ModemManager are read from proxies made
// once, without waiting, and kept current by their change signals; GIO's network monitor, which
// may itself ask NetworkManager and wait for it, is made on a background thread.
class SystemNetworkStatusSource final
    : public NetworkStatusSource,
      public std::enable_shared_from_this<SystemNetworkStatusSource> {
public:
    // The handlers hold a bare pointer to this object, while the default monitor lives on in GIO.
    // Without the disconnect, a later signal would call into a destroyed source.
    ~SystemNetworkStatusSource() override {
        if (monitor_)
            g_signal_handlers_disconnect_by_data(monitor_.get(), this);
    }

    // Must run once, after a shared_ptr owns the object: inside the constructor weak_from_this()
    // would still be empty, and the monitor would never be taken.
    void start() {
        networkManager_ =
            std::make_unique<SystemBusProxy>(networkManagerName, "/org/freedesktop/NetworkManager",
                                             networkManagerName, [this] { refresh(); });
        std::weak_ptr<SystemNetworkStatusSource> weak = weak_from_this();
        // The weak pointer keeps the pending work from prolonging the source's life; if the source
        // is gone when the main loop gets there, the monitor is simply not taken. The lock happens
        // on the main thread, so monitor_ is set there and not on the pool's thread.
        BackgroundPool::submit([weak] {
            GNetworkMonitor* monitor = g_network_monitor_get_default();
            MainLoop::post([weak, monitor] {
                if (const auto self = weak.lock())
                    self->takeMonitor(monitor);
            });
        });
    }

    // Both are required because flags() chooses between them at each call.
    bool isReady() override { return monitor_ && networkManager_->isMade(); }

    std::optional<ReachabilityFlags> flags() override {
        if (!isReady())
            return std::nullopt;
        ReachabilityFlags flags = 0;
        // Where NetworkManager runs it knows best (GIO's monitor reads the same property).
        // Behind a captive portal or without a route out, the route needs the user first.
        if (const auto managerConnectivity = networkManager_->isRunning()
                                                 ? networkManager_->unsignedProperty("Connectivity")
                                                 : std::nullopt) {
            // No route at all gives 0, before the cellular bit is considered. Values other than 1,
            // 2 and 3 count as plainly reachable.
            if (*managerConnectivity == connectivityNone)
                return 0;
            flags = ReachabilityFlag::Reachable;
            if (*managerConnectivity == connectivityPortal ||
                *managerConnectivity == connectivityLimited)
                flags |= ReachabilityFlag::ConnectionRequired;
        } else {
            // Also reached when NetworkManager runs but its Connectivity cannot be read. The
            // isReady() check above guarantees a monitor here.
            if (!g_network_monitor_get_network_available(monitor_.get()))
                return 0;
            flags = ReachabilityFlag::Reachable;
            const GNetworkConnectivity connectivity =
                g_network_monitor_get_connectivity(monitor_.get());
            if (connectivity == G_NETWORK_CONNECTIVITY_LIMITED ||
                connectivity == G_NETWORK_CONNECTIVITY_PORTAL)
                flags |= ReachabilityFlag::ConnectionRequired;
        }
        // Added only to a reachable route. A cellular connection behind a portal gives 0x2 | 0x4 |
        // 0x40000 = 0x40006.
        if (primaryConnectionIsCellular())
            flags |= ReachabilityFlag::IsWWAN;
        return flags;
    }

    std::string radioAccessTechnology() override {
        // The type is checked afresh as well as the modem, because modem_ is only brought up to
        // date by refresh().
        if (!primaryConnectionIsCellular() || !modem_)
            return {};
        const auto mask = modem_->unsignedProperty("AccessTechnologies");
        return mask ? radioAccessTechnologyForModemManagerMask(*mask) : std::string();
    }

private:
    void takeMonitor(GNetworkMonitor* monitor) {
        // GIO lends the default monitor without passing on a reference, so the source takes its
        // own.
        monitor_ = GObjectPtr<GNetworkMonitor>::retain(monitor);
        g_signal_connect(monitor_.get(), "network-changed", G_CALLBACK(onNetworkChanged), this);
        g_signal_connect(monitor_.get(), "notify::connectivity", G_CALLBACK(onNotify), this);
        // Taking the monitor may have been the last step to readiness, so listeners get told to
        // ask again.
        postChange();
    }

    bool primaryConnectionIsCellular() const {
        if (!networkManager_->isRunning())
            return false;
        const std::string type = networkManager_->stringProperty("PrimaryConnectionType");
        return type == "gsm" || type == "cdma";
    }

    // Follows the objects that lead to the modem of a cellular primary connection: the active
    // connection, its devices, the modem of the one that is a modem. Each proxy is made once per
    // object, when the chain comes to name it.
    void refresh() {
        // Left empty when the primary connection is not cellular, which takes down the whole
        // chain: active_ is reset, the device list becomes empty, and modem_ is reset in turn.
        std::string activePath;
        if (primaryConnectionIsCellular())
            activePath = networkManager_->stringProperty("PrimaryConnection");
        follow(active_, activePath, networkManagerName,
               "org.freedesktop.NetworkManager.Connection.Active");

        const auto devicePaths =
            active_ ? active_->objectPathsProperty("Devices") : std::vector<std::string>();
        // Compares paths in order, and lists of different length differ. An unchanged list keeps
        // its proxies; remaking them on every pass would throw away the properties they have
        // already read.
        if (!std::equal(devicePaths.begin(), devicePaths.end(), devices_.begin(), devices_.end(),
                        [](const std::string& path, const std::unique_ptr<SystemBusProxy>& device) {
                            return device->path() == path;
                        })) {
            devices_.clear();
            for (const auto& path : devicePaths)
                if (g_variant_is_object_path(path.c_str()))
                    devices_.push_back(std::make_unique<SystemBusProxy>(
                        networkManagerName, path, "org.freedesktop.NetworkManager.Device",
                        [this] { refresh(); }));
        }

        std::string modemPath;
        for (const auto& device : devices_) {
            // A modem's device identifier is its ModemManager object path.
            const std::string udi = device->stringProperty("Udi");
            // A device without a readable DeviceType compares unequal and is passed over; its own
            // callback runs refresh() again. The first modem that matches wins.
            if (device->unsignedProperty("DeviceType") == networkManagerModemDevice &&
                g_variant_is_object_path(udi.c_str())) {
                modemPath = udi;
                break;
            }
        }
        follow(modem_, modemPath, modemManagerName, "org.freedesktop.ModemManager1.Modem");
        // Announced after every pass, even if nothing differs, so listeners must tolerate repeats.
        postChange();
    }

    // Points one link of the chain at the given object. An empty path, "/" (D-Bus's usual way to
    // say no object) or a malformed path drops the proxy; the same path keeps it, and another path
    // replaces it.
    void follow(std::unique_ptr<SystemBusProxy>& proxy, const std::string& path,
                const char* service, const char* interface) {
        if (path.empty() || path == "/" || !g_variant_is_object_path(path.c_str())) {
            proxy.reset();
            return;
        }
        if (!proxy || proxy->path() != path)
            proxy =
                std::make_unique<SystemBusProxy>(service, path, interface, [this] { refresh(); });
    }

    // Two handlers are needed because the signals pass different arguments: "network-changed" a
    // boolean, "notify" a property description.
    static void onNetworkChanged(GNetworkMonitor*, gboolean, gpointer source) {
        static_cast<SystemNetworkStatusSource*>(source)->postChange();
    }
    static void onNotify(GObject*, GParamSpec*, gpointer source) {
        static_cast<SystemNetworkStatusSource*>(source)->postChange();
    }

    // Null until takeMonitor() runs on the main thread.
    GObjectPtr<GNetworkMonitor> monitor_;
    // Made in start() and kept for the source's life; the methods use it without a null check.
    std::unique_ptr<SystemBusProxy> networkManager_;
    // This link, the devices and the modem exist only while the primary connection is cellular.
    std::unique_ptr<SystemBusProxy> active_;
    std::vector<std::unique_ptr<SystemBusProxy>> devices_;
    std::unique_ptr<SystemBusProxy> modem_;
};

// Guards the pointer below, not calls made on the source itself.
std::mutex currentMutex;
std::shared_ptr<NetworkStatusSource> currentSource;

} // namespace

void NetworkStatusSource::postChange() {
    // The sender serves as an identity and is not dereferenced here: a posted announcement can
    // arrive after the source is gone.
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
    // Held while the source is made, so two first callers share one. The mutex is not recursive,
    // so nothing run by making a source may call current() on the same thread.
    std::lock_guard lock(currentMutex);
    if (!currentSource)
        currentSource = makeSystemNetworkStatusSource();
    return currentSource;
}

void NetworkStatusSource::setCurrent(std::shared_ptr<NetworkStatusSource> source) {
    std::lock_guard lock(currentMutex);
    // Callers still holding the old source keep it alive. No change is announced here, and after
    // nullptr the next current() makes a fresh system source.
    currentSource = std::move(source);
}

std::shared_ptr<NetworkStatusSource> makeSystemNetworkStatusSource() {
    auto source = std::make_shared<SystemNetworkStatusSource>();
    source->start();
    return source;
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
    // The first row sharing any bit with the mask wins, so row order decides. 0xC000 (bits 15 and
    // 14) gives NR, and 0x1C0 (bits 8, 7 and 6) gives HSDPA, because the row for bits 8 and 9
    // stands before HSUPA. A mask of 0, or one with only bits no row lists, such as 0x2, falls
    // through to the empty string.
    for (const auto& [bits, name] : technologies)
        if (mask & bits)
            return name;
    return {};
}

} // namespace Platform
