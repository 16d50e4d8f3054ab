// Internals of the loopback signalling server shared by its transports (not for tests).
#pragma once

#include "testing/loopback/SignalServer.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvi::loopback {

struct SignalChunk {
    std::string bytes;
    double pauseBefore = 0;  // seconds after the previous write before this one may start
};

// What one queued or recorded entry costs beside its bytes (the entry, its node, the allocation):
// caps count it, so a flood of empty packages (heartbeats) is bounded like one of large ones.
inline constexpr std::size_t kSignalEntryOverhead = 64;

struct SignalConnectionState {
    SignalServer::Connection info;
    std::string inbound;               // bytes not yet cut into packages
    std::deque<SignalChunk> outbound;  // writes waiting for the transport
    std::size_t outboundBytes = 0;     // cost of the chunks in `outbound` (bytes and overhead)
    std::size_t outboundOffset = 0;    // bytes of the first chunk already written (TCP)
    double lastWriteAt = 0;
    double lastHeardAt = 0;            // when the client last delivered bytes
    std::deque<SignalFrame> received;  // the most recent packages
    std::size_t receivedBytes = 0;     // cost of `received` (body bytes and overhead)
    bool closeRequested = false;
    bool trimLogged = false;  // the record of packages said once that it drops old ones

    // Takes the first chunk off the queue once it is written.
    void popWritten() {
        outboundBytes -= outbound.front().bytes.size() + kSignalEntryOverhead;
        outbound.pop_front();
        outboundOffset = 0;
    }
    void dropOutbound() {
        outbound.clear();
        outboundBytes = 0;
        outboundOffset = 0;
    }
};

struct SignalServer::State {
    mutable std::mutex mu;
    mutable std::condition_variable changed;
    std::map<SignalServer::ConnectionId, SignalConnectionState> connections;
    std::deque<SignalServer::ConnectionId> order;    // kept connections by arrival
    std::deque<SignalServer::ConnectionId> retired;  // kept closed connections, oldest first
    std::array<std::size_t, 256> receivedByType{};
    SignalServer::ConnectionId nextId = 1;
    bool silent = false;
    bool readingPaused = false;
    std::size_t pieceBytes = 0;
    double piecePause = 0;
    SignalServer::OpenHandler onOpen;
    SignalServer::OpenHandler onSession;
    SignalServer::PackageHandler onPackage;
    SignalServer::CloseHandler onClose;
    std::vector<SignalServer::ConnectionId> closedUnreported;  // closed by a transport's loop
};

struct SignalServer::Transport {
    virtual ~Transport() = default;
    virtual void wake() = 0;
    virtual void stop() = 0;
};

// A transport served by one thread that waits on its sockets and on a wake-up descriptor.
struct LoopTransport : SignalServer::Transport {
    LoopTransport();
    ~LoopTransport() override;
    void wake() override;
    void drainWake();
    void startLoop(std::string name, std::function<void()> body);
    // Ends the loop and joins its thread (the loop checks stopping() on every turn).
    void stopLoop();
    bool stopping() const { return stopping_.load(); }
    int wakeFd() const { return wakeFd_; }

private:
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A fresh random session token (32 hex digits).
std::string signalSessionToken();

// Marks a connection closed by its transport: queued writes go, the close hook is due.
void markSignalClosedLocked(SignalServer::State& state, SignalServer::ConnectionId id);

inline double signalNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Cuts complete packages off the front of `inbound`; false when a header announces more than
// `maxPackage` bytes in total (the connection is then to be closed).
bool cutSignalFrames(std::string& inbound, std::size_t maxPackage, std::vector<SignalFrame>& out);

}  // namespace orvi::loopback
