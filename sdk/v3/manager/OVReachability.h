// Watcher of the default route over the platform's reachability flags. startNotifier posts
// "OVkNetworkReachabilityChangedNotification" (object: the watcher) on the main thread for every
// change. Statuses: 0 not reachable, 1 reachable without the cellular interface, 2 over cellular.
#pragma once

#include "platform/net/Reachability.h"

#include <cstdint>
#include <memory>

inline constexpr const char* kOVReachabilityChangedNotification = "OVkNetworkReachabilityChangedNotification";

class OVReachability : public std::enable_shared_from_this<OVReachability> {
public:
    enum Status { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

    static std::shared_ptr<OVReachability> reachabilityForInternetConnection();
    ~OVReachability();

    bool startNotifier();
    void stopNotifier();
    int currentReachabilityStatus() const;
    bool connectionRequired() const;
    bool isReachable() const;  // the reachable flag itself
    static int networkStatusForFlags(const platform::ReachabilityFlags& flags);

private:
    OVReachability() = default;
    platform::Reachability::Token token_ = 0;
};
