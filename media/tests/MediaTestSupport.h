// Helpers of the media tests: a bare UDP peer on loopback that plays a media server byte by byte,
// a transport sink that records what the link reports, and the test control key.
#pragma once

#include "media/CSDKMediaTransportSink.h"
#include "media/MediaControlCipher.h"
#include "testing/loopback/MediaService.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace orvi::test {

using Bytes = std::vector<uint8_t>;

// Both ends of a test parse the same constant, so a bare peer can seal and open control messages
// that the loopback service understands. The dereference relies on that constant being a
// well-formed key.
inline MediaControlCipher::Key testKey() {
    return *MediaControlCipher::parseKey(orvi::loopback::MediaService::kTestControlKey);
}
inline void useTestKey() {
    orvi::loopback::MediaService::useTestKey();
}

// Address is numeric text and port is in host byte order, the same form sendTo takes, so a
// received datagram can be answered as it stands.
struct Datagram {
    Bytes bytes;
    std::string address;
    int port = 0;
};

// A UDP socket on 127.0.0.1 (or ::1) and an ephemeral port.
class UdpPeer {
public:
    // Throws when the socket cannot be made or bound, so a test ends at construction instead of
    // waiting on a dead peer.
    explicit UdpPeer(bool ipv6 = false) : ipv6_(ipv6) {
        fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) throw std::runtime_error("socket");
        // Zeroed storage leaves the port at 0, which asks the kernel for a free one, so tests
        // running side by side do not collide.
        sockaddr_storage addr{};
        socklen_t len;
        if (ipv6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            len = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&addr);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof *a;
        }
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0) throw std::runtime_error("bind");
        // The chosen port is known only after bind, so the address is read back over the same
        // storage.
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                           : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    }
    ~UdpPeer() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    int port() const { return port_; }
    std::string address() const { return ipv6_ ? "::1" : "127.0.0.1"; }

    // The next datagram within the time-out.
    std::optional<Datagram> receive(double timeoutSeconds = 2.0) {
        // Seconds become whole milliseconds, so 0.02 waits 20 ms and anything under 0.001 just
        // looks once. poll takes a negative time-out as endless; receiveType returns before it
        // would pass one on.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeoutSeconds * 1000)) <= 0) return std::nullopt;
        Datagram d;
        // 65536 bytes exceed the largest UDP payload, so nothing is cut off; the buffer then
        // shrinks to the length received. A datagram of length 0 is a valid result with empty
        // bytes, not a time-out.
        d.bytes.resize(65536);
        sockaddr_storage from{};
        socklen_t len = sizeof from;
        const auto n =
            ::recvfrom(fd_, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return std::nullopt;
        d.bytes.resize(static_cast<std::size_t>(n));
        char text[INET6_ADDRSTRLEN] = {};
        if (from.ss_family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&from)->sin6_addr, text, sizeof text);
            d.port = ntohs(reinterpret_cast<sockaddr_in6*>(&from)->sin6_port);
        } else {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&from)->sin_addr, text, sizeof text);
            d.port = ntohs(reinterpret_cast<sockaddr_in*>(&from)->sin_port);
        }
        d.address = text;
        return d;
    }

    // Datagrams whose last byte is `type`, skipping others, until the time-out.
    std::optional<Datagram> receiveType(uint8_t type, double timeoutSeconds = 2.0) {
        // One deadline covers the whole search, so skipped datagrams use up the allowance instead
        // of restarting it: with 2 s given and another type arriving after 1.5 s, 0.5 s is left.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        for (;;) {
            const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) return std::nullopt;
            auto d = receive(left);
            if (!d) return std::nullopt;
            // The empty check must come first, as back() on an empty vector is undefined.
            // Datagrams of other types are dropped here and cannot be received later.
            if (!d->bytes.empty() && d->bytes.back() == type) return d;
        }
    }

    // Drops whatever waits (late copies of requests already answered).
    void drain() {
        // Stops at the first 20 ms gap without a datagram, so the sender has to be quiet for this
        // to return.
        while (receive(0.02)) {
        }
    }

    // The address must be numeric text of this socket's own family, since inet_pton looks up no
    // names. The port comes in host order and is swapped here.
    void sendTo(const Bytes& bytes, const std::string& address, int port) {
        sockaddr_storage dest{};
        socklen_t len;
        if (ipv6_) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&dest);
            a->sin6_family = AF_INET6;
            inet_pton(AF_INET6, address.c_str(), &a->sin6_addr);
            a->sin6_port = htons(static_cast<uint16_t>(port));
            len = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&dest);
            a->sin_family = AF_INET;
            inet_pton(AF_INET, address.c_str(), &a->sin_addr);
            a->sin_port = htons(static_cast<uint16_t>(port));
            len = sizeof *a;
        }
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&dest), len);
    }
    // Goes out of the socket that received the request, so the other side sees the answer come
    // from the port it wrote to.
    void reply(const Datagram& to, const Bytes& bytes) { sendTo(bytes, to.address, to.port); }

private:
    bool ipv6_;
    int fd_ = -1;
    int port_ = 0;
};

// Records every report of the link.
class RecordingSink : public CSDKMediaTransportSink {
public:
    // The defaulted comparison lets a test check a whole list of reports against an expected one.
    struct Lost {
        int32_t direction, mediaType;
        uint32_t videoId, audioId;
        bool operator==(const Lost&) const = default;
    };
    struct Packet {
        char kind;  // 'v' video RTP, 'V' video RTCP, 'a' audio RTP, 'A' audio RTCP
        uint32_t streamId;
        int32_t senderId;
        Bytes bytes;
    };

    // Takes the same lock as the reading methods, so a report may arrive on another thread while
    // the test looks at the lists.
    void OnStreamLost(int32_t direction, int32_t mediaType, uint32_t videoId, uint32_t audioId) override {
        std::lock_guard lock(mu);
        lost.push_back({direction, mediaType, videoId, audioId});
    }
    void OnError(int32_t code, const std::string& text) override {
        std::lock_guard lock(mu);
        // Code and text are joined by a blank, so code 7 with "gone" is kept as "7 gone".
        errors.push_back(std::to_string(code) + " " + text);
    }
    // The four packet callbacks share one list through add, which keeps the order of arrival
    // across video, audio, RTP and RTCP.
    void OnVideoRtp(uint32_t id, int32_t sender, const uint8_t* p, std::size_t n) override {
        add('v', id, sender, p, n);
    }
    void OnVideoRtcp(uint32_t id, int32_t sender, const uint8_t* p, std::size_t n) override {
        add('V', id, sender, p, n);
    }
    void OnAudioRtp(uint32_t id, int32_t sender, const uint8_t* p, std::size_t n) override {
        add('a', id, sender, p, n);
    }
    void OnAudioRtcp(uint32_t id, int32_t sender, const uint8_t* p, std::size_t n) override {
        add('A', id, sender, p, n);
    }
    void OnReceiveRate(uint32_t id, int64_t rate) override {
        std::lock_guard lock(mu);
        rates.emplace_back(id, rate);
    }

    // Hands out a copy made under the lock; a reference would be read after the lock is gone,
    // while further reports may still grow the vector. The other list getters do the same.
    std::vector<Lost> lostReports() {
        std::lock_guard lock(mu);
        return lost;
    }
    std::vector<std::string> errorTexts() {
        std::lock_guard lock(mu);
        return errors;
    }
    std::vector<Packet> received() {
        std::lock_guard lock(mu);
        return packets;
    }
    std::vector<std::pair<uint32_t, int64_t>> receiveRates() {
        std::lock_guard lock(mu);
        return rates;
    }
    // Gives the count without copying the payloads, which suits a test that polls for it.
    std::size_t packetCount() {
        std::lock_guard lock(mu);
        return packets.size();
    }

private:
    // Copies the bytes, so the record does not depend on the caller's buffer after the callback
    // returns.
    void add(char kind, uint32_t id, int32_t sender, const uint8_t* p, std::size_t n) {
        std::lock_guard lock(mu);
        packets.push_back({kind, id, sender, Bytes(p, p + n)});
    }
    // Guards the four vectors below.
    std::mutex mu;
    std::vector<Lost> lost;
    std::vector<std::string> errors;
    std::vector<Packet> packets;
    std::vector<std::pair<uint32_t, int64_t>> rates;
};

// An RTP packet (version 2) with the given payload type, SSRC and payload size.
inline Bytes rtpPacket(uint32_t ssrc, uint8_t payloadType = 127, std::size_t payload = 20, uint16_t seq = 1) {
    // Twelve bytes are the fixed RTP header, so the default payload of 20 gives 32 bytes. The
    // timestamp, bytes 4 to 7, is not set below and keeps the filler.
    Bytes p(12 + payload, 0xAB);
    // Version 2 sits in the top two bits; padding, extension and contributing sources are all off.
    p[0] = 0x80;
    // The marker is the top bit of this byte, so payload types up to 127 leave it clear.
    p[1] = payloadType;
    // Network order, high byte first: sequence 258 becomes 1, 2.
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    // High byte first again: i = 0 shifts by 24 and i = 3 by 0, so 0x01020304 lands in bytes 8 to
    // 11 as 1, 2, 3, 4.
    for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    return p;
}

// An RTCP receiver report (packet type 201) from the SSRC.
inline Bytes rtcpPacket(uint32_t ssrc) {
    // Only the common header and the sender's SSRC, with no report blocks; the zero count sits in
    // the low bits of the first byte.
    Bytes p(8, 0);
    p[0] = 0x80;
    p[1] = 201;
    // RTCP gives the length in 32-bit words less one: 8 bytes are 2 words, hence 1.
    p[3] = 1;
    // The sender's SSRC follows the 4-byte header directly, at offset 4 and not at 8 as in RTP.
    for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    return p;
}

}  // namespace orvi::test
