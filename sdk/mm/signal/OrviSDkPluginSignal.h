// The link owner: the one object between the SDK's managers and the socket clients. It makes,
// starts and stops the active client (TCP or UDP, for the one server the connection manager
// names), queues outgoing packages on it, observes it, moves every client event to the main
// thread, turns received packages into records for the managers that own their types, and runs
// the receive watchdog that declares a silent link lost (status -1 after 14 s without a package).
#pragma once

#include "platform/core/Timer.h"
#include "sdk/mm/signal/PackageBean.h"
#include "sdk/mm/signal/RtcSignal.h"
#include "sdk/mm/signal/RtcSignalObserveImpl.h"
#include "sdk/mm/signal/RtcUdpSignal.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class OrviSDkPluginSignal {
public:
    static OrviSDkPluginSignal& sharedInstance();

    void initSignal() {}
    void startService() {}
    // Replaces the client of that kind by a new one for this one server and starts it; 0.
    int32_t createService(const std::string& ip, int32_t port);
    int32_t createUdpService(const std::string& ip, int32_t port);
    // Stops and destroys the TCP client if there is one, else the UDP client; 0.
    int32_t stopService();
    int32_t closeService() { return stopService(); }
    // stopService, then status -1 to the connection manager on the calling thread; 0.
    int32_t reconnectService();
    // Queues a copy on the TCP client if there is one, else on the UDP client; dropped without one.
    void sendMsg(const char* data, int32_t length);

    // Seconds since 1970 on the shared Clock.
    double lastPackageTime() const { return lastPackageTime_.load(); }
    double lastConnectTime() const { return lastConnectTime_.load(); }
    bool hasWatchdog() const;
    bool hasClient() const;

    // Main thread: one received package and one status of the client of `generation`.
    void dispatch(uint64_t generation, PackageBean package, int32_t length, int32_t status);
    void statusChanged(uint64_t generation, int32_t status, const std::string& ip, int32_t port);
    void packageArrived() { lastPackageTime_.store(now()); }

    // Tests: stop every client and the watchdog.
    void resetForTesting();

private:
    OrviSDkPluginSignal() = default;
    template <class Client>
    struct Slot {
        std::unique_ptr<RtcSignalObserveImpl> observer;  // outlives the client
        std::unique_ptr<Client> client;
        uint64_t generation = 0;
        explicit operator bool() const { return client != nullptr; }
        void reset() {
            if (client) client->Stop();
            client.reset();
            observer.reset();
        }
    };
    template <class Client>
    int32_t create(Slot<Client>& slot, const std::string& ip, int32_t port);
    bool isCurrent(uint64_t generation) const;
    void startWatchdog();
    void stopWatchdog();
    static double now();

    mutable std::mutex mu_;  // the client slots
    Slot<RtcSignal> tcp_;
    Slot<RtcUdpSignal> udp_;
    uint64_t nextGeneration_ = 1;

    mutable std::mutex watchdogMu_;
    std::shared_ptr<platform::Timer> tt_;
    std::atomic<double> lastPackageTime_{0};
    std::atomic<double> lastConnectTime_{0};
    // The last status reported (1: none yet). A repeat of it, and a client made while the link is
    // down, are logged at debug: an outage is one line, not lines per attempt.
    std::atomic<int32_t> lastStatus_{1};
};
