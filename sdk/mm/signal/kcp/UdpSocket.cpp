/*
 * Turns numeric IP literals into socket addresses that can be compared and printed, and creates
 * and tunes the UDP sockets that use them. Both factories take the family from the given address,
 * go through open() and then bind or connect. Failure is reported as an empty optional or false.
 * The descriptor belongs to one UdpSocket at a time and passes on by move.
 */
#include "sdk/mm/signal/kcp/UdpSocket.h"

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <netinet/ip.h>
#include <tuple>
#include <unistd.h>

namespace orvi::kcp {

// Makes no name lookup: a host name or null gives nullopt. The port comes in host order and is
// stored in network order.
std::optional<SocketAddress> SocketAddress::parse(const char* ip, uint16_t port) {
    if (ip == nullptr) return std::nullopt;
    SocketAddress a;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a.storage);
    if (inet_pton(AF_INET, ip, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        a.length = sizeof(sockaddr_in);
        return a;
    }
    // The IPv4 attempt may have written where sockaddr_in6 keeps its flow information, so IPv6
    // starts from zeros.
    a.storage = {};
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.storage);
    if (inet_pton(AF_INET6, ip, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        a.length = sizeof(sockaddr_in6);
        return a;
    }
    return std::nullopt;
}

uint16_t SocketAddress::port() const {
    if (family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    if (family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
    return 0;
}

namespace {

// The fields that name a peer: family, address, port (and the IPv6 scope).
auto key(const SocketAddress& a) {
    // Raw address bytes, not the whole storage, so padding and IPv6 flow information cannot make
    // equal peers differ.
    std::string addr;
    uint32_t scope = 0;
    if (a.family() == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a.storage);
        addr.assign(reinterpret_cast<const char*>(&v4->sin_addr), sizeof(v4->sin_addr));
    } else if (a.family() == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a.storage);
        addr.assign(reinterpret_cast<const char*>(&v6->sin6_addr), sizeof(v6->sin6_addr));
        scope = v6->sin6_scope_id;
    }
    return std::make_tuple(a.family(), std::move(addr), a.port(), scope);
}

}  // namespace

bool SocketAddress::operator==(const SocketAddress& other) const {
    return key(*this) == key(other);
}
// Uses the same key as operator==, so ordering and equality agree in sorted containers.
bool SocketAddress::operator<(const SocketAddress& other) const {
    return key(*this) < key(other);
}

std::string SocketAddress::toString() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (family() == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, text, sizeof(text));
        return std::string(text) + ":" + std::to_string(port());
    }
    if (family() == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr, text, sizeof(text));
        return "[" + std::string(text) + "]:" + std::to_string(port());
    }
    return "?";
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        family_ = other.family_;
        // Without this, both objects would close the same descriptor.
        other.fd_ = -1;
    }
    return *this;
}

UdpSocket::~UdpSocket() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<UdpSocket> UdpSocket::open(int family) {
    // Setting the flags at creation leaves no moment when the socket is blocking or could leak
    // through exec.
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return std::nullopt;
    return UdpSocket(fd, family);
}

std::optional<UdpSocket> UdpSocket::bindTo(const SocketAddress& local) {
    auto sock = open(local.family());
    // When bind fails, leaving the function destroys sock and closes its descriptor.
    if (!sock || ::bind(sock->fd_, local.get(), local.length) != 0) return std::nullopt;
    return sock;
}

std::optional<UdpSocket> UdpSocket::connectTo(const SocketAddress& remote) {
    auto sock = open(remote.family());
    if (!sock || ::connect(sock->fd_, remote.get(), remote.length) != 0) return std::nullopt;
    return sock;
}

std::optional<SocketAddress> UdpSocket::localAddress() const {
    SocketAddress a;
    // Capacity on the way in; getsockname replaces it with the real length.
    a.length = sizeof(a.storage);
    if (::getsockname(fd_, a.get(), &a.length) != 0) return std::nullopt;
    return a;
}

bool UdpSocket::setDscp(int dscp) const {
    if (dscp < 0 || dscp > 63) return false;
    // DSCP fills the upper six bits of the byte, above the two ECN bits: 10 becomes 40, and 63
    // becomes 252.
    const int tos = dscp << 2;
    if (family_ == AF_INET6) return ::setsockopt(fd_, IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof(tos)) == 0;
    return ::setsockopt(fd_, IPPROTO_IP, IP_TOS, &tos, sizeof(tos)) == 0;
}

bool UdpSocket::setReceiveBuffer(int bytes) const {
    return ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)) == 0;
}

}  // namespace orvi::kcp
