// The server side of the KCP session layer: one UDP socket bound to a local address, carrying
// any number of KCP conversations. A conversation is named by its peer's address and its conv;
// the first datagram of a new pair that KCP accepts makes a session, which Accept() hands out.
// What a peer can make it keep is bounded: a datagram with a segment longer than the session's
// MTU allows is dropped whole (KCP would keep such a segment out of order for as long as the
// conversation lives, a window of them tens of MB), at most kMaxConversations run at once, and
// the out-of-order segments they hold together stay within kHeldSegmentBytes.
//
// Not thread-safe: the listener and its sessions are driven by one thread (the server's loop).
#pragma once

#include "sdk/mm/signal/kcp/UDPSession.h"
#include "sdk/mm/signal/kcp/UdpSocket.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace orvi {

class UDPListener {
public:
    // Applied to every new session before its first datagram (KCP settings, stream mode).
    using SessionSetup = std::function<void(UDPSession&)>;

    // Binds a non-blocking UDP socket to a numeric IPv4 or IPv6 literal and a port (0: one
    // chosen by the system). nullptr on failure.
    static std::unique_ptr<UDPListener> Listen(const char* ip, uint16_t port, SessionSetup setup = {});

    UDPListener(const UDPListener&) = delete;
    UDPListener& operator=(const UDPListener&) = delete;

    uint16_t port() const { return local_.port(); }
    const kcp::SocketAddress& localAddress() const { return local_; }
    int fd() const { return socket_->fd(); }
    // The shared socket's receive buffer in bytes (capped by the system).
    bool SetReadBuffer(int bytes) { return socket_->setReceiveBuffer(bytes); }

    // Reads every pending datagram and hands it to its conversation's session (making the
    // session when the pair is new and KCP accepts the datagram), then updates every session.
    void Update(uint32_t current);
    // The next session made since the last call, or nullptr.
    std::shared_ptr<UDPSession> Accept();
    // Ends a conversation: its session leaves the listener (a holder may still read what it
    // received) and later datagrams of the same peer and conv are ignored.
    void Close(const UDPSession& session);
    size_t sessionCount() const { return sessions_.size(); }
    // Out-of-order segments are held up to `bytes` across every conversation of the listener
    // (a window of MTU-sized segments is about 1.2 MB a conversation, 300 MB for all of them);
    // past it a conversation's out-of-order segments are dropped unacknowledged, as if lost.
    static constexpr std::size_t kHeldSegmentBytes = 32u << 20;
    void SetHeldLimit(std::size_t bytes) { heldBudget_->limit = bytes; }
    const kcp::HeldBudget& heldBudget() const { return *heldBudget_; }

private:
    using Key = std::pair<kcp::SocketAddress, uint32_t>;

    UDPListener(std::shared_ptr<kcp::UdpSocket> socket, const kcp::SocketAddress& local, SessionSetup setup)
        : socket_(std::move(socket)), local_(local), setup_(std::move(setup)) {}
    void dispatch(const kcp::SocketAddress& from, const char* data, size_t size, uint32_t current);

    std::shared_ptr<kcp::UdpSocket> socket_;  // shared with the sessions, which send through it
    kcp::SocketAddress local_;
    SessionSetup setup_;
    std::map<Key, std::shared_ptr<UDPSession>> sessions_;
    std::shared_ptr<kcp::HeldBudget> heldBudget_ =
        std::make_shared<kcp::HeldBudget>(kcp::HeldBudget{.limit = kHeldSegmentBytes});
    std::deque<std::shared_ptr<UDPSession>> accepted_;
    // Conversations served at once; a new peer beyond them is ignored (said once per episode).
    static constexpr std::size_t kMaxConversations = 256;
    bool refusingLogged_ = false;
    static constexpr std::size_t kRememberedClosed = 4096;
    std::set<Key> closed_;
    std::deque<Key> closedOrder_;  // closed_ by age
};

}  // namespace orvi
