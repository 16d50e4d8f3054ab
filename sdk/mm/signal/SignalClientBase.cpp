/*
 * Runs one worker thread per client and gives the subclass's loop its building blocks. SendMsg
 * puts packages in a locked queue and wakes the worker, which moves them one at a time into
 * current_ and counts the bytes sent; received bytes go through the reader to the observer. Start,
 * Stop and the worker's exit settle under lifeMu_ who is running, while the run id tells a worker
 * that its run is over even if the client was started again.
 */
#include "sdk/mm/signal/SignalClientBase.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Thread.h"
#include "sdk/mm/signal/PackageManager.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace orvi {

namespace {
const char kHeartbeat[5] = {static_cast<char>(0xFC), 0, 0, 0, 0};

// Pauses are measured in real time, separate from the shared Clock that drives the heartbeat.
double clientSteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

SignalClientBase::SignalClientBase(RtcSignalObserve* observer, std::vector<CServer> servers,
                                   std::string threadName)
    : observer_(observer),
      timings_(SdkTimings::current()),
      threadName_(std::move(threadName)),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      servers_(std::move(servers)),
      lastHeartbeatCheck_(platform::Clock::shared().monotonic()),
      reader_(static_cast<std::size_t>(PackageManager::kMaxPackageLength)) {
    // The client still works without the descriptor: wake() does nothing and poll ignores a
    // negative descriptor, so waits end only by time-out or socket.
    if (wakeFd_ < 0) platform::logError("signal", "eventfd failed: {}", std::strerror(errno));
}

SignalClientBase::~SignalClientBase() {
    // Must come before the close, since the worker polls and drains this descriptor.
    stopAndJoin();
    if (wakeFd_ >= 0) close(wakeFd_);
}

namespace {
// The client whose worker runs on this thread, if any.
thread_local const SignalClientBase* tWorkerOf = nullptr;
}  // namespace

int32_t SignalClientBase::Start() {
    std::lock_guard lock(lifeMu_);
    if (running_) return 0;
    // Raised before running_ is set: keepRunning() reads running_ first, so a worker of a stopped
    // run that sees true also sees the new id and leaves.
    ++runId_;  // a worker still in a stopped run leaves it and runs the loop again
    running_ = true;
    if (workerAlive_) {
        wake();
        return 0;
    }
    // Assigning to a std::thread that is still joinable would terminate the process.
    if (worker_.joinable()) worker_.join();  // it has left work(): the join does not wait
    try {
        // lifeMu_ is held here and work() needs it to finish, so even a very short run cannot
        // clear workerAlive_ before the next line sets it.
        worker_ = platform::startThread(threadName_, [this] { work(); });
        workerAlive_ = true;
    } catch (const std::system_error& e) {
        running_ = false;
        platform::logError("signal", "Caught system_error with code {}:{} meaning {}",
                           e.code().category().name(), e.code().value(), e.what());
        return -1;
    }
    return 0;
}

int32_t SignalClientBase::Stop() {
    stopAndJoin();
    return 0;
}

void SignalClientBase::stopAndJoin() {
    std::unique_lock lock(lifeMu_);
    running_ = false;
    wake();
    if (tWorkerOf == this) return;  // from an observer call: the worker ends on its own
    // A Start from another thread meanwhile keeps the worker: the later call wins.
    ended_.wait(lock, [this] { return !workerAlive_ || running_; });
    // Joining under lifeMu_ cannot deadlock, because the worker clears workerAlive_ in its last
    // locked section.
    if (!workerAlive_ && worker_.joinable()) worker_.join();
}

void SignalClientBase::work() {
    tWorkerOf = this;
    for (;;) {
        // Example: run 1 is stopped and started again, so runId_ is 2; run() returns, running_ is
        // true, and the next round takes 2 as its own id.
        workerRunId_ = runId_;
        run();
        // Checking running_ and clearing workerAlive_ under one lock means a Start either is seen
        // here or finds the worker gone and makes a new thread.
        std::lock_guard lock(lifeMu_);
        if (!running_) {
            workerAlive_ = false;
            ended_.notify_all();
            return;
        }
    }
}

int32_t SignalClientBase::SendMsg(const char* data, int32_t length, int32_t msgId) {
    if (data == nullptr || length <= 0 || length > PackageManager::kMaxPackageLength) return -1;
    auto msg = std::make_shared<CMsg>(data, length, msgId);
    {
        std::lock_guard lock(queueMu_);
        // Stop does not empty the queue, so a package queued while stopped waits for the next run.
        queue_.push_back(std::move(msg));
    }
    wake();
    return 0;
}

std::optional<ResolvedAddress> SignalClientBase::takeNextServer() {
    if (servers_.empty()) return std::nullopt;
    // A, B, C becomes B, C, A before any check, so a bad entry does not hold up the others, and
    // report() names the server that was tried.
    CServer first = servers_.front();
    servers_.erase(servers_.begin());
    servers_.push_back(first);
    address_ = first.address;
    port_ = first.port;
    if (port_ <= 0 || port_ > 65535) {
        platform::logWarn("signal", "bad server port {}", port_);
        return std::nullopt;
    }
    auto resolved = resolveSignalAddress(address_);
    if (!resolved) {
        platform::logWarn("signal", "域名解析失败，直接返回{}", resolved.error());
        return std::nullopt;
    }
    return std::move(resolved).value();
}

void SignalClientBase::applyHeartbeatRule() {
    double now = platform::Clock::shared().monotonic();
    if (now - lastHeartbeatCheck_ < timings_.heartbeatSeconds) return;
    lastHeartbeatCheck_ = now;
    std::lock_guard lock(queueMu_);
    // Only waiting messages count: one already moved to current_ does not prevent the heartbeat.
    if (queue_.empty()) queue_.push_back(std::make_shared<CMsg>(kHeartbeat, 5, -1));
}

void SignalClientBase::takeNextMessage() {
    if (hasUnsent()) return;
    current_.reset();
    sent_ = 0;
    std::lock_guard lock(queueMu_);
    if (queue_.empty()) return;
    current_ = std::move(queue_.front());
    queue_.pop_front();
}

std::span<const uint8_t> SignalClientBase::unsent() const {
    if (!hasUnsent()) return {};
    return {reinterpret_cast<const uint8_t*>(current_->data()) + sent_, current_->length() - sent_};
}

void SignalClientBase::markSent(std::size_t count) {
    if (!current_) return;
    sent_ += count;
    // A 100-byte message sent as 60 and then 40 bytes is reported once, after the second call.
    if (sent_ >= static_cast<std::size_t>(current_->length())) {
        observer_->OnSent(static_cast<uint32_t>(current_->msgId()), 0);
        current_.reset();
        sent_ = 0;
    }
}

void SignalClientBase::resetStreams() {
    if (current_ && sent_ > 0) {
        current_.reset();
        sent_ = 0;
    }
    reader_.reset();
}

bool SignalClientBase::receive(std::span<const uint8_t> bytes) {
    return reader_.feed(bytes, [this](const uint8_t* package, int32_t length) {
        observer_->OnReceive(reinterpret_cast<const char*>(package), length, 0);
    });
}

void SignalClientBase::report(int32_t status) {
    // Also silent when a Stop was followed by a Start, because this run's id is then out of date.
    if (keepRunning()) observer_->OnStatus(status, address_, port_);
}

bool SignalClientBase::awaitFullPass(double timeoutSeconds) const {
    return passes_.awaitFullPass([this] { wake(); }, timeoutSeconds);
}

void SignalClientBase::wake() const {
    if (wakeFd_ < 0) return;
    uint64_t one = 1;
    ssize_t rc = write(wakeFd_, &one, sizeof one);
    (void)rc;  // a full counter already wakes the worker
}

void SignalClientBase::drainWake() {
    uint64_t value = 0;
    ssize_t rc = read(wakeFd_, &value, sizeof value);
    (void)rc;
}

void SignalClientBase::waitForWake(double seconds, int socketFd) {
    pollfd p[2] = {{wakeFd_, POLLIN, 0}, {socketFd, POLLIN, 0}};
    // Rounded up so that 0.4 ms waits 1 ms; rounding down to 0 would make the caller spin.
    int ms = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000));
    // Several wakes add up in one counter and a single read clears them; left unread, it would end
    // each later poll at once.
    if (poll(p, socketFd >= 0 ? 2 : 1, ms) > 0 && p[0].revents != 0) drainWake();
}

bool SignalClientBase::pause(double seconds) {
    // A wake-up from a queued message is consumed here: the next step takes the message anyway.
    double deadline = clientSteadySeconds() + seconds;
    while (keepRunning()) {
        // Recomputed after each wake: woken 30 ms into a 100 ms pause, the worker waits another
        // 70.
        double left = deadline - clientSteadySeconds();
        if (left <= 0) return true;
        waitForWake(left);
    }
    return false;
}

}  // namespace orvi
