/*
 * Runs a connection as a chain of callbacks: connect loads the servers, serverReady opens the
 * link, connected or onSecretConnectSuccess subscribes, and finish stores the session;
 * disconnected closes the link and starts the chain again after a pause. Steps that wait for a
 * reply or a timer carry a copy of attempt_ and go on only if it is unchanged, so those of an
 * ended attempt drop out. disconnect and a server change also clear currentConnectStatusDelegate_,
 * so late statuses and session packages find nothing to act on until serverReady sets it again.
 */
#include "sdk/v3/manager/V3_ConnectManager.h"

#include "media/MediaManagerDelegate.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/SequenceChecker.h"
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/SdkTimings.h"
#include "sdk/mm/signal/OrviSDkPluginSignal.h"
#include "sdk/mm/signal/PackageManager.h"
#include "sdk/mm/signal/PackageType.h"
#include "sdk/v3/manager/SignalHttp.h"
#include "sdk/v3/manager/UserManagerDelegate.h"
#include "sdk/v3/manager/V3_NetManager.h"
#include "sdk/v3/manager/V3_Url.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <random>

namespace {
constexpr const char* kV3ConnectManagerTag = "V3_ConnectManager";

double nowSeconds() {
    return static_cast<double>(platform::Clock::shared().wallMs()) / 1000.0;
}

// Nanoseconds since 1970 as a decimal text without fraction.
std::string clientIdNow() {
    // The wall clock moves in milliseconds; the steady clock's remainder fills the digits below,
    // so two ids made within one millisecond will usually differ.
    const auto subMs = std::chrono::steady_clock::now().time_since_epoch().count() % 1000000;
    return fmt::format(
        "{:.0f}", static_cast<double>(platform::Clock::shared().wallMs()) * 1e6 + static_cast<double>(subMs));
}
// The pause before the next attempt after `failures` attempts in a row brought no session: the
// floor doubled per failure up to the ceiling, then jittered into its upper half (never below the
// floor), so clients that lost one server together do not come back in step.
double backoffSeconds(int failures, const orvi::SdkTimings& timings) {
    const double floor = timings.reconnectPauseSeconds;
    const double ceiling = std::max(floor, timings.reconnectCeilingSeconds);
    // With a floor of 2 s and a ceiling of 30 s, 3 failures give 2 * 8 = 16 s, jittered to between
    // 8 and 16 s; 5 failures give 64 s, cut to 30 s. The exponent stops at 30 so that a long
    // outage cannot grow the factor without limit.
    const double grown = std::min(ceiling, floor * std::ldexp(1.0, std::min(failures, 30)));
    thread_local std::minstd_rand random{std::random_device{}()};
    const double jitter = std::uniform_real_distribution<double>(0.5, 1.0)(random);
    // With 0 failures the jittered value lies at or below the floor, so the first pause is the
    // floor itself.
    return std::max(floor, grown * jitter);
}
}  // namespace

void ConnectDelegate::onSessionDisconnected() {
    if (sessionDisconnected) platform::dispatchMain(sessionDisconnected);
}

void ConnectDelegate::onSessionOff() {
    if (sessionOff) platform::dispatchMain(sessionOff);
}

std::shared_ptr<V3_ConnectManager> V3_ConnectManager::create() {
    std::shared_ptr<V3_ConnectManager> manager(new V3_ConnectManager());
    // setUp is a separate step because weak_from_this gives an empty pointer until a shared_ptr
    // owns the object; called from the constructor, it would leave callbacks that never reach the
    // manager.
    manager->setUp();
    return manager;
}

void V3_ConnectManager::setUp() {
    subscribe_.device = "ios";
    subscribe_.os = "ios";
    subscribe_.sdk = OrviSDKManager::getSdk();
    subscribe_.version_code = 3;  // the manager of protocol version 3

    // The manager owns the two delegates made below, and their callbacks point back to it. Holding
    // it weakly avoids a cycle that would keep it alive for ever, and a callback that comes after
    // its end does nothing.
    std::weak_ptr<V3_ConnectManager> weak = weak_from_this();
    reachabilityToken_ = platform::NotificationCenter::defaultCenter().addObserverForName(
        kOVReachabilityChangedNotification, {}, platform::DispatchQueue::main(),
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->reachabilityChanged();
        });
    internetReachability_ = OVReachability::reachabilityForInternetConnection();
    internetReachability_->startNotifier();

    loadServerDelegate_ = V3_LoadServerDelegate::init([weak] {
        if (auto self = weak.lock()) self->serverReady();
    });
    connectStatusDelegate_ = std::make_shared<V3_ConnectStatusDelegate>(
        [weak](const std::string& ip, int32_t port) {
            if (auto self = weak.lock()) self->connected(ip, port);
        },
        [weak](const std::string& ip, int32_t port) {
            if (auto self = weak.lock()) self->disconnected(ip, port);
        });
}

V3_ConnectManager::~V3_ConnectManager() {
    platform::NotificationCenter::defaultCenter().removeObserver(reachabilityToken_);
}

void V3_ConnectManager::connect(const std::string& userId, const std::string& sessionExtend,
                                std::shared_ptr<Receipt<>> receipt) {
    const bool udp = OrviSDK::canUdp();
    // The engine's user id: application key, user id and the SDK code, set also when the connect is
    // refused below.
    if (auto media = OrviSDKManager::getMediaManager()) {
        media->setUserId(fmt::format("{} {} {}", OrviSDKManager::getOrganizationCipher(), userId,
                                     OrviSDKManager::getSdk()));
    }
    {
        std::lock_guard lock(receiptLock());
        if (isConnectingValue_ || session_) {
            if (receipt)
                receipt->onError(OrviSDK::formatOperationError(OrviSDK::errorMessage("不能重复连接")));
            return;
        }
        // Where UDP is possible the connect starts on it and may change protocol later; otherwise
        // it starts on TCP and stays there, since no later step sets canSwitchProtocol_ to true.
        canSwitchProtocol_ = isUDP_ = udp;
        wanted_ = true;
        failures_ = 0;
        subscribe_.session_extend = sessionExtend;
        subscribe_.use_id = userId;
        subscribe_.organization_cipher = OrviSDKManager::getOrganizationCipher();
        // Armed under the same lock that sets wanted_, so the time spent on selecting a server
        // counts towards the bound too.
        armConnectBound();
    }
    secretAddReceiptDelegate(std::move(receipt));
    OrviSDkPluginSignal::sharedInstance().startService();
    V3_NetManager::sharedInstance().loadServer(loadServerDelegate_);
}

// Call with the lock held. The new attempt number doubles as the bound's id, but bound_ then stays
// put while attempt_ moves on: if the bound takes 5, serverReady raises attempt_ to 6 and a lost
// link to 7, yet the timer still matches 5. The time limit thus covers the whole connect with its
// retries, not one attempt.
void V3_ConnectManager::armConnectBound() {
    const uint64_t bound = ++attempt_;
    bound_ = bound;
    std::weak_ptr<V3_ConnectManager> weak = weak_from_this();
    boundTimer_.startOneShot(orvi::SdkTimings::current().connectBoundSeconds, [weak, bound] {
        if (auto self = weak.lock()) self->connectBoundExpired(bound);
    });
}

void V3_ConnectManager::connectBoundExpired(uint64_t bound) {
    {
        std::lock_guard lock(receiptLock());
        // A later connect has put its own id in bound_, and a session or a disconnect has set it
        // to 0; in these cases the expiry is stale.
        if (bound != bound_ || session_ || !wanted_) return;
    }
    // Names where it tried and why that failed: the server group, or the socket it last tried.
    std::string where;
    if (const auto failure = V3_NetManager::sharedInstance().lastFetchFailure(); !failure.empty()) {
        where = "the server group " + V3_Url::sharedInstance().serverSelect() + ": " + failure;
    } else {
        std::lock_guard lock(receiptLock());
        where = connectIp_.empty() ? "the server group " + V3_Url::sharedInstance().serverSelect() +
                                         " gave no server that answered"
                                   : fmt::format("the signalling server {}:{} over {} gave no session",
                                                 connectIp_, connectPort_, connectIsUdp_ ? "KCP" : "TCP");
    }
    platform::logWarn(kV3ConnectManagerTag, "no session within {} s: connect fails; {}",
                      orvi::SdkTimings::current().connectBoundSeconds, where);
    // Disconnects before the completions fail: the other way round, a connect begun from a
    // completion could be torn down by this call.
    disconnect();
    onSecretExecuteReceiptDelegateOnError(OrviSDK::formatUnknownError(OrviSDK::errorMessage("连接超时")));
}

void V3_ConnectManager::serverReady() {
    auto& net = V3_NetManager::sharedInstance();
    auto ip = net.socketIp();
    if (!ip) {
        OrviSDK::errorLog("socket ip 为空");
        return;
    }
    bool udp = false;
    int32_t port = 0;
    {
        std::lock_guard lock(receiptLock());
        if (!wanted_) return;  // disconnected while the selection was answering
        isConnectingValue_ = true;
        // From here on statuses and session packages are accepted for this attempt.
        currentConnectStatusDelegate_ = connectStatusDelegate_;
        connectIp_ = *ip;
        // A server without a UDP port forces TCP and also ends the protocol switching, until the
        // next connect sets both flags anew.
        if (net.udpSocketPort() == 0) isUDP_ = canSwitchProtocol_ = false;
        // connectIsUdp_ keeps the protocol this attempt really uses, because isUDP_ may be flipped
        // for the next attempt while callbacks of this one still need the answer.
        udp = connectIsUdp_ = isUDP_;
        connectPort_ = port = udp ? net.udpSocketPort() : net.tcpSocketPort();
        ++attempt_;
    }
    auto& link = OrviSDkPluginSignal::sharedInstance();
    if (udp) {
        link.createUdpService(*ip, port);
    } else {
        link.createService(*ip, port);
    }
}

// Takes 0 as link up and -1 as link lost or failed; other values are ignored, as is any status
// while no attempt has set the delegate. The protocol for the next attempt is chosen here, before
// the callback that leads to it.
void V3_ConnectManager::onSecretConnectStatusChanged(int32_t status) {
    platform::checkMainThread();
    std::shared_ptr<V3_ConnectStatusDelegate> callbacks;
    std::string ip;
    int32_t port = 0;
    {
        std::lock_guard lock(receiptLock());
        if (!currentConnectStatusDelegate_ || (status != 0 && status != -1)) return;
        if (status == -1 && canSwitchProtocol_) {
            // If no link has come up yet while switching was allowed, the next attempt uses TCP.
            // Otherwise the protocol flips only when the last link-up is longer ago than the
            // limit: with a limit of 10 s and a link-up at 100 s, a loss at 105 s keeps the
            // protocol and one at 115 s changes it.
            if (lastConnectTime_ == 0) {
                isUDP_ = false;
            } else if (nowSeconds() - lastConnectTime_ > orvi::SdkTimings::current().switchProtocolSeconds) {
                isUDP_ = !isUDP_;
            }
        }
        if (status == 0 && canSwitchProtocol_) lastConnectTime_ = nowSeconds();
        // The copy keeps the delegate alive once the lock is released, even if disconnect clears
        // the member meanwhile. The callbacks take the same lock, so they must run outside it.
        callbacks = currentConnectStatusDelegate_;
        ip = connectIp_;
        port = connectPort_;
    }
    if (status == 0) {
        callbacks->onConnected(ip, port);
    } else {
        callbacks->onDisConnected(ip, port);
    }
}

void V3_ConnectManager::connected(const std::string&, int32_t) {
    std::string json;
    {
        std::lock_guard lock(receiptLock());
        if (!connectIsUdp_) return;  // over TCP the server sends package 82 by itself
        // A fresh id per UDP subscribe; onSecretConnectSuccess compares it with the id in the
        // session package to tell this client's answer from another's.
        subscribe_.client_id = clientIdNow();
        json = JsonUtils::toJson(subscribe_);
    }
    std::vector<uint8_t> buf(PackageManager::kSendBufferLength);
    const int32_t length = PackageManager::sharedInstance().writeTlv(
        orvi::packageTypeValue(orvi::PackageType::Subscribe), json, buf);
    if (length > 0)
        OrviSDkPluginSignal::sharedInstance().sendMsg(reinterpret_cast<const char*>(buf.data()), length);
}

void V3_ConnectManager::disconnected(const std::string& ip, int32_t) {
    bool report = false;
    uint64_t attempt = 0;
    int failures = 0;
    {
        std::lock_guard lock(receiptLock());
        // finish sets the mark to 0 and the first loss after it sets -1, so the listeners and the
        // user manager hear of an outage once, however many attempts then fail inside it.
        report = disconnectMark_ != -1;
        disconnectMark_ = -1;
        session_.reset();
        attempt = ++attempt_;
        // Takes the count before this failure: the first loss reads 0, which gives the shortest
        // pause and the log line below, the next one reads 1, and so on until finish or a new
        // connect resets it.
        failures = failures_++;
    }
    if (report) {
        onSessionDisconnected();
        if (auto users = OrviSDKManager::getSecretUserManager()) users->onSecretSelfDisconnect();
    }
    OrviSDkPluginSignal::sharedInstance().closeService();
    const auto timings = orvi::SdkTimings::current();
    // One line when an outage begins; the attempts inside it are counted at its end.
    if (failures == 0) {
        platform::logWarn(kV3ConnectManagerTag, "link to {} lost: reconnecting every {}–{} s", ip,
                          timings.reconnectPauseSeconds,
                          std::max(timings.reconnectPauseSeconds, timings.reconnectCeilingSeconds));
    }
    // A server that refuses at once (its socket side down, its group look-up still answering)
    // would otherwise be dialled again as fast as the look-up answers.
    std::weak_ptr<V3_ConnectManager> weak = weak_from_this();
    // Carries the number set above, so a disconnect, a new connect or a server change during the
    // pause makes the timer's call do nothing.
    backoffTimer_.startOneShot(backoffSeconds(failures, timings), [weak, ip, attempt] {
        if (auto self = weak.lock()) self->attemptAgain(ip, attempt);
    });
}

void V3_ConnectManager::attemptAgain(const std::string& ip, uint64_t attempt) {
    {
        std::lock_guard lock(receiptLock());
        // Disconnected, or another attempt began (a new connect, a server change) meanwhile.
        if (attempt != attempt_ || !wanted_) return;
    }
    // The selection is given the server that failed together with the delegate whose callback is
    // serverReady, where the next attempt begins.
    V3_NetManager::sharedInstance().removeIp(ip, loadServerDelegate_);
}

// Over UDP the package already answers the subscribe, so the session is finished at once; over TCP
// the session id must first be posted back, and the reply decides. An empty url marks the UDP
// case.
void V3_ConnectManager::onSecretConnectSuccess(V3_SessionBean bean) {
    uint64_t attempt = 0;
    std::string url;
    platform::Json body;
    {
        std::lock_guard lock(receiptLock());
        // Compared only when both sides carry an id; a package without one is accepted.
        if (bean.client_id && subscribe_.client_id && *bean.client_id != *subscribe_.client_id) {
            platform::logInfo(kV3ConnectManagerTag, "session package of another client ignored");
            return;
        }
        if (!currentConnectStatusDelegate_) return;  // no attempt in force
        attempt = attempt_;
        if (!connectIsUdp_) {
            subscribe_.session_id = bean.session_id;
            url = V3_Url::sharedInstance().sessionSubscribe(connectIp_, bean.server_port);
            body = platform::writeRecord(subscribe_, JsonUtils::kReadPolicy);
        }
    }
    if (url.empty()) return finish(std::move(bean), attempt);

    std::weak_ptr<V3_ConnectManager> weak = weak_from_this();
    orvi::postSignal(
        url, body, orvi::SdkTimings::current().subscribeTimeoutSeconds,
        [weak, bean = std::move(bean), attempt](orvi::SignalReply reply) mutable {
            auto self = weak.lock();
            if (!self) return;
            {
                std::lock_guard lock(self->receiptLock());
                // The link may have been lost, closed or moved to another server while the request
                // ran; its reply must then neither open a session nor fail completions that belong
                // to a newer attempt.
                if (attempt != self->attempt_ || !self->currentConnectStatusDelegate_) {
                    platform::logInfo(kV3ConnectManagerTag, "subscribe reply of an ended attempt dropped");
                    return;
                }
            }
            if (reply.success) return self->finish(std::move(bean), attempt);
            const std::string error = reply.transportFailed ? reply.httpError : reply.text.value_or("");
            platform::logWarn(kV3ConnectManagerTag, "subscribe of {} on {} failed: {}",
                              bean.session_id.value_or(""), bean.server_ip.value_or(""), error);
            // The pending completions get the error now, but wanted_ stays true, so the client
            // goes on trying without them.
            self->onSecretExecuteReceiptDelegateOnError(error);
            self->retryAfterFailedSubscribe(attempt);
        });
}

void V3_ConnectManager::retryAfterFailedSubscribe(uint64_t attempt) {
    // The server did not take the session it handed out (it restarted between the session
    // package and the subscribe, or its HTTP side is down): the link stays up and no further
    // session package comes, so waiting would keep the member out for good. The attempt ends like
    // a lost link, after a pause so that a server that keeps refusing is not hammered.
    std::weak_ptr<V3_ConnectManager> weak = weak_from_this();
    retryTimer_.startOneShot(orvi::SdkTimings::current().serverRefetchSeconds, [weak, attempt] {
        auto self = weak.lock();
        if (!self) return;
        std::shared_ptr<V3_ConnectStatusDelegate> callbacks;
        std::string ip;
        int32_t port = 0;
        {
            std::lock_guard lock(self->receiptLock());
            // If the link was itself lost during the pause, disconnected has already raised
            // attempt_ and planned the next try; without this check the same failure would be
            // counted twice.
            if (attempt != self->attempt_ || !self->currentConnectStatusDelegate_) return;
            callbacks = self->currentConnectStatusDelegate_;
            ip = self->connectIp_;
            port = self->connectPort_;
        }
        platform::logInfo(kV3ConnectManagerTag, "attempt on {} ended after its failed subscribe", ip);
        // Calls the delegate directly and not through onSecretConnectStatusChanged, so the
        // switching rule is skipped and the next attempt keeps the protocol.
        callbacks->onDisConnected(ip, port);
    });
}

void V3_ConnectManager::finish(V3_SessionBean bean, uint64_t attempt) {
    bool restart = false;
    {
        std::lock_guard lock(receiptLock());
        // Checked again although the callers have just looked, because they released the lock in
        // between and a disconnect may have slipped in.
        if (attempt != attempt_ || !currentConnectStatusDelegate_) return;
        session_ = bean.toSession();
        isConnectingValue_ = false;
        // One failure is the loss itself, mended at the first try, and is not logged; a loss
        // followed by one failed try makes 2 and is.
        if (failures_ > 1) {
            platform::logInfo(kV3ConnectManagerTag, "link back on {} after {} attempts", connectIp_,
                              failures_);
        }
        failures_ = 0;
        disconnectMark_ = 0;  // an outage ends when a session is back, not at a status 0
        // The bound limits only the wait for the first session of a connect; a later outage is
        // retried until disconnect, without a time limit.
        boundTimer_.stop();
        bound_ = 0;
        if (shouldChangedIp_ && session_->server_ip != *shouldChangedIp_) {
            // The named server is taken once the selection holds it (it may have answered its probe
            // since it was named). Until then the session stays: a restart would land on the same
            // server again and, the name being kept, restart for ever.
            auto& net = V3_NetManager::sharedInstance();
            net.setIp(*shouldChangedIp_);
            if (net.socketIp() == shouldChangedIp_) restart = checkConnectLocked(*shouldChangedIp_);
        }
    }
    if (restart) restartAfterServerChange();
    onSecretExecuteReceiptDelegateOnSuccess();
    fanOut<ConnectDelegate>([](ConnectDelegate& d) { d.onSessionConnected(); });
    if (auto users = OrviSDKManager::getSecretUserManager()) users->onSecretSelfConnect();
}

void V3_ConnectManager::checkConnect(const std::string& ip) {
    bool restart = false;
    {
        std::lock_guard lock(receiptLock());
        restart = checkConnectLocked(ip);
    }
    if (restart) restartAfterServerChange();
}

// Has three outcomes. A session on another server is dropped and true is returned; while
// connecting, the name is kept for finish to apply; with a session already on that server, or with
// no connection at all, nothing changes here.
bool V3_ConnectManager::checkConnectLocked(const std::string& ip) {
    if (session_ && session_->server_ip != ip) {
        // Without this, the closing of the old link could be taken for a loss and start a
        // reconnection beside the restart.
        currentConnectStatusDelegate_.reset();
        session_.reset();
        isConnectingValue_ = true;
        ++attempt_;
        return true;
    }
    if (isConnectingValue_) shouldChangedIp_ = ip;
    return false;
}

void V3_ConnectManager::restartAfterServerChange() {
    OrviSDkPluginSignal::sharedInstance().closeService();
    V3_NetManager::sharedInstance().loadServer(loadServerDelegate_);
}

void V3_ConnectManager::changeServer(const std::string& ip) {
    if (ip.empty()) return;
    // The selection learns the name first, because a restart set off by checkConnect loads the
    // servers from it.
    V3_NetManager::sharedInstance().setIp(ip);
    checkConnect(ip);
}

void V3_ConnectManager::disconnect() {
    {
        std::lock_guard lock(receiptLock());
        // Stops what may still be under way: serverReady and attemptAgain look at wanted_, and
        // subscribe replies compare attempt_. retryTimer_ is not stopped here, but its callback
        // finds a changed attempt_ and returns.
        wanted_ = false;
        isConnectingValue_ = false;
        currentConnectStatusDelegate_.reset();
        session_.reset();
        ++attempt_;
        boundTimer_.stop();
        backoffTimer_.stop();
        bound_ = 0;
    }
    // Runs after the lock is released and the session cleared, so a call back into isConnect
    // neither blocks nor still sees a connection.
    if (auto users = OrviSDKManager::getSecretUserManager()) users->cancelLoginStatus();
    V3_NetManager::sharedInstance().cancelLoadServer(loadServerDelegate_);
    auto& link = OrviSDkPluginSignal::sharedInstance();
    link.closeService();
    link.stopService();
}

void V3_ConnectManager::onSecretSessionOff() {
    // Listeners are notified before the session is torn down.
    fanOut<ConnectDelegate>([](ConnectDelegate& d) { d.onSessionOff(); });
    disconnect();
}

void V3_ConnectManager::onSecretPackageLost() {
    fanOut<ConnectDelegate>([](ConnectDelegate& d) { d.onSessionPackageLost(); });
}

void V3_ConnectManager::onServerArrChanged() {
    fanOut<ConnectDelegate>([](ConnectDelegate& d) { d.onServerArrChanged(); });
}

void V3_ConnectManager::onSessionDisconnected() {
    fanOut<ConnectDelegate>([](ConnectDelegate& d) { d.onSessionDisconnected(); });
}

void V3_ConnectManager::reachabilityChanged() {
    platform::checkMainThread();
    if (!internetReachability_) return;
    const int status = internetReachability_->currentReachabilityStatus();
    const bool required = internetReachability_->connectionRequired();
    // The flags' reachable bit: the status of a reachable network that needs a connection is 0.
    if (internetReachability_->isReachable() && required) return;
    platform::logInfo(kV3ConnectManagerTag, "network changed (status {}): link restarted", status);
    OrviSDkPluginSignal::sharedInstance().reconnectService();
}

bool V3_ConnectManager::isConnect() const {
    std::lock_guard lock(receiptLock());
    return session_ != nullptr;
}

bool V3_ConnectManager::isConnecting() const {
    std::lock_guard lock(receiptLock());
    return isConnectingValue_;
}

// Gives null, with a log line, when there is no session, so callers must check. The returned
// pointer stays valid after the manager drops its own, but may then describe an ended session.
std::shared_ptr<Session> V3_ConnectManager::getSession() const {
    std::lock_guard lock(receiptLock());
    if (!session_) OrviSDK::errorLog("BaseConnectManager:请先建立连接");
    return session_;
}

std::vector<std::string> V3_ConnectManager::getServerArr() const {
    return V3_NetManager::sharedInstance().getIpArr();
}

Subscribe V3_ConnectManager::getSubscribe() const {
    std::lock_guard lock(receiptLock());
    return subscribe_;
}

// Check and addition share one lock, so the connection cannot finish between them and leave the
// completion waiting. On false it was not kept, and the caller must still answer it.
bool V3_ConnectManager::addReceiptIfConnecting(std::shared_ptr<Receipt<>> receipt) {
    std::lock_guard lock(receiptLock());
    if (!isConnectingValue_) return false;
    secretAddReceiptDelegateLocked(std::move(receipt));
    return true;
}

// After a loss this may already be the protocol of the next attempt, not that of the link just
// lost.
bool V3_ConnectManager::isUDP() const {
    std::lock_guard lock(receiptLock());
    return isUDP_;
}
