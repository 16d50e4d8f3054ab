#include "sdk/mm/signal/RtcUdpSignal.h"

#include "platform/core/Log.h"
#include "sdk/mm/signal/kcp/ikcp.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr std::size_t kUdpReadChunk = 64 * 1024;
constexpr int kReadsPerStep = 64;  // bounds one step's reading so sending keeps its turn
// Segments KCP may hold unacknowledged or unsent (two send windows) before the client stops
// handing it queued messages: past that the messages wait in the client's own queue.
constexpr int kMaxWaitingSegments = 2000;
// Room for a whole receive window of full segments (1000 × 1200 bytes, with the system's overhead
// per datagram), so a burst from the server is not dropped while the worker is descheduled.
constexpr int kReadBufferBytes = 2 << 20;

uint32_t udpNowMs() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
}

}  // namespace

RtcUdpSignal::RtcUdpSignal(RtcSignalObserve* observer, std::vector<CServer> servers)
    : SignalClientBase(observer, std::move(servers), "RtcUdpSignal"),
      attemptsLeft_(static_cast<int32_t>(serverCount())),
      scratch_(kUdpReadChunk) {}

RtcUdpSignal::~RtcUdpSignal() {
    stopAndJoin();
    session_.reset();
}

void RtcUdpSignal::run() {
    while (keepRunning()) {
        if (openSession()) {
            attemptsLeft_ = static_cast<int32_t>(serverCount());
            resetStreams();
            report(0);
            while (keepRunning()) {
                applyHeartbeatRule();
                const Step outcome = step();
                passCompleted();
                if (outcome == Step::Failed) break;
                if (outcome == Step::Idle) waitForWork();
            }
        }
        if (attemptsLeft_ > -1) --attemptsLeft_;
        report(attemptsLeft_ == 0 ? -2 : -1);
        pause(timings_.reconnectPauseSeconds);
    }
}

bool RtcUdpSignal::openSession() {
    session_.reset();
    auto resolved = takeNextServer();
    if (!resolved) return false;
    session_.reset(UDPSession::DialWithOptions(resolved->text.c_str(), static_cast<uint16_t>(port_), 0, 0));
    if (!session_) {
        platform::logWarn("signal", "udp dial failed");
        return false;
    }
    ikcp_nodelay(session_->kcp(), 1, 10, 2, 1);
    ikcp_wndsize(session_->kcp(), 1000, 1000);
    ikcp_setmtu(session_->kcp(), 1200);
    session_->SetStreamMode(false);
    session_->SetDSCP(46);
    session_->SetReadBuffer(kReadBufferBytes);
    return true;
}

// Datagrams are taken in before reading, so a package that arrived during the wait is delivered
// in this pass rather than the next; every queued message KCP has room for is handed to it, not
// one per pass, so a backlog leaves at once instead of one message per 5 ms.
RtcUdpSignal::Step RtcUdpSignal::step() {
    session_->Update(udpNowMs());
    int reads = 0;
    for (; reads < kReadsPerStep; ++reads) {
        ssize_t n = session_->Read(scratch_.data(), scratch_.size());
        if (n < 0) return Step::Failed;
        if (n == 0) break;
        if (!receive({reinterpret_cast<const uint8_t*>(scratch_.data()), static_cast<std::size_t>(n)})) {
            platform::logWarn("signal", "package framing lost (a header over {} bytes), session ends",
                              orvi::PackageReader::kFramingLimit);
            return Step::Failed;
        }
    }
    bool wrote = false;
    for (;;) {
        takeNextMessage();
        if (!hasUnsent() || ikcp_waitsnd(session_->kcp()) >= kMaxWaitingSegments) break;
        auto pending = unsent();
        ssize_t n = session_->Write(reinterpret_cast<const char*>(pending.data()), pending.size());
        if (n < 0) return Step::Failed;
        markSent(static_cast<std::size_t>(n));
        wrote = true;
    }
    if (wrote) session_->Update(udpNowMs());
    return reads == kReadsPerStep ? Step::More : Step::Idle;
}

// Sleeps until a datagram arrives, a message is queued, or the pass interval ends; sooner when
// KCP has segments in flight whose retransmission falls due first.
void RtcUdpSignal::waitForWork() {
    double seconds = timings_.udpPassSeconds;
    if (ikcp_waitsnd(session_->kcp()) > 0) {
        const uint32_t now = udpNowMs();
        const auto due = static_cast<uint32_t>(ikcp_check(session_->kcp(), now) - now);
        seconds = std::min(seconds, due / 1000.0);
    }
    waitForWake(seconds, session_->fd());
}
