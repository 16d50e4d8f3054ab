#include "sdk/mm/signal/RtcUdpSignal.h"

#include "platform/core/Log.h"
#include "sdk/mm/signal/kcp/ikcp.h"

#include <chrono>

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kReadsPerStep = 64;  // bounds one step's reading so sending keeps its turn

uint32_t nowMs() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
}

}  // namespace

RtcUdpSignal::RtcUdpSignal(RtcSignalObserve* observer, std::vector<CServer> servers)
    : SignalClientBase(observer, std::move(servers), "RtcUdpSignal"),
      attemptsLeft_(static_cast<int32_t>(serverCount())),
      scratch_(kReadChunk) {}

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
                const bool alive = step();
                passCompleted();
                if (!alive) break;
                waitForWake(timings_.udpPassSeconds);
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
    return true;
}

bool RtcUdpSignal::step() {
    takeNextMessage();
    const bool wantWrite = hasUnsent();
    for (int i = 0; i < kReadsPerStep; ++i) {
        ssize_t n = session_->Read(scratch_.data(), scratch_.size());
        if (n < 0) return false;
        if (n == 0) break;
        if (!receive({reinterpret_cast<const uint8_t*>(scratch_.data()), static_cast<std::size_t>(n)})) {
            platform::logWarn("signal", "package over {} bytes announced, session ends", 100000);
            return false;
        }
    }
    session_->Update(nowMs());
    if (wantWrite) {
        auto pending = unsent();
        ssize_t n = session_->Write(reinterpret_cast<const char*>(pending.data()), pending.size());
        if (n < 0) return false;
        markSent(static_cast<std::size_t>(n));
        session_->Update(nowMs());
    }
    return true;
}
