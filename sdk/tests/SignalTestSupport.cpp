/*
 * Records client callbacks for tests to read, and provides checks and a stalled port built on top
 * of that record. Each callback appends under mu_ and signals changed_; readers get copies taken
 * under the same lock, so a test can inspect them while the client keeps running. The wait helpers
 * poll those copies through waitUntil, and expectDeliveredWhole and expectPromptSilentStop compare
 * counts taken before and after an action, so unrelated events during the call would upset them.
 */
#include "sdk/tests/SignalTestSupport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace orvi::test {

void RecordingObserver::OnReceive(const char* data, int32_t length, int32_t) {
    std::lock_guard lock(mu_);
    // Built from pointer and length, so zero bytes inside a binary package are kept.
    packages_.emplace_back(data, static_cast<std::size_t>(length));
    changed_.notify_all();
}

void RecordingObserver::OnStatus(int32_t status, std::string address, int32_t port) {
    std::lock_guard lock(mu_);
    // The time is taken while mu_ is held, so the stored times never run backwards along the
    // vector.
    statuses_.push_back({status, std::move(address), port, std::chrono::steady_clock::now()});
    changed_.notify_all();
}

void RecordingObserver::OnSent(uint32_t msgId, int32_t) {
    std::lock_guard lock(mu_);
    sent_.push_back(msgId);
    changed_.notify_all();
}

std::vector<std::string> RecordingObserver::packages() const {
    std::lock_guard lock(mu_);
    return packages_;
}

std::vector<StatusEvent> RecordingObserver::statuses() const {
    std::lock_guard lock(mu_);
    return statuses_;
}

std::vector<int32_t> RecordingObserver::statusCodes() const {
    std::lock_guard lock(mu_);
    std::vector<int32_t> out;
    for (const auto& s : statuses_) out.push_back(s.status);
    return out;
}

std::vector<uint32_t> RecordingObserver::sent() const {
    std::lock_guard lock(mu_);
    return sent_;
}

std::vector<std::string> RecordingObserver::packagesOfType(uint8_t type) const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& p : packages_) {
        // The emptiness test must come first, because an empty package has no type byte. The cast
        // keeps types above 127 comparable where char is signed.
        if (!p.empty() && static_cast<uint8_t>(p[0]) == type) out.push_back(p);
    }
    return out;
}

// Calls done() without holding mu_, since predicates such as those below lock mu_ themselves and
// std::mutex is not recursive.
bool RecordingObserver::waitUntil(const std::function<bool()>& done, double timeoutSeconds) const {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(timeoutSeconds));
    for (;;) {
        if (done()) return true;
        std::unique_lock lock(mu_);
        // An event can arrive between done() and this wait, and its notification is then missed.
        // Capping each sleep at 10 ms bounds that delay and also lets predicates over state
        // outside this observer be noticed. A timeout ends the loop only once the real deadline
        // has passed.
        if (changed_.wait_until(lock, std::min<SteadyTime>(deadline, std::chrono::steady_clock::now() +
                                                                         std::chrono::milliseconds(10))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline) {
            // Released before the last check for the same reason: done() may need mu_.
            lock.unlock();
            return done();
        }
    }
}

bool RecordingObserver::waitForStatuses(std::size_t count, double timeoutSeconds) const {
    return waitUntil([&] { return statuses().size() >= count; }, timeoutSeconds);
}

bool RecordingObserver::waitForPackages(std::size_t count, double timeoutSeconds) const {
    return waitUntil([&] { return packages().size() >= count; }, timeoutSeconds);
}

loopback::SignalServer::Options serverOptions(loopback::SignalTransport transport) {
    loopback::SignalServer::Options options;
    // Both flags are assigned, so the defaults in Options cannot leave a second transport on.
    options.tcp = transport == loopback::SignalTransport::Tcp;
    options.kcp = transport == loopback::SignalTransport::Kcp;
    return options;
}

void expectDeliveredWhole(loopback::SignalServer& server, loopback::SignalServer::ConnectionId id,
                          const RecordingObserver& observer, const PushCase& c) {
    // Earlier packages stay in the record, so new ones are found by offset: with 2 already there
    // and 3 frames pushed, it waits for 5 and compares entries 2 to 4.
    std::size_t before = observer.packages().size();
    server.splitWrites(c.pieceBytes, 0.002);
    if (c.coalesced) {
        ASSERT_TRUE(server.pushCoalesced(id, c.frames)) << c.name;
    } else {
        for (const auto& f : c.frames)
            ASSERT_TRUE(server.push(id, f.type, std::string_view(f.body))) << c.name;
    }
    ASSERT_TRUE(observer.waitForPackages(before + c.frames.size())) << c.name;
    auto got = observer.packages();
    // The wait accepts more than the expected count, so this equality is what catches a duplicate
    // that has already arrived.
    ASSERT_EQ(got.size(), before + c.frames.size()) << c.name;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        EXPECT_EQ(got[before + i], loopback::SignalServer::frame(c.frames[i].type, c.frames[i].body))
            << c.name << " #" << i;
    }
}

void expectPromptSilentStop(SignalClientBase& client, const RecordingObserver& observer, double limitSeconds,
                            const char* name) {
    // Counted before Stop, so a status reported during the stop makes the later comparison fail.
    auto before = observer.statuses().size();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Stop(), 0) << name;
    EXPECT_LT(secondsBetween(t0, std::chrono::steady_clock::now()), limitSeconds) << name;
    EXPECT_EQ(observer.statuses().size(), before) << name;
    EXPECT_FALSE(client.isRunning()) << name;
}

// Throws if it cannot listen, or if 16 connects in a row fail to stay pending.
StalledTcpPort::StalledTcpPort() {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listenFd_, 0) != 0) {
        throw std::runtime_error("stalled port: cannot listen");
    }
    socklen_t len = sizeof addr;
    // The bind used port 0, so the system chose the port; it is read back here, and addr then
    // serves as the target of the connects below.
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Fill the accept queue until a connect stays pending.
    for (int i = 0; i < 16; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers_.push_back(fd);
        pollfd p{fd, POLLOUT, 0};
        // No event within 100 ms means this connect is still pending, so the queue is full. Its
        // socket stays in fillers_ with the others until the destructor.
        if (poll(&p, 1, 100) == 0) return;
    }
    throw std::runtime_error("stalled port: connects keep completing");
}

StalledTcpPort::~StalledTcpPort() {
    for (int fd : fillers_) close(fd);
    if (listenFd_ >= 0) close(listenFd_);
}

}  // namespace orvi::test
