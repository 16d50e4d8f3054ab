// The UDP session layer over KCP: one KCP conversation carried by UDP datagrams, each KCP output
// datagram sent as one UDP datagram with no header of our own (no forward error correction).
//
// A dialled session owns a non-blocking UDP socket connected to its server and reads it itself
// in Update(). A session accepted by orvi::UDPListener (testing/loopback) shares the listener's socket; the
// listener reads that socket and hands each session its datagrams.
//
// Not thread-safe: a session is driven by one thread at a time (the owner of its loop).
#pragma once

#include "sdk/mm/signal/kcp/UdpSocket.h"
#include "sdk/mm/signal/kcp/ikcp.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace orvi {
class UDPListener;
}

class UDPSession {
public:
    // Opens a non-blocking UDP socket connected to `ip` (a numeric IPv4 literal, else a numeric
    // IPv6 literal) and `port`, with a fresh random conversation number. Forward error
    // correction is not supported: both shard counts must be 0. nullptr on any failure.
    static UDPSession* DialWithOptions(const char* ip, uint16_t port, size_t dataShards, size_t parityShards);
    // Releases a session: closes its socket (when it owns one) and frees its KCP state.
    static void Destroy(UDPSession* session);

    UDPSession(const UDPSession&) = delete;
    UDPSession& operator=(const UDPSession&) = delete;
    ~UDPSession();

    // Up to `len` bytes of the next message: 0 when none is complete, < 0 on a bad argument.
    // The rest of a message longer than `len` comes with the next calls.
    ssize_t Read(char* buf, size_t len);
    // Queues all `len` bytes as one message (in stream mode: appends them to the stream).
    // Returns len, or < 0 when KCP refuses it (a message of 128 segments or more). Writing 0
    // bytes queues nothing and returns 0.
    ssize_t Write(const char* buf, size_t len);
    // Reads every pending datagram into KCP (a dialled session), then runs KCP's timers and
    // sends what is due: acknowledgements, new data within the window, retransmissions.
    void Update(uint32_t current);
    void SetStreamMode(bool enable);
    // The IP traffic class: DSCP 0..63 (46 is expedited forwarding, type of service 184). An
    // accepted session shares its listener's socket, so this sets it for the whole listener.
    bool SetDSCP(int dscp);
    // The socket's receive buffer in bytes (capped by the system). Datagrams that arrive while the
    // buffer is full are dropped by the system and cost KCP a retransmission. An accepted session
    // shares its listener's socket (as for SetDSCP).
    bool SetReadBuffer(int bytes);

    ikcpcb* kcp() { return kcp_.get(); }
    uint32_t conv() const { return kcp_->conv(); }
    // The socket to wait on (the listener's for an accepted session).
    int fd() const { return socket_->fd(); }
    // The server of a dialled session, the client of an accepted one.
    const orvi::kcp::SocketAddress& peer() const { return peer_; }
    // Datagrams KCP rejected (foreign conversation, truncated, bad length or command).
    uint64_t rejectedDatagrams() const { return rejected_; }

private:
    friend class orvi::UDPListener;

    struct KcpRelease {
        void operator()(ikcpcb* kcp) const { ikcp_release(kcp); }
    };

    UDPSession(std::shared_ptr<orvi::kcp::UdpSocket> socket, const orvi::kcp::SocketAddress& peer,
               bool connected, uint32_t conv);
    static int output(const char* buf, int len, ikcpcb* kcp, void* user);
    // Hands one received datagram to KCP; false (and a log line) when KCP rejects it.
    bool input(const char* data, size_t size);

    std::shared_ptr<orvi::kcp::UdpSocket> socket_;
    orvi::kcp::SocketAddress peer_;
    bool connected_;
    std::unique_ptr<ikcpcb, KcpRelease> kcp_;
    std::vector<char> partial_;  // rest of a message that did not fit the reader's buffer
    size_t partialOffset_ = 0;
    uint64_t rejected_ = 0;
};
