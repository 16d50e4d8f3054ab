// The connection manager: opens and keeps the client's one signalling session. connect waits for
// the server selection, chooses UDP or TCP, has the link owner make the client, subscribes the
// session (package 81 over UDP; over TCP the POST "session/subscribe.do" once package 82 arrived),
// keeps the session, answers the pending completions and tells its listeners. A lost link is
// retried on the next server and, by the switching rule, on the other protocol; a network change
// restarts the link; package 98 disconnects.
//
// Threads: statuses, packages and reachability on the main thread; the server-ready step on the
// thread the selection calls it on; over TCP the finishing steps (and onSessionConnected) on the
// URL session's queue. State is guarded by the manager's lock (BaseReceiptManager), never held while
// another manager or a listener runs.
//
// Errors: a connect that has no session after SdkTimings::connectBoundSeconds fails its pending
// completions with -40 "连接超时"; a subscribe that fails (refused or unanswered) gives its error to
// the pending completions and, a pause later, ends the attempt as a lost link does (next server);
// the other rules of an attempt are in sdk/README.md (Connection).

#pragma once

#include "platform/core/NotificationCenter.h"
#include "platform/core/OwnedTimer.h"
#include "sdk/v3/manager/BaseConnectManager.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "sdk/v3/manager/OVReachability.h"
#include "sdk/v3/manager/V3_ConnectStatusDelegate.h"
#include "sdk/v3/manager/V3_LoadServerDelegate.h"
#include "sdk/v3/manager/V3_SessionBean.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class V3_ConnectManager : public BaseConnectManager,
                          public ConnectManagerDelegate,
                          public SecretConnectManagerDelegate,
                          public std::enable_shared_from_this<V3_ConnectManager> {
public:
    // Makes the manager and starts its reachability watch (call on the main thread).
    static std::shared_ptr<V3_ConnectManager> create();
    ~V3_ConnectManager() override;

    void connect(const std::string& userId, const std::string& sessionExtend,
                 std::shared_ptr<Receipt<>> receipt) override;
    void disconnect() override;
    bool isConnect() const override;
    bool isConnecting() const override;
    std::shared_ptr<Session> getSession() const override;
    std::vector<std::string> getServerArr() const override;
    void changeServer(const std::string& ip) override;

    void onSecretConnectStatusChanged(int32_t status) override;
    void onSecretConnectSuccess(V3_SessionBean bean) override;
    void onSecretSessionOff() override;
    void onSecretPackageLost() override;
    void onServerArrChanged() override;
    void onSessionDisconnected() override;

    Subscribe getSubscribe() const;
    bool isUDP() const;
    // Under the manager's lock: while a connection is being made, adds the completion to the
    // pending ones (it gets that connection's result) and answers true; otherwise false.
    bool addReceiptIfConnecting(std::shared_ptr<Receipt<>> receipt);

private:
    V3_ConnectManager() = default;
    void setUp();
    void serverReady();
    void connected(const std::string& ip, int32_t port);
    void disconnected(const std::string& ip, int32_t port);
    void finish(V3_SessionBean bean, uint64_t attempt);
    // Main thread, after a pause: ends the attempt whose subscribe failed, as a lost link would.
    void retryAfterFailedSubscribe(uint64_t attempt);
    void checkConnect(const std::string& ip);
    // With the lock held: the state change of checkConnect; true when the caller must then close
    // the link and load the servers again (outside the lock).
    bool checkConnectLocked(const std::string& ip);
    void restartAfterServerChange();
    void reachabilityChanged();
    void armConnectBound();
    void connectBoundExpired(uint64_t bound);
    // Main thread, after the back-off: the next attempt of the outage that ended `attempt`.
    void attemptAgain(const std::string& ip, uint64_t attempt);

    bool wanted_ = false;  // a connect is in force (until disconnect)
    bool isConnectingValue_ = false;
    bool isUDP_ = false;
    bool canSwitchProtocol_ = false;
    bool connectIsUdp_ = false;
    int32_t connectPort_ = 0;
    std::optional<std::string> shouldChangedIp_;
    std::shared_ptr<V3_LoadServerDelegate> loadServerDelegate_;
    std::shared_ptr<V3_ConnectStatusDelegate> currentConnectStatusDelegate_;
    std::shared_ptr<V3_ConnectStatusDelegate> connectStatusDelegate_;
    std::string connectIp_;
    double lastConnectTime_ = 0;
    int disconnectMark_ = -1;
    uint64_t attempt_ = 0;  // changes whenever an attempt begins or ends
    uint64_t bound_ = 0;    // the connect bound in force (0: none)
    platform::OwnedTimer boundTimer_;
    platform::OwnedTimer retryTimer_;    // the pause after a failed subscribe
    platform::OwnedTimer backoffTimer_;  // the pause after a lost or failed link
    int failures_ = 0;                   // attempts in a row that brought no session
    platform::NotificationCenter::Token reachabilityToken_ = 0;
};
