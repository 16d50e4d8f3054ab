// The UDP socket and address helpers under the KCP session layer.
#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>

namespace orvi::kcp {

// A socket address parsed from a numeric IPv4 literal, else a numeric IPv6 literal.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    static std::optional<SocketAddress> parse(const char* ip, uint16_t port);
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
    sockaddr* get() { return reinterpret_cast<sockaddr*>(&storage); }
    int family() const { return storage.ss_family; }
    uint16_t port() const;
    bool operator==(const SocketAddress& other) const;
    bool operator<(const SocketAddress& other) const;
    std::string toString() const;  // "1.2.3.4:5" or "[::1]:5"
};

// Owns one non-blocking datagram socket; the descriptor is closed with the object.
class UdpSocket {
public:
    // A socket of the address's family, bound to it (`bindTo`) or connected to it (`connectTo`).
    static std::optional<UdpSocket> bindTo(const SocketAddress& local);
    static std::optional<UdpSocket> connectTo(const SocketAddress& remote);

    UdpSocket(UdpSocket&& other) noexcept : fd_(other.fd_), family_(other.family_) { other.fd_ = -1; }
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket();

    int fd() const { return fd_; }
    int family() const { return family_; }
    // The locally bound address (after bindTo with port 0, the port chosen by the system).
    std::optional<SocketAddress> localAddress() const;
    // Sets the DSCP bits of the traffic class (IPv4 type of service, IPv6 traffic class).
    bool setDscp(int dscp) const;
    // Asks for a receive buffer of `bytes` (the system caps it at its maximum, rmem_max).
    bool setReceiveBuffer(int bytes) const;

private:
    UdpSocket(int fd, int family) : fd_(fd), family_(family) {}
    static std::optional<UdpSocket> open(int family);

    int fd_ = -1;
    int family_ = 0;
};

}  // namespace orvi::kcp
