// The connection manager's interfaces: the public one for room controllers and screens, the
// secret one whose push handlers only the SDK calls, and the listener protocol.
#pragma once

#include "sdk/Manager.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/Session.h"
#include "sdk/v3/manager/V3_SessionBean.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Listener of the connection manager; every callback is optional. Made with the two callbacks
// `sessionDisconnected` and `sessionOff`, its default onSessionDisconnected and onSessionOff post
// them to the main queue.
class ConnectDelegate : public virtual orvi::ManagerListener {
public:
    ConnectDelegate() = default;
    ConnectDelegate(std::function<void()> disconnected, std::function<void()> off)
        : sessionDisconnected(std::move(disconnected)), sessionOff(std::move(off)) {}

    virtual void onSessionDisconnected();
    virtual void onSessionConnected() {}
    virtual void onSessionOff();
    virtual void onSessionPackageLost() {}
    virtual void onServerArrChanged() {}

    std::function<void()> sessionDisconnected;
    std::function<void()> sessionOff;
};

class ConnectManagerDelegate : public virtual ManagerDelegate {
public:
    virtual void connect(const std::string& userId, const std::string& sessionExtend,
                         std::shared_ptr<Receipt<>> receipt) = 0;
    virtual void disconnect() = 0;
    virtual bool isConnect() const = 0;
    virtual bool isConnecting() const = 0;
    virtual std::shared_ptr<Session> getSession() const = 0;
    virtual std::vector<std::string> getServerArr() const = 0;
    virtual void changeServer(const std::string& ip) = 0;
};

class SecretConnectManagerDelegate {
public:
    virtual ~SecretConnectManagerDelegate() = default;
    virtual void onSecretConnectStatusChanged(int32_t status) = 0;
    virtual void onSecretConnectSuccess(V3_SessionBean bean) = 0;
    virtual void onSecretSessionOff() = 0;
    virtual void onSecretPackageLost() = 0;
    virtual void onServerArrChanged() = 0;
    virtual void onSessionDisconnected() = 0;
};
