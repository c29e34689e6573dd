/*
 * Wraps a network status source as a monitor: it reduces the source's flags to three states and
 * reposts the source's changes as its own notification. Status queries read the source afresh and
 * cache nothing, so two successive calls may see different flags. A null source is tolerated
 * throughout and reads as not ready and not reachable.
 */
#include "TEVReachability.hpp"

using namespace Platform::ReachabilityFlag;

std::shared_ptr<TEVReachability> TEVReachability::reachabilityForInternetConnection() {
    return std::make_shared<TEVReachability>(Platform::NetworkStatusSource::current());
}

TEVReachability::TEVReachability(std::shared_ptr<Platform::NetworkStatusSource> reachabilityRef)
    : reachabilityRef_(std::move(reachabilityRef)) {}

TEVReachability::~TEVReachability() {
    // The observer captures this, so it must be cancelled before the object goes away.
    stopNotifier();
}

bool TEVReachability::startNotifier() {
    if (!reachabilityRef_)
        return false;
    notifier_ = Platform::NotificationCenter::defaultCenter().addObserver(
        Platform::NetworkStatusDidChangeNotification,
        [this](const Platform::Notification&) {
            // The source's notification is replaced by one that carries this monitor, which lets a
            // listener query the monitor directly.
            Platform::NotificationCenter::defaultCenter().post(kReachabilityChangedNotification,
                                                               this, this);
        },
        reachabilityRef_.get());
    return true;
}

void TEVReachability::stopNotifier() {
    notifier_.cancel();
}

bool TEVReachability::isReady() const {
    return reachabilityRef_ && reachabilityRef_->isReady();
}

TEVNetworkStatus TEVReachability::currentReachabilityStatus() const {
    const auto flags = reachabilityRef_ ? reachabilityRef_->flags() : std::nullopt;
    return flags ? networkStatusForFlags(*flags) : NotReachable;
}

bool TEVReachability::connectionRequired() const {
    const auto flags = reachabilityRef_ ? reachabilityRef_->flags() : std::nullopt;
    // Unknown flags also give false, so false alone does not mean that a connection exists; the
    // reachability status must be read too.
    return flags && (*flags & ConnectionRequired);
}

std::string TEVReachability::currentRadioAccessTechnology() const {
    return reachabilityRef_ ? reachabilityRef_->radioAccessTechnology() : std::string();
}

// Later tests override earlier ones. Reachable with ConnectionRequired and ConnectionOnDemand
// gives WiFi; adding InterventionRequired turns that into NotReachable.
TEVNetworkStatus TEVReachability::networkStatusForFlags(Platform::ReachabilityFlags flags) {
    if (!(flags & Reachable))
        return NotReachable;
    TEVNetworkStatus status = NotReachable;
    if (!(flags & ConnectionRequired))
        status = ReachableViaWiFi;
    // A route that comes up by itself, without asking the user, counts as there.
    if ((flags & (ConnectionOnDemand | ConnectionOnTraffic)) && !(flags & InterventionRequired))
        status = ReachableViaWiFi;
    // Cellular wins over both results above, even when a connection is still required, so callers
    // have to ask connectionRequired() separately.
    if (flags & IsWWAN)
        status = ReachableViaWWAN;
    return status;
}
