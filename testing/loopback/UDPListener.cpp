#include "testing/loopback/UDPListener.h"

#include "platform/core/Log.h"
#include "sdk/mm/signal/kcp/DatagramWarnings.h"

#include <algorithm>
#include <cstring>
#include <sys/socket.h>

namespace orvi {

namespace {
constexpr const char* kUDPListenerTag = "kcp";
}

std::unique_ptr<UDPListener> UDPListener::Listen(const char* ip, uint16_t port, SessionSetup setup) {
    const auto local = kcp::SocketAddress::parse(ip, port);
    if (!local) {
        platform::logWarn(kUDPListenerTag, "not a numeric IPv4 or IPv6 address: \"{}\"",
                          ip != nullptr ? ip : "");
        return nullptr;
    }
    auto socket = kcp::UdpSocket::bindTo(*local);
    if (!socket) {
        platform::logWarn(kUDPListenerTag, "cannot bind a UDP socket to {}: {}", local->toString(),
                          std::strerror(errno));
        return nullptr;
    }
    const auto bound = socket->localAddress();
    if (!bound) return nullptr;
    return std::unique_ptr<UDPListener>(
        new UDPListener(std::make_shared<kcp::UdpSocket>(std::move(*socket)), *bound, std::move(setup)));
}

void UDPListener::Update(uint32_t current) {
    char datagram[65536];
    for (;;) {
        kcp::SocketAddress from;
        from.length = sizeof(from.storage);
        const ssize_t n = ::recvfrom(socket_->fd(), datagram, sizeof(datagram), 0, from.get(), &from.length);
        if (n < 0) break;  // EAGAIN ends the batch; other errors of a datagram socket are transient
        dispatch(from, datagram, static_cast<size_t>(n), current);
    }
    for (auto& [key, session] : sessions_) session->Update(current);
}

void UDPListener::dispatch(const kcp::SocketAddress& from, const char* data, size_t size, uint32_t current) {
    if (size < kcp::kOverhead) {
        kcp::warnDatagram("datagram of {} bytes from {} is shorter than a segment", size, from.toString());
        return;
    }
    Key key{from, ikcp_getconv(data)};
    if (closed_.count(key) != 0) return;
    auto it = sessions_.find(key);
    if (it != sessions_.end()) {
        it->second->kcp_->setCurrent(current);
        it->second->input(data, size);
        return;
    }
    std::shared_ptr<UDPSession> session(new UDPSession(socket_, from, false, key.second));
    if (setup_) setup_(*session);
    session->kcp_->setCurrent(current);
    if (!session->input(data, size)) return;  // nothing of a rejected datagram is kept
    sessions_.emplace(key, session);
    accepted_.push_back(std::move(session));
}

std::shared_ptr<UDPSession> UDPListener::Accept() {
    if (accepted_.empty()) return nullptr;
    auto session = std::move(accepted_.front());
    accepted_.pop_front();
    return session;
}

void UDPListener::Close(const UDPSession& session) {
    Key key{session.peer(), session.conv()};
    if (sessions_.erase(key) == 0) return;
    // The most recent conversations closed are remembered, so a long-running listener stays small.
    if (closed_.insert(key).second) closedOrder_.push_back(key);
    if (closedOrder_.size() > kRememberedClosed) {
        closed_.erase(closedOrder_.front());
        closedOrder_.pop_front();
    }
    std::erase_if(accepted_, [&](const auto& s) { return s.get() == &session; });
}

}  // namespace orvi
