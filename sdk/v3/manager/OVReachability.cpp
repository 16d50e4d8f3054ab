#include "sdk/v3/manager/OVReachability.h"

#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"

std::shared_ptr<OVReachability> OVReachability::reachabilityForInternetConnection() {
    return std::shared_ptr<OVReachability>(new OVReachability());
}

OVReachability::~OVReachability() {
    stopNotifier();
}

bool OVReachability::startNotifier() {
    if (token_ != 0) return true;
    std::weak_ptr<OVReachability> weak = weak_from_this();
    token_ = platform::Reachability::shared().addObserver([weak](platform::ReachabilityFlags) {
        if (auto self = weak.lock()) {
            platform::NotificationCenter::defaultCenter().post(kOVReachabilityChangedNotification,
                                                               platform::NotificationObject(self));
        }
    });
    platform::Reachability::shared().startNotifier();
    return true;
}

void OVReachability::stopNotifier() {
    if (token_ == 0) return;
    platform::Reachability::shared().removeObserver(token_);
    token_ = 0;
}

int OVReachability::currentReachabilityStatus() const {
    return networkStatusForFlags(platform::Reachability::shared().flags());
}

bool OVReachability::connectionRequired() const {
    return platform::Reachability::shared().flags().connectionRequired;
}

bool OVReachability::isReachable() const {
    return platform::Reachability::shared().flags().reachable;
}

int OVReachability::networkStatusForFlags(const platform::ReachabilityFlags& f) {
    platform::logDebug("OVReachability", "Reachability Flag Status: {}{} {}{}------{} networkStatusForFlags",
                       f.cellular ? 'W' : '-', f.reachable ? 'R' : '-', f.transientConnection ? 't' : '-',
                       f.connectionRequired ? 'c' : '-', f.localAddress ? 'l' : '-');
    if (!f.reachable) return NotReachable;
    if (f.cellular) return ReachableViaWWAN;
    return f.connectionRequired ? NotReachable : ReachableViaWiFi;
}
