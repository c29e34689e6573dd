#pragma once

#include "Platform/NetworkStatus.hpp"
#include "Platform/NotificationCenter.hpp"

#include <memory>
#include <string>

// Posted on the main thread, with the monitor (a TEVReachability*) as its object, whenever the
// monitor's route may have changed.
inline constexpr char kReachabilityChangedNotification[] =
    "kNetworkReachabilityChangedNotification";

// The three-valued answer of a monitor; the numbers matter to callers.
enum TEVNetworkStatus { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

// Watches the generic internet route of one network status source. Main thread only.
class TEVReachability {
public:
    // A monitor of the current source's internet route.
    static std::shared_ptr<TEVReachability> reachabilityForInternetConnection();

    explicit TEVReachability(std::shared_ptr<Platform::NetworkStatusSource> reachabilityRef);
    ~TEVReachability();
    TEVReachability(const TEVReachability&) = delete;
    TEVReachability& operator=(const TEVReachability&) = delete;

    // From now on every change of the source is posted as kReachabilityChangedNotification.
    bool startNotifier();
    void stopNotifier();

    // False until the source has read the system's state once.
    bool isReady() const;
    TEVNetworkStatus currentReachabilityStatus() const;
    bool connectionRequired() const;
    // The radio technology of a cellular route; empty when unknown.
    std::string currentRadioAccessTechnology() const;

    static TEVNetworkStatus networkStatusForFlags(Platform::ReachabilityFlags flags);

private:
    std::shared_ptr<Platform::NetworkStatusSource> reachabilityRef_;
    Platform::NotificationCenter::Observation notifier_;
};
