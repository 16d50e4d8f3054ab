/*
 * Demultiplexes one UDP socket into KCP conversations keyed by peer address and conv. Update()
 * drains the socket through dispatch(), which feeds a known session or makes and queues a new one,
 * and then updates the open sessions. A new session sits both in sessions_, which keeps it
 * running, and in accepted_, until Accept() hands it out. Close() takes it from both and remembers
 * its key, so late datagrams don't reopen it.
 */
#include "testing/loopback/UDPListener.h"

#include "platform/core/Log.h"
#include "sdk/mm/signal/kcp/DatagramWarnings.h"

#include <algorithm>
#include <cstring>
#include <sys/socket.h>

namespace orvi {

namespace {
constexpr const char* kUDPListenerTag = "kcp";

// True when a segment of the datagram carries more data than one segment of `mtu` holds (no
// sender that keeps to the conversation's MTU makes one). Malformed datagrams are KCP's to refuse.
bool carriesOversizedSegment(const char* data, size_t size, uint32_t mtu) {
    // With an MTU of 1400 and KCP's 24-byte header, a segment may carry 1376 bytes. An MTU no
    // larger than the header leaves 0, so any segment with data counts as oversized.
    const uint32_t mss = mtu > kcp::kOverhead ? mtu - kcp::kOverhead : 0;
    // The subtraction is unsigned and relies on off never passing size here; the break at the end
    // of the loop keeps that true when a length runs past the datagram.
    for (size_t off = 0; size - off >= kcp::kOverhead;) {
        // The data length is the header's last field, four little-endian bytes at offset 20: 60 05
        // 00 00 (hex) reads as 0x560, or 1376.
        const auto* p = reinterpret_cast<const unsigned char*>(data + off + 20);
        const uint32_t len =
            uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
        if (len > mss) return true;
        off += kcp::kOverhead + len;
        if (off > size) break;
    }
    return false;
}
}  // namespace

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
    // The address is read back from the socket because a requested port of 0 becomes a real one
    // only after the bind.
    const auto bound = socket->localAddress();
    if (!bound) return nullptr;
    return std::unique_ptr<UDPListener>(
        new UDPListener(std::make_shared<kcp::UdpSocket>(std::move(*socket)), *bound, std::move(setup)));
}

void UDPListener::Update(uint32_t current) {
    // Larger than the biggest UDP payload, so recvfrom doesn't cut a datagram short.
    char datagram[65536];
    for (;;) {
        kcp::SocketAddress from;
        // recvfrom overwrites the length with the sender's address size, so it is set to the full
        // capacity before each read.
        from.length = sizeof(from.storage);
        const ssize_t n = ::recvfrom(socket_->fd(), datagram, sizeof(datagram), 0, from.get(), &from.length);
        if (n < 0) break;  // EAGAIN ends the batch; other errors of a datagram socket are transient
        dispatch(from, datagram, static_cast<size_t>(n), current);
    }
    for (auto& [key, session] : sessions_) session->Update(current);
}

void UDPListener::dispatch(const kcp::SocketAddress& from, const char* data, size_t size, uint32_t current) {
    // Must come before ikcp_getconv, which reads the first four bytes unchecked. An empty datagram
    // ends here too.
    if (size < kcp::kOverhead) {
        kcp::warnDatagram("datagram of {} bytes from {} is shorter than a segment", size, from.toString());
        return;
    }
    Key key{from, ikcp_getconv(data)};
    // Checked before the session look-up, or a peer still retransmitting after Close() would open
    // a fresh session.
    if (closed_.count(key) != 0) return;
    auto it = sessions_.find(key);
    if (it != sessions_.end()) {
        if (carriesOversizedSegment(data, size, it->second->kcp_->mtu())) {
            kcp::warnDatagram("datagram from {} carries a segment over the MTU: dropped", from.toString());
            return;
        }
        // The clock is set before the input, so KCP times the acknowledgements in it by this pass
        // and not by the previous update.
        it->second->kcp_->setCurrent(current);
        it->second->input(data, size);
        return;
    }
    if (sessions_.size() >= kMaxConversations) {
        if (!refusingLogged_) {
            refusingLogged_ = true;
            platform::logWarn(kUDPListenerTag, "{} conversations open: new ones are ignored until one ends",
                              sessions_.size());
        }
        return;
    }
    // Reached only by a new pair while there is room, so the next time the listener fills up, the
    // warning is logged again.
    refusingLogged_ = false;
    std::shared_ptr<UDPSession> session(new UDPSession(socket_, from, false, key.second));
    // Setup runs before the size check because it may change the MTU which that check reads. The
    // session is not in sessions_ yet, so the early returns below simply discard it.
    if (setup_) setup_(*session);
    session->kcp_->setHeldBudget(heldBudget_);
    if (carriesOversizedSegment(data, size, session->kcp_->mtu())) {
        kcp::warnDatagram("datagram from {} carries a segment over the MTU: dropped", from.toString());
        return;
    }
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
    // The key is copied out first, since the erase may release the session's last owner.
    Key key{session.peer(), session.conv()};
    if (sessions_.erase(key) == 0) return;
    // The most recent conversations closed are remembered, so a long-running listener stays small.
    if (closed_.insert(key).second) closedOrder_.push_back(key);
    // The 4097th remembered key pushes out the oldest, whose peer and conv could then open a new
    // session.
    if (closedOrder_.size() > kRememberedClosed) {
        closed_.erase(closedOrder_.front());
        closedOrder_.pop_front();
    }
    // A session closed while still waiting must not be handed out by a later Accept().
    std::erase_if(accepted_, [&](const auto& s) { return s.get() == &session; });
}

}  // namespace orvi
