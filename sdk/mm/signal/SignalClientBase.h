// What the TCP and UDP signalling clients share: the worker thread and its running flag, the
// server list taken in turn, the send queue under its lock, the message being sent, the heartbeat
// rule and the package reader.
//
// Heartbeat rule (before every step of a connection): once the shared Clock has advanced by the
// heartbeat interval (4 s) since the last check, note the time and, when the send queue is empty,
// queue the heartbeat FC 00 00 00 00 with message id -1. The first check falls one interval after
// the client was made; the application's own traffic does not postpone it.
//
// The worker waits on a wake-up descriptor besides its socket: SendMsg wakes it so a queued package
// leaves at once, and Stop wakes it so Stop returns promptly from any wait, the pause after a lost
// connection included. A stopped worker reports no status.
//
// Start and Stop may be called from any thread, the worker's own (an observer call) included. A
// Stop from the worker only asks it to leave its loop; a Start that follows, from the worker or
// from another thread while that worker has not yet ended, makes the same worker run the loop
// again from the beginning, so there is never more than one worker and no thread joins itself.
#pragma once

#include "platform/core/PassCounter.h"
#include "sdk/SdkTimings.h"
#include "sdk/mm/signal/PackageReader.h"
#include "sdk/mm/signal/RtcSignalObserve.h"
#include "sdk/mm/signal/SignalAddress.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace orvi {

class SignalClientBase {
public:
    virtual ~SignalClientBase();
    SignalClientBase(const SignalClientBase&) = delete;
    SignalClientBase& operator=(const SignalClientBase&) = delete;

    // Starts the worker; 0, also when it runs already; -1 when the thread cannot be made.
    int32_t Start();
    // Stops the worker and waits for it to end; 0. Nothing when it does not run.
    int32_t Stop();
    // Queues a copy of the package; -1 (nothing queued) for no bytes or more than 100000.
    int32_t SendMsg(const char* data, int32_t length, int32_t msgId);

    // Started and not stopped since.
    bool isRunning() const { return running_.load(); }
    // Tests: waits until the worker has run one whole pass of its connection loop (heartbeat rule,
    // then one send/receive step) that began after the call; false when none ends within the
    // time-out (no connection, or stopped).
    bool awaitFullPass(double timeoutSeconds = 5.0) const;

protected:
    SignalClientBase(RtcSignalObserve* observer, std::vector<CServer> servers, std::string threadName);

    // The worker's loop; returns once keepRunning() is false. Subclasses call stopAndJoin() in
    // their destructor, before their own members go.
    virtual void run() = 0;
    void stopAndJoin();
    // The worker: false once the client was stopped, or stopped and started again, since this run
    // of the loop began.
    bool keepRunning() const { return running_.load() && runId_.load() == workerRunId_; }

    // Takes the first server as the current one (moving it to the end of the list) and resolves
    // its address; nothing (logged) with no servers, a bad port or an address that does not resolve.
    std::optional<ResolvedAddress> takeNextServer();
    std::size_t serverCount() const { return servers_.size(); }

    void applyHeartbeatRule();
    // The worker: one pass of the connection loop has ended.
    void passCompleted() { passes_.completed(); }
    // When the message being sent is complete, takes the next one from the queue.
    void takeNextMessage();
    bool hasUnsent() const { return current_ && sent_ < static_cast<std::size_t>(current_->length()); }
    std::span<const uint8_t> unsent() const;
    // Counts bytes handed to the transport; calls OnSent when the message is complete.
    void markSent(std::size_t count);
    // A new connection: a partly sent message is dropped (the peer saw part of it), one not begun
    // stays first, and a partly received package is forgotten.
    void resetStreams();
    // Cuts packages out of received bytes and delivers them; false on an oversized header.
    bool receive(std::span<const uint8_t> bytes);

    // OnStatus with the current server, unless the client is stopping.
    void report(int32_t status);
    // Waits up to `seconds`, returning early only when the client stops; false when stopped.
    bool pause(double seconds);
    // Waits up to `seconds` or until woken (a queued message or Stop), or, with `socketFd`, until
    // that socket is readable.
    void waitForWake(double seconds, int socketFd = -1);
    int wakeFd() const { return wakeFd_; }
    void drainWake();

    RtcSignalObserve* observer_;
    const SdkTimings timings_;
    std::string address_;
    int32_t port_ = 0;

private:
    void wake() const;
    // The worker thread: runs the loop again as long as a Start follows each Stop.
    void work();

    std::atomic<bool> running_{false};
    std::atomic<uint64_t> runId_{0};  // raised by each Start
    platform::PassCounter passes_;

    // Start, Stop and the worker's end agree under lifeMu_.
    std::mutex lifeMu_;
    std::condition_variable ended_;
    bool workerAlive_ = false;  // the worker thread has not left work()
    std::thread worker_;
    std::string threadName_;
    int wakeFd_ = -1;
    std::vector<CServer> servers_;

    std::mutex queueMu_;
    std::deque<std::shared_ptr<CMsg>> queue_;

    // Worker only.
    uint64_t workerRunId_ = 0;
    std::shared_ptr<CMsg> current_;
    std::size_t sent_ = 0;
    double lastHeartbeatCheck_;
    PackageReader reader_;
};

}  // namespace orvi
