/*
 * Joins a KCP conversation to a UDP socket. Update feeds waiting datagrams to KCP and flushes what
 * it has to send, which reaches the socket through the output callback. Read and Write exchange
 * messages with KCP only and never touch the socket, so the owner must keep calling Update for
 * anything to move. Bad datagrams are counted and logged without ending the session.
 */
#include "sdk/mm/signal/kcp/UDPSession.h"

#include "platform/core/Log.h"
#include "sdk/mm/signal/kcp/DatagramWarnings.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <sys/socket.h>

using orvi::kcp::SocketAddress;
using orvi::kcp::UdpSocket;

namespace {

constexpr const char* kUDPSessionTag = "kcp";

// The conversation number comes from the system's random source, never from an unseeded
// generator, so two clients started alike do not share a conversation.
std::optional<uint32_t> randomConv() {
    try {
        std::random_device source;
        return static_cast<uint32_t>(source());
    } catch (const std::exception& e) {
        platform::logError(kUDPSessionTag, "no random source for the conversation number: {}", e.what());
        return std::nullopt;
    }
}

}  // namespace

UDPSession::UDPSession(std::shared_ptr<UdpSocket> socket, const SocketAddress& peer, bool connected,
                       uint32_t conv)
    : socket_(std::move(socket)), peer_(peer), connected_(connected), kcp_(ikcp_create(conv, this)) {
    ikcp_setoutput(kcp_.get(), &UDPSession::output);
}

UDPSession::~UDPSession() = default;

UDPSession* UDPSession::DialWithOptions(const char* ip, uint16_t port, size_t dataShards,
                                        size_t parityShards) {
    // Refused rather than ignored, so a caller that asks for error correction does not get a
    // session without it.
    if (dataShards != 0 || parityShards != 0) {
        platform::logWarn(kUDPSessionTag,
                          "forward error correction is not supported ({} data, {} parity shards)", dataShards,
                          parityShards);
        return nullptr;
    }
    const auto remote = SocketAddress::parse(ip, port);
    if (!remote) {
        platform::logWarn(kUDPSessionTag, "not a numeric IPv4 or IPv6 address: \"{}\"",
                          ip != nullptr ? ip : "");
        return nullptr;
    }
    auto socket = UdpSocket::connectTo(*remote);
    if (!socket) {
        platform::logWarn(kUDPSessionTag, "cannot open a UDP socket to {}: {}", remote->toString(),
                          std::strerror(errno));
        return nullptr;
    }
    const auto conv = randomConv();
    if (!conv) return nullptr;
    // The caller owns the returned session and releases it with Destroy.
    return new UDPSession(std::make_shared<UdpSocket>(std::move(*socket)), *remote, true, *conv);
}

void UDPSession::Destroy(UDPSession* session) {
    delete session;
}

int UDPSession::output(const char* buf, int len, ikcpcb* /*kcp*/, void* user) {
    auto* self = static_cast<UDPSession*>(user);
    const int fd = self->socket_->fd();
    // A lost or refused datagram is KCP's to resend; the result is not needed.
    if (self->connected_) return static_cast<int>(::send(fd, buf, static_cast<size_t>(len), MSG_NOSIGNAL));
    return static_cast<int>(
        ::sendto(fd, buf, static_cast<size_t>(len), MSG_NOSIGNAL, self->peer_.get(), self->peer_.length));
}

bool UDPSession::input(const char* data, size_t size) {
    const int rc = kcp_->input(data, static_cast<long>(size));
    if (rc == 0) return true;
    // Update ignores the result of input(), so a rejected datagram costs a count and perhaps a log
    // line, and the batch goes on.
    ++rejected_;
    orvi::kcp::warnDatagram("conversation {}: datagram of {} bytes from {} rejected ({})", kcp_->conv(), size,
                            peer_.toString(), rc);
    return false;
}

void UDPSession::Update(uint32_t current) {
    // Set before the datagrams go in, so that input and flush work with the same time.
    kcp_->setCurrent(current);
    if (connected_) {
        // Larger than the largest UDP payload, so recv never cuts a datagram short.
        char datagram[65536];
        for (;;) {
            const ssize_t n = ::recv(socket_->fd(), datagram, sizeof(datagram), 0);
            // EAGAIN ends the batch; a refusal reported by the system (nothing listens yet) is
            // not fatal either: KCP keeps resending until the server answers.
            if (n < 0) break;
            input(datagram, static_cast<size_t>(n));
        }
    }
    // Runs also when nothing arrived, since resends depend on time and not on incoming data.
    kcp_->flush();
}

ssize_t UDPSession::Read(char* buf, size_t len) {
    if (len == 0) return 0;
    if (buf == nullptr) return -1;
    // The rest of an earlier message goes out before KCP is asked for the next one, which keeps
    // the bytes in order.
    if (partialOffset_ < partial_.size()) {
        const size_t n = std::min(len, partial_.size() - partialOffset_);
        std::memcpy(buf, partial_.data() + partialOffset_, n);
        partialOffset_ += n;
        if (partialOffset_ == partial_.size()) {
            partial_.clear();
            partialOffset_ = 0;
        }
        return static_cast<ssize_t>(n);
    }
    int size = kcp_->peekSize();
    while (size == 0) {  // an empty message carries nothing to return
        // Takes the empty message out of the queue; returning its size of 0 would look like
        // "nothing to read" and leave it blocking the messages behind it.
        kcp_->recv(nullptr, 0);
        size = kcp_->peekSize();
    }
    // A negative size means no complete message is ready, which is not an error: callers see 0
    // here and a negative result only for failures.
    if (size < 0) return 0;
    if (static_cast<size_t>(size) <= len) return kcp_->recv(buf, size);
    // Too big for the caller's buffer: with len 60, a 100-byte message returns 60 now and the kept
    // 40 on the next call.
    partial_.resize(static_cast<size_t>(size));
    kcp_->recv(partial_.data(), size);
    std::memcpy(buf, partial_.data(), len);
    partialOffset_ = len;
    return static_cast<ssize_t>(len);
}

ssize_t UDPSession::Write(const char* buf, size_t len) {
    if (len == 0) return 0;
    // KCP's send takes an int length, so a larger size would not survive the cast.
    if (buf == nullptr || len > static_cast<size_t>(INT_MAX)) return -1;
    const int rc = kcp_->send(buf, static_cast<int>(len));
    if (rc < 0) return rc;
    // KCP takes the message whole or not at all, so there is no partial count. RtcUdpSignal::step
    // calls Update after writing to send it in the same pass.
    return static_cast<ssize_t>(len);
}

void UDPSession::SetStreamMode(bool enable) {
    kcp_->setStreamMode(enable);
}

bool UDPSession::SetDSCP(int dscp) {
    return socket_->setDscp(dscp);
}

bool UDPSession::SetReadBuffer(int bytes) {
    return socket_->setReceiveBuffer(bytes);
}
