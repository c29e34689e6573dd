#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Platform {

// The flag word of a network route, with the bit values reachability code has always used.
using ReachabilityFlags = std::uint32_t;
namespace ReachabilityFlag {
inline constexpr ReachabilityFlags Reachable = 0x2;
inline constexpr ReachabilityFlags ConnectionRequired = 0x4;
inline constexpr ReachabilityFlags ConnectionOnTraffic = 0x8;
inline constexpr ReachabilityFlags InterventionRequired = 0x10;
inline constexpr ReachabilityFlags ConnectionOnDemand = 0x20;
inline constexpr ReachabilityFlags IsWWAN = 0x40000;
} // namespace ReachabilityFlag

// The radio access technologies a cellular route can report.
namespace RadioAccessTechnology {
inline constexpr char GPRS[] = "GPRS";
inline constexpr char Edge[] = "Edge";
inline constexpr char WCDMA[] = "WCDMA";
inline constexpr char HSDPA[] = "HSDPA";
inline constexpr char HSUPA[] = "HSUPA";
inline constexpr char CDMA1x[] = "CDMA1x";
inline constexpr char CDMAEVDORev0[] = "CDMAEVDORev0";
inline constexpr char CDMAEVDORevA[] = "CDMAEVDORevA";
inline constexpr char CDMAEVDORevB[] = "CDMAEVDORevB";
inline constexpr char eHRPD[] = "eHRPD";
inline constexpr char LTE[] = "LTE";
inline constexpr char NR[] = "NR";
} // namespace RadioAccessTechnology

// Posted on the main thread, with the source as sender, whenever the source's state may have
// changed.
inline constexpr char NetworkStatusDidChangeNotification[] = "NetworkStatusDidChangeNotification";

// Where the network state comes from. The process has one current source; tests replace it.
class NetworkStatusSource {
public:
    virtual ~NetworkStatusSource() = default;

    // The flag word of the generic internet route; nullopt when it cannot be read.
    virtual std::optional<ReachabilityFlags> flags() = 0;
    // The radio technology of a cellular route (a RadioAccessTechnology name); empty when
    // there is none or it is unknown.
    virtual std::string radioAccessTechnology() = 0;
    // False until the source has read the system's state once: until then flags() answers
    // nullopt. A change is announced when it becomes ready.
    virtual bool isReady() { return true; }

    // Announces a change: at once on the main thread, else posted to it.
    void postChange();

    // The current source; the system's own one (GNetworkMonitor, NetworkManager) unless replaced.
    static std::shared_ptr<NetworkStatusSource> current();
    // nullptr restores the system's source. Main thread only.
    static void setCurrent(std::shared_ptr<NetworkStatusSource> source);
};

// The system's source: reachable, connection-required and cellular from NetworkManager, the radio
// technology from ModemManager, both over the system bus when they run; without NetworkManager,
// reachable and connection-required from GNetworkMonitor, and any network is a non-cellular
// one. Made on the main thread, it waits for nothing: it is ready once the bus and the monitor
// have answered, and follows their changes from then on.
std::shared_ptr<NetworkStatusSource> makeSystemNetworkStatusSource();

// ModemManager's access-technology bit mask as a RadioAccessTechnology name (the newest
// technology in the mask wins); empty for none or unknown.
std::string radioAccessTechnologyForModemManagerMask(std::uint32_t mask);

} // namespace Platform
