// The UDP side of the loopback signalling server: one KCP listener, driven by one thread that
// polls it every few milliseconds (KCP needs its timers run), accepts new conversations, reads
// whole packages out of each session and writes the queued chunks, one KCP message per chunk.
#include "platform/core/Log.h"
#include "sdk/mm/signal/kcp/ikcp.h"
#include "testing/loopback/SignalServerState.h"
#include "testing/loopback/UDPListener.h"

#include <chrono>
#include <poll.h>
#include <stdexcept>

namespace orvi::loopback {

namespace {

uint32_t kcpClockMs() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
}

// The client's settings, so both ends pace alike.
void configure(UDPSession& session) {
    ikcp_nodelay(session.kcp(), 1, 10, 2, 1);
    ikcp_wndsize(session.kcp(), 1000, 1000);
    ikcp_setmtu(session.kcp(), 1200);
    session.SetStreamMode(false);
}

// Segments sent and not yet acknowledged, beyond which writes wait (four send windows).
constexpr int kMaxWaitingSegments = 4000;
// One socket carries every member's conversation and is read by one thread: with the system's
// default (about 200 KB) a busy room overflowed it whenever that thread was descheduled, and each
// datagram dropped cost a KCP retransmission.
constexpr int kReadBufferBytes = 4 << 20;

}  // namespace

struct KcpTransport : LoopTransport {
    KcpTransport(SignalServer& server, std::shared_ptr<SignalServer::State> state, const std::string& host,
                 std::size_t maxPackage, double idleSeconds, int wantedPort = 0)
        : server_(server), state_(std::move(state)), maxPackage_(maxPackage), idleSeconds_(idleSeconds) {
        listener_ = UDPListener::Listen(host.c_str(), static_cast<uint16_t>(wantedPort), configure);
        if (!listener_) throw std::runtime_error("signal server: cannot listen for KCP on " + host);
        listener_->SetReadBuffer(kReadBufferBytes);
        port = listener_->port();
        startLoop("signal-kcp", [this] { loop(); });
    }

    ~KcpTransport() override { stop(); }

    void stop() override {
        stopLoop();
        std::lock_guard lock(state_->mu);
        for (auto& [id, session] : sessions_) state_->connections[id].info.open = false;
        sessions_.clear();
        state_->changed.notify_all();
    }

    int port = 0;

private:
    void loop() {
        std::vector<char> buffer(64 * 1024);
        while (!stopping()) {
            pollfd fds[2] = {{listener_->fd(), POLLIN, 0}, {wakeFd(), POLLIN, 0}};
            poll(fds, 2, 5);
            if (fds[1].revents != 0) drainWake();
            listener_->Update(kcpClockMs());
            std::vector<SignalServer::ConnectionId> fresh;
            while (auto session = listener_->Accept()) {
                std::lock_guard lock(state_->mu);
                auto id = state_->nextId++;
                auto& conn = state_->connections[id];
                conn.info.id = id;
                conn.info.transport = SignalTransport::Kcp;
                conn.info.sessionId = server_.sessionIdFor(id);
                conn.info.sessionToken = signalSessionToken();
                conn.lastHeardAt = signalNow();
                state_->order.push_back(id);
                sessions_[id] = std::move(session);
                state_->changed.notify_all();
                fresh.push_back(id);
            }
            std::vector<std::pair<SignalServer::ConnectionId, std::vector<SignalFrame>>> arrived;
            {
                std::lock_guard lock(state_->mu);
                for (auto it = sessions_.begin(); it != sessions_.end();) {
                    auto& conn = state_->connections[it->first];
                    auto& session = *it->second;
                    // Why the conversation ends, when it does. An end the service did not ask for
                    // is said in the log: the member's leave (push 103 to its room) follows from it.
                    const char* why = conn.closeRequested ? "closed by the service" : nullptr;
                    std::vector<SignalFrame> frames;
                    while (!why && !state_->readingPaused) {
                        ssize_t n = session.Read(buffer.data(), buffer.size());
                        if (n <= 0) break;
                        conn.lastHeardAt = signalNow();
                        conn.inbound.append(buffer.data(), static_cast<std::size_t>(n));
                        if (!cutSignalFrames(conn.inbound, maxPackage_, frames))
                            why = "a package longer than the service takes";
                    }
                    while (!why && !conn.outbound.empty()) {
                        auto& head = conn.outbound.front();
                        if (head.pauseBefore > 0 && signalNow() < conn.lastWriteAt + head.pauseBefore) break;
                        // A client that acknowledges nothing leaves what is sent in KCP's queue:
                        // past a few windows the rest waits here, where the outbound cap holds.
                        if (ikcp_waitsnd(session.kcp()) > kMaxWaitingSegments) break;
                        if (session.Write(head.bytes.data(), head.bytes.size()) < 0)
                            why = "a push KCP refused to send";
                        conn.popWritten();
                        conn.lastWriteAt = signalNow();
                    }
                    if (!frames.empty()) arrived.emplace_back(it->first, std::move(frames));
                    // A client gone without a word (UDP has no close) ends after a silence.
                    if (!why && !state_->readingPaused && signalNow() - conn.lastHeardAt > idleSeconds_)
                        why = "silence";
                    if (why) {
                        if (!conn.closeRequested)
                            platform::logInfo("SignalServer", "KCP connection {} (session {}) ends: {}",
                                              it->first, conn.info.sessionId, why);
                        listener_->Close(session);
                        markSignalClosedLocked(*state_, it->first);
                        it = sessions_.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            listener_->Update(kcpClockMs());
            for (auto id : fresh) server_.opened(id);
            for (auto& [id, frames] : arrived) server_.deliver(id, std::move(frames));
            server_.reportClosed();
        }
    }

    SignalServer& server_;
    std::shared_ptr<SignalServer::State> state_;
    std::size_t maxPackage_;
    double idleSeconds_;
    std::unique_ptr<UDPListener> listener_;
    std::map<SignalServer::ConnectionId, std::shared_ptr<UDPSession>>
        sessions_;  // loop thread, under state_->mu
};

std::unique_ptr<SignalServer::Transport> makeKcpTransport(SignalServer& server,
                                                          std::shared_ptr<SignalServer::State> state,
                                                          const std::string& host, std::size_t maxPackage,
                                                          double idleSeconds, int& port) {
    auto transport =
        std::make_unique<KcpTransport>(server, std::move(state), host, maxPackage, idleSeconds, port);
    port = transport->port;
    return transport;
}

}  // namespace orvi::loopback
