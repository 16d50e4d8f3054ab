/*
 * Creates the connection delegate on first attach and keeps it, so the object that detach removes
 * is the same one that was added.
 */
#include "app/common/SessionOffListener.h"

#include "platform/core/NotificationCenter.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"

void SessionOffListener::attach() {
    if (!listener_)
        listener_ = std::make_shared<ConnectDelegate>(std::function<void()>(), [] {
            platform::NotificationCenter::defaultCenter().post("NotificationOnSessionOff");
        });
    if (auto manager = OrviSDKManager::getConnectManager()) manager->addDelegate(listener_);
}

void SessionOffListener::detach() {
    // The destructor comes through here too, even when attach never ran.
    if (!listener_) return;
    if (auto manager = OrviSDKManager::getConnectManager()) manager->removeDelegate(listener_);
}
