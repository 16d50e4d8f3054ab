// Helpers of the signalling client tests: an observer that records every client event with the
// time it arrived, and a TCP port whose connects never complete.
#pragma once

#include "sdk/mm/signal/RtcSignalObserve.h"
#include "sdk/mm/signal/SignalClientBase.h"
#include "testing/loopback/SignalServer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace orvi::test {

using SteadyTime = std::chrono::steady_clock::time_point;

inline double secondsBetween(SteadyTime a, SteadyTime b) {
    return std::chrono::duration<double>(b - a).count();
}

// A loopback signalling server on one transport only.
loopback::SignalServer::Options serverOptions(loopback::SignalTransport transport);

struct StatusEvent {
    int32_t status;
    std::string address;
    int32_t port;
    SteadyTime at;
};

class RecordingObserver : public RtcSignalObserve {
public:
    void OnReceive(const char* data, int32_t length, int32_t status) override;
    void OnStatus(int32_t status, std::string address, int32_t port) override;
    void OnSent(uint32_t msgId, int32_t status) override;

    std::vector<std::string> packages() const;
    std::vector<StatusEvent> statuses() const;
    std::vector<int32_t> statusCodes() const;
    std::vector<uint32_t> sent() const;
    // Packages of one type (the first byte).
    std::vector<std::string> packagesOfType(uint8_t type) const;

    // Waits (real time) until `done()` holds, re-checked on every event.
    bool waitUntil(const std::function<bool()>& done, double timeoutSeconds = 5.0) const;
    bool waitForStatuses(std::size_t count, double timeoutSeconds = 5.0) const;
    bool waitForPackages(std::size_t count, double timeoutSeconds = 5.0) const;

private:
    mutable std::mutex mu_;
    mutable std::condition_variable changed_;
    std::vector<std::string> packages_;
    std::vector<StatusEvent> statuses_;
    std::vector<uint32_t> sent_;
};

// Packages the server writes in one way (split into pieces, coalesced into one write, or both).
struct PushCase {
    const char* name;
    std::size_t pieceBytes;  // 0: not split
    bool coalesced;
    std::vector<loopback::SignalFrame> frames;
};

// Pushes the case's packages to a connection and checks that the observer receives each of them
// whole, in order, once.
void expectDeliveredWhole(loopback::SignalServer& server, loopback::SignalServer::ConnectionId id,
                          const RecordingObserver& observer, const PushCase& c);

// Stops the client and checks that Stop returned within `limitSeconds` and reported no status.
void expectPromptSilentStop(SignalClientBase& client, const RecordingObserver& observer, double limitSeconds,
                            const char* name);

// A listening TCP socket on 127.0.0.1 whose accept queue is full: a connect to it stays pending
// until the caller gives up.
class StalledTcpPort {
public:
    StalledTcpPort();
    ~StalledTcpPort();
    int port() const { return port_; }

private:
    int listenFd_ = -1;
    std::vector<int> fillers_;
    int port_ = 0;
};

}  // namespace orvi::test
