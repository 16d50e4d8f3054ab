/*
 * Keeps up to one TCP and one UDP client and turns what they report into calls on the managers
 * that OrviSDKManager holds. Each new client gets a generation number, and dispatch and
 * statusChanged drop events whose number belongs to no live slot. A package passes from dispatch
 * through PackageManager::readBody and route to a manager's handler; status 0 starts the watchdog,
 * another status stops it, and then the manager is told. mu_ guards the slots and watchdogMu_ the
 * timer; managers are called with neither held.
 */
#include "sdk/mm/signal/OrviSDkPluginSignal.h"

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/SequenceChecker.h"
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/SdkTimings.h"
#include "sdk/mm/signal/PackageManager.h"
#include "sdk/mm/signal/PackageType.h"
#include "sdk/v3/manager/ChatManagerDelegate.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "sdk/v3/manager/PkgManagerDelegate.h"
#include "sdk/v3/manager/RpcManagerDelegate.h"
#include "sdk/v3/manager/StatusManagerDelegate.h"
#include "sdk/v3/manager/UserManagerDelegate.h"

#include <fmt/format.h>

namespace {
constexpr const char* kOrviSDkPluginSignalTag = "OrviSDkPluginSignal";

void reportStatus(int32_t status) {
    if (auto manager = OrviSDKManager::getSecretConnectManager())
        manager->onSecretConnectStatusChanged(status);
}

// Reads the body as the handler's record and hands it to the manager the registry holds, if any.
template <class Bean, class Secret>
void handTo(std::shared_ptr<Secret> manager, void (Secret::*handler)(Bean), const platform::Json& body) {
    if (manager) ((*manager).*handler)(JsonUtils::parser<Bean>(body));
}

// Expects a type that dispatch has let through. Bean is deduced from the handler's parameter, so a
// handler's signature decides which record the body is read as.
void route(orvi::PackageType type, const platform::Json& body) {
    using T = orvi::PackageType;
    switch (type) {
        case T::UserIn:
            return handTo(OrviSDKManager::getSecretUserManager(), &SecretUserManagerDelegate::onSecretUserIn,
                          body);
        case T::UserNum:
            return handTo(OrviSDKManager::getSecretUserManager(),
                          &SecretUserManagerDelegate::onSecretUserNumChanged, body);
        case T::UserChanged:
            return handTo(OrviSDKManager::getSecretUserManager(),
                          &SecretUserManagerDelegate::onSecretUserChanged, body);
        case T::UserOut:
            return handTo(OrviSDKManager::getSecretUserManager(), &SecretUserManagerDelegate::onSecretUserOut,
                          body);
        case T::UserDisconnect:
            return handTo(OrviSDKManager::getSecretUserManager(),
                          &SecretUserManagerDelegate::onSecretUserDisconnect, body);
        case T::Chat:
            return handTo(OrviSDKManager::getSecretChatManager(),
                          &SecretChatManagerDelegate::onSecretChatReceive, body);
        case T::Rpc:
            return handTo(OrviSDKManager::getSecretRpcManager(),
                          &SecretRpcManagerDelegate::onSecretRpcReceive, body);
        case T::StatusAdd:
            return handTo(OrviSDKManager::getSecretStatusManager(),
                          &SecretStatusManagerDelegate::onSecretStatusAdd, body);
        case T::StatusDelete:
            return handTo(OrviSDKManager::getSecretStatusManager(),
                          &SecretStatusManagerDelegate::onSecretStatusDelete, body);
        case T::StatusChanged:
            return handTo(OrviSDKManager::getSecretStatusManager(),
                          &SecretStatusManagerDelegate::onSecretStatusChanged, body);
        case T::Pkg:
            return handTo(OrviSDKManager::getSecretPkgManager(),
                          &SecretPkgManagerDelegate::onSecretPkgReceive, body);
        // Every type that isHandledPackageType accepts has a case above or is taken earlier by
        // dispatch, so this catches a type added there without a case here.
        default:
            platform::logInfo(kOrviSDkPluginSignalTag, "package {} has no handler",
                              orvi::packageTypeValue(type));
    }
}
}  // namespace

// Created on first use and never deleted, so the raw `this` in the watchdog's closure stays valid
// up to process exit.
OrviSDkPluginSignal& OrviSDkPluginSignal::sharedInstance() {
    static OrviSDkPluginSignal* instance = new OrviSDkPluginSignal();
    return *instance;
}

double OrviSDkPluginSignal::now() {
    return static_cast<double>(platform::Clock::shared().wallMs()) / 1000.0;
}

template <class Client>
int32_t OrviSDkPluginSignal::create(Slot<Client>& slot, const std::string& ip, int32_t port) {
    // mu_ stays held while the old client stops, so nothing that Stop waits for may take mu_.
    std::lock_guard lock(mu_);
    slot.reset();
    // The number is fixed before Start, so the new client's first event already matches the slot.
    // Numbers are not reused, so a late event of the old client cannot pass for one of the new.
    slot.generation = nextGeneration_++;
    slot.observer = std::make_unique<RtcSignalObserveImpl>(slot.generation);
    // The client is given a bare pointer to the observer, which is why the observer is made first
    // and Slot::reset destroys it last.
    slot.client = std::make_unique<Client>(slot.observer.get(), std::vector<CServer>{{ip, port}});
    slot.client->Start();
    return 0;
}

int32_t OrviSDkPluginSignal::createService(const std::string& ip, int32_t port) {
    platform::Log::shared().write(
        lastStatus_.load() == -1 ? platform::LogLevel::Debug : platform::LogLevel::Info,
        kOrviSDkPluginSignalTag, "Tcp Service");
    return create(tcp_, ip, port);
}

int32_t OrviSDkPluginSignal::createUdpService(const std::string& ip, int32_t port) {
    platform::Log::shared().write(
        lastStatus_.load() == -1 ? platform::LogLevel::Debug : platform::LogLevel::Info,
        kOrviSDkPluginSignalTag, "udp Service");
    return create(udp_, ip, port);
}

int32_t OrviSDkPluginSignal::stopService() {
    std::lock_guard lock(mu_);
    if (tcp_) {
        tcp_.reset();
    } else if (udp_) {
        udp_.reset();
    }
    return 0;
}

int32_t OrviSDkPluginSignal::reconnectService() {
    // stopService has released mu_ by the time the manager is told, so a manager that reacts by
    // calling createService does not deadlock.
    stopService();
    reportStatus(-1);
    return 0;
}

void OrviSDkPluginSignal::sendMsg(const char* data, int32_t length) {
    std::lock_guard lock(mu_);
    if (tcp_) {
        tcp_.client->SendMsg(data, length, 1);
    } else if (udp_) {
        udp_.client->SendMsg(data, length, 1);
    }
}

bool OrviSDkPluginSignal::hasClient() const {
    std::lock_guard lock(mu_);
    return tcp_ || udp_;
}

bool OrviSDkPluginSignal::isCurrent(uint64_t generation) const {
    std::lock_guard lock(mu_);
    // Slot::reset leaves the old generation in place, so the number counts only together with a
    // live client.
    return (tcp_ && tcp_.generation == generation) || (udp_ && udp_.generation == generation);
}

void OrviSDkPluginSignal::dispatch(uint64_t generation, PackageBean package, int32_t length, int32_t status) {
    platform::checkMainThread();
    const int type = static_cast<uint8_t>(package.type);
    const std::size_t bodyLength = package.json ? package.json->size() : 0;
    platform::logInfo(kOrviSDkPluginSignalTag, "收到消息:服务ID:{},包长度:{},状态:{},内容:{},长度:{}", type,
                      length, status, package.json ? 1 : 0, bodyLength);
    platform::logDebug(kOrviSDkPluginSignalTag, "收到消息:服务JSON:{}", package.json.value_or(""));
    if (!isCurrent(generation)) {
        platform::logInfo(kOrviSDkPluginSignalTag, "package {} of a replaced client dropped", type);
        return;
    }
    // A package without a body ends here whatever its type, a heartbeat or a SessionOff included.
    if (!package.json || package.json->empty()) return;
    if (type == orvi::packageTypeValue(orvi::PackageType::SessionOff)) {
        if (auto manager = OrviSDKManager::getSecretConnectManager()) manager->onSecretSessionOff();
        return;
    }
    if (!orvi::isHandledPackageType(static_cast<uint8_t>(type))) return;
    auto body = PackageManager::readBody(package);
    if (!body) return;
    if (type == orvi::packageTypeValue(orvi::PackageType::SessionOpened)) {
        if (auto manager = OrviSDKManager::getSecretConnectManager()) {
            manager->onSecretConnectSuccess(JsonUtils::parser<V3_SessionBean>(*body));
        }
        return;
    }
    route(static_cast<orvi::PackageType>(type), *body);
}

void OrviSDkPluginSignal::statusChanged(uint64_t generation, int32_t status, const std::string& ip,
                                        int32_t port) {
    platform::checkMainThread();
    if (!isCurrent(generation)) {
        platform::logDebug(kOrviSDkPluginSignalTag, "status {} of a replaced client dropped", status);
        return;
    }
    // exchange returns the previous status, so -1 after -1 is a repeat; it is logged lower, but
    // the manager is still told.
    const bool repeat = lastStatus_.exchange(status) == status;
    platform::Log::shared().write(repeat ? platform::LogLevel::Debug : platform::LogLevel::Info,
                                  kOrviSDkPluginSignalTag,
                                  fmt::format(" status: {}  IP:  {}  port:  {}", status, ip, port));
    if (status == 0) {
        // Both times are set before the watchdog starts: startWatchdog copies lastConnectTime_ as
        // the mark of this connection, and silence is counted from the connect until a first
        // package arrives.
        lastConnectTime_.store(now());
        lastPackageTime_.store(lastConnectTime_.load());
        startWatchdog();
    } else {
        lastPackageTime_.store(0);
        // A tick that saw the zeroed time has to wait for the main thread, which is busy here;
        // when its block runs, the timer is invalid and it reports nothing.
        stopWatchdog();
    }
    reportStatus(status);
}

void OrviSDkPluginSignal::startWatchdog() {
    const auto timings = orvi::SdkTimings::current();
    const double connectTime = lastConnectTime_.load();
    std::lock_guard lock(watchdogMu_);
    if (tt_) tt_->invalidate();
    tt_ = platform::Timer::scheduled(
        timings.watchdogTickSeconds, true,
        [this, connectTime, limit = timings.watchdogSeconds](platform::Timer& timer) {
            if (connectTime != lastConnectTime_.load()) return;  // a newer connection has started
            const double last = lastPackageTime_.load();
            // With a limit of 14 s and the last package at 100.0, a tick at 113.9 returns and one
            // at 114.2 goes on to declare the loss.
            if (last > 0 && now() - last < limit) return;
            platform::DispatchQueue::main()->sync([&] {
                // Checked again on the main thread, since statusChanged may have stopped or
                // replaced the timer while this tick waited. sync, unlike async, keeps the `timer`
                // reference valid for the whole block.
                if (!timer.isValid()) return;
                timer.invalidate();
                {
                    std::lock_guard lock(watchdogMu_);
                    // tt_ may already hold a newer timer, which must stay.
                    if (tt_.get() == &timer) tt_.reset();
                }
                platform::logWarn(kOrviSDkPluginSignalTag, "no package for {} s: link lost", limit);
                reportStatus(-1);
            });
        },
        platform::DispatchQueue::global(), 0);
}

void OrviSDkPluginSignal::stopWatchdog() {
    std::lock_guard lock(watchdogMu_);
    if (tt_) tt_->invalidate();
    tt_.reset();
}

bool OrviSDkPluginSignal::hasWatchdog() const {
    std::lock_guard lock(watchdogMu_);
    return tt_ != nullptr;
}

void OrviSDkPluginSignal::resetForTesting() {
    {
        // Unlike stopService, this stops both kinds. nextGeneration_ keeps counting, so events
        // still on their way from earlier clients match no later one.
        std::lock_guard lock(mu_);
        tcp_.reset();
        udp_.reset();
    }
    stopWatchdog();
    lastPackageTime_.store(0);
    lastConnectTime_.store(0);
    lastStatus_.store(1);
}
