/*
 * Sends ICMP echo requests to one host and reports starts, sends, replies and failures to a
 * delegate. start() resolves the host on a background queue, and the main queue then opens a
 * socket and starts a reader thread. That thread sorts incoming datagrams and posts its verdicts
 * back to the main queue. The queued tasks hold a small shared block with a stop flag and a weak
 * owner, so late results are dropped once the ping is stopped or gone. Shutdown wakes the reader
 * through an eventfd before the descriptors are closed.
 */
#include "platform/net/IcmpPing.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/net/HostResolver.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <linux/icmp.h>
#include <mutex>
#include <netdb.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <random>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

constexpr uint8_t kEchoRequest4 = 8, kEchoReply4 = 0;
constexpr uint8_t kEchoRequest6 = 128, kEchoReply6 = 129;
constexpr size_t kHeaderSize = 8;
constexpr char kPayload[] = "Orvi ping payload: 56 bytes of echo data for round trips";
constexpr size_t kPayloadSize = 56;
// The packet buffer, the copy into it and the size test in judge() rely on this length; with the
// 8-byte header a message is 64 bytes.
static_assert(sizeof(kPayload) - 1 == kPayloadSize);

PingError posixError(int err) {
    return {"NSPOSIXErrorDomain", err, std::strerror(err)};
}

PingError hostError(std::string_view host, std::string_view why) {
    return {"kCFErrorDomainCFNetwork", 2, fmt::format("cannot resolve {}: {}", host, why)};
}

// Internet checksum: adds big-endian 16-bit words, folds the carries back in and inverts the
// result. For FF FF 00 01 the sum is 0x10000, which folds to 1 and gives 0xFFFE. An odd last byte
// counts as the high half of a word. Running it over a message that already holds its correct
// checksum gives 0, which judge() uses.
uint16_t checksum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (size % 2 == 1) sum += static_cast<uint32_t>(data[size - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum & 0xFFFF);
}

// State shared by the echo object and its reader thread.
struct Shared {
    std::atomic<bool> stopped{false};
    // Weak, so that a queued task or the reader thread does not keep the ping alive. It is set in
    // start() before the block is handed to another thread.
    std::weak_ptr<IcmpPing> owner;
};

// Must be owned by a shared_ptr before start() is called; otherwise weak_from_this() is empty and
// the resolved address is dropped.
class RawIcmpPing final : public IcmpPing, public std::enable_shared_from_this<RawIcmpPing> {
public:
    RawIcmpPing(std::string host, PingAddressStyle style, PingResolver resolver)
        : host_(std::move(host)), style_(style), resolver_(std::move(resolver)) {
        std::random_device rd;
        identifier_ = static_cast<uint16_t>(rd());
    }
    ~RawIcmpPing() override { closeSocket(); }

    // Works once per object; later calls return at once, even after stop(). The background task
    // captures copies instead of this, because the ping may be destroyed while a slow lookup is
    // still running.
    void start() override {
        if (started_) return;
        started_ = true;
        shared_->owner = weak_from_this();
        auto shared = shared_;
        auto resolver = resolver_;
        auto host = host_;
        auto style = style_;
        platform::DispatchQueue::global()->async([shared, resolver, host, style] {
            auto result = resolver(host, style);
            platform::dispatchMain([shared, result = std::move(result)]() mutable {
                if (shared->stopped) return;
                // The locked pointer keeps the ping alive until resolved() returns.
                if (auto self = std::static_pointer_cast<RawIcmpPing>(shared->owner.lock()))
                    self->resolved(std::move(result));
            });
        });
    }

    // The flag is set before the socket is closed, so tasks already queued on the main queue see
    // it and report nothing. It is not cleared again, so a stopped ping cannot be restarted.
    void stop() override {
        shared_->stopped = true;
        closeSocket();
    }

    void sendPing() override {
        // A number is used up even if the send fails, so each outcome can be matched to its call.
        // After 65535 the counter wraps to 0.
        const uint16_t seq = nextSequence_++;
        // There is no descriptor until the address is resolved and the socket is open, nor after
        // stop().
        if (fd_ < 0) {
            if (auto d = delegate()) d->simplePingDidFailToSendPacket(seq, posixError(ENOTCONN));
            return;
        }
        // Zeroed so that the code field is 0 and the checksum field counts as 0 while the checksum
        // is computed.
        uint8_t packet[kHeaderSize + kPayloadSize] = {};
        packet[0] = v6_ ? kEchoRequest6 : kEchoRequest4;
        // Identifier and sequence go out high byte first, the order judge() reads them in;
        // sequence 258 becomes the bytes 1 and 2.
        packet[4] = static_cast<uint8_t>(identifier_ >> 8);
        packet[5] = static_cast<uint8_t>(identifier_);
        packet[6] = static_cast<uint8_t>(seq >> 8);
        packet[7] = static_cast<uint8_t>(seq);
        std::memcpy(packet + kHeaderSize, kPayload, kPayloadSize);
        if (!v6_) {  // the kernel fills the ICMPv6 checksum itself
            const uint16_t sum = checksum(packet, sizeof packet);
            packet[2] = static_cast<uint8_t>(sum >> 8);
            packet[3] = static_cast<uint8_t>(sum);
        }
        // MSG_DONTWAIT keeps a full send buffer from blocking the caller; that case is reported as
        // a failed send.
        const ssize_t n = ::sendto(fd_, packet, sizeof packet, MSG_NOSIGNAL | MSG_DONTWAIT,
                                   reinterpret_cast<const sockaddr*>(&address_), addressLength_);
        auto d = delegate();
        if (n == static_cast<ssize_t>(sizeof packet)) {
            if (d) d->simplePingDidSendPacket(seq);
        } else if (d) {
            // A short send sets no errno, so it is reported as EMSGSIZE.
            d->simplePingDidFailToSendPacket(seq, posixError(n < 0 ? errno : EMSGSIZE));
        }
    }

private:
    // Uses only the first address and tries no other if that one fails. A delegate that is set
    // hears either simplePingDidFail or simplePingDidStart from here.
    void resolved(Result<std::vector<std::string>, PingError> result) {
        if (!result.ok() || result.value().empty()) {
            auto error = result.ok() ? hostError(host_, "no address") : result.error();
            if (auto d = delegate()) d->simplePingDidFail(error);
            return;
        }
        const std::string& text = result.value().front();
        std::memset(&address_, 0, sizeof address_);
        if (auto* a4 = reinterpret_cast<sockaddr_in*>(&address_);
            inet_pton(AF_INET, text.c_str(), &a4->sin_addr) == 1) {
            a4->sin_family = AF_INET;
            addressLength_ = sizeof(sockaddr_in);
            v6_ = false;
        } else if (auto* a6 = reinterpret_cast<sockaddr_in6*>(&address_);
                   inet_pton(AF_INET6, text.c_str(), &a6->sin6_addr) == 1) {
            a6->sin6_family = AF_INET6;
            addressLength_ = sizeof(sockaddr_in6);
            v6_ = true;
        } else {
            if (auto d = delegate()) d->simplePingDidFail(hostError(host_, "not a numeric address"));
            return;
        }
        if (int err = openSocket(); err != 0) {
            if (auto d = delegate()) d->simplePingDidFail(posixError(err));
            return;
        }
        if (auto d = delegate()) d->simplePingDidStart(text);
    }

    // Returns 0 or an errno value. The descriptors are stored only once both exist, so a failure
    // leaves fd_ at -1.
    int openSocket() {
        const int family = v6_ ? AF_INET6 : AF_INET;
        const int proto = v6_ ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
        int fd = ::socket(family, SOCK_RAW | SOCK_CLOEXEC, proto);
        // Recorded before the fallback below, so it stays false for a datagram socket; judge()
        // needs it to know whether an IP header comes first.
        raw_ = fd >= 0;
        // Raw sockets need a privilege. Only a permission error leads to the unprivileged ping
        // socket; other errors are returned.
        if (fd < 0 && (errno == EPERM || errno == EACCES))
            fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, proto);
        if (fd < 0) return errno;
        if (raw_ && !v6_) {
            icmp_filter filter{};
            // A set bit blocks that ICMP type. Echo reply is type 0, so the mask is 0xFFFFFFFE.
            filter.data = ~(1u << kEchoReply4);  // let only echo replies through
            ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
        } else if (raw_) {
            icmp6_filter filter{};
            ICMP6_FILTER_SETBLOCKALL(&filter);
            ICMP6_FILTER_SETPASS(kEchoReply6, &filter);
            ::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
        }
        const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) {
            // Saved first because close() may overwrite errno.
            const int err = errno;
            ::close(fd);
            return err;
        }
        fd_ = fd;
        wakeFd_ = wake;
        // The thread gets its own copies of the descriptors, but judge() reads identifier_, raw_
        // and v6_ through this, so those must be final before the thread starts.
        reader_ = std::thread([this, fd, wake, shared = shared_] { readLoop(fd, wake, shared); });
        return 0;
    }

    // Wakes and joins the reader before closing anything; closing first would let the system reuse
    // a descriptor number the reader is still polling. A second call, as when the destructor
    // follows stop(), finds no thread and no descriptors and does nothing.
    void closeSocket() {
        if (reader_.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
            // A thread cannot join itself; std::thread::join would throw.
            if (reader_.get_id() == std::this_thread::get_id()) {
                reader_.detach();
            } else {
                reader_.join();
            }
        }
        if (fd_ >= 0) ::close(fd_);
        if (wakeFd_ >= 0) ::close(wakeFd_);
        fd_ = wakeFd_ = -1;
    }

    // Reader thread: one datagram at a time, judged here, reported on the main queue.
    void readLoop(int fd, int wake, std::shared_ptr<Shared> shared) const {
        // Large enough for the biggest IPv4 packet, 65535 bytes, so recv() does not cut one short.
        uint8_t buf[65536];
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        while (!shared->stopped) {
            // Waits without a timeout, so the eventfd is what ends an idle wait.
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // Tested before the socket, so shutdown wins even when datagrams are waiting.
            if (fds[1].revents != 0) break;
            if ((fds[0].revents & POLLIN) == 0) continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) continue;
            const Verdict v = judge(buf, static_cast<size_t>(n));
            if (v.kind == Verdict::Foreign) continue;
            platform::dispatchMain([shared, v] {
                // Checked again here because stop() may have run after the verdict was queued.
                if (shared->stopped) return;
                auto owner = shared->owner.lock();
                auto d = owner ? owner->delegate() : nullptr;
                if (!d) return;
                if (v.kind == Verdict::Reply) {
                    d->simplePingDidReceiveReply(v.sequence);
                } else {
                    d->simplePingDidReceiveUnexpectedPacket();
                }
            });
        }
    }

    // Unexpected packets are reported to the delegate, while Foreign ones are dropped without
    // notice.
    struct Verdict {
        enum Kind { Reply, Unexpected, Foreign } kind = Foreign;
        uint16_t sequence = 0;
    };

    Verdict judge(const uint8_t* data, size_t size) const {
        if (raw_ && !v6_) {  // a raw IPv4 socket delivers the IP header too
            if (size < sizeof(iphdr)) return {Verdict::Unexpected};
            // The low four bits give the header length in 32-bit words: a first byte of 0x45 means
            // 5 * 4 = 20 bytes. The bounds test keeps the skip inside the datagram.
            const size_t ihl = static_cast<size_t>(data[0] & 0x0F) * 4;
            if (ihl < sizeof(iphdr) || ihl > size) return {Verdict::Unexpected};
            data += ihl;
            size -= ihl;
        }
        if (size < kHeaderSize) return {Verdict::Unexpected};
        // A raw socket also receives replies meant for other programs. The identifier is compared
        // before type, checksum and payload so that those count as foreign rather than unexpected.
        const uint16_t id = static_cast<uint16_t>(data[4] << 8 | data[5]);
        // The unprivileged ping socket rewrites the identifier and filters replies itself.
        if (raw_ && id != identifier_) return {Verdict::Foreign};
        if (data[0] != (v6_ ? kEchoReply6 : kEchoReply4) || data[1] != 0) return {Verdict::Unexpected};
        // Skipped for IPv6, whose checksum also covers a pseudo-header that is not in this buffer.
        if (!v6_ && checksum(data, size) != 0) return {Verdict::Unexpected};
        if (size != kHeaderSize + kPayloadSize ||
            std::memcmp(data + kHeaderSize, kPayload, kPayloadSize) != 0) {
            return {Verdict::Unexpected};
        }
        return {Verdict::Reply, static_cast<uint16_t>(data[6] << 8 | data[7])};
    }

    std::string host_;
    PingAddressStyle style_;
    PingResolver resolver_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    bool started_ = false;
    uint16_t identifier_ = 0;
    uint16_t nextSequence_ = 0;
    sockaddr_storage address_{};
    socklen_t addressLength_ = 0;
    bool v6_ = false;
    bool raw_ = false;
    int fd_ = -1;
    int wakeFd_ = -1;
    std::thread reader_;
};

}  // namespace

// Applies the HostResolver rules before asking the system. The lookup can block, which is why
// start() runs the resolver on a background queue.
PingResolver systemPingResolver() {
    return
        [](const std::string& host, PingAddressStyle style) -> Result<std::vector<std::string>, PingError> {
            std::string name = host;
            auto answer = HostResolver::lookup(host);
            switch (answer.kind) {
                case HostResolver::Answer::Kind::Unknown:
                    return platform::makeErr(hostError(host, "unknown host"));
                case HostResolver::Answer::Kind::Refused:
                    return platform::makeErr(hostError(host, "address not allowed"));
                case HostResolver::Answer::Kind::Address:
                    // Only the lookup uses the mapped address; errors still name the host that was
                    // asked for.
                    name = answer.address;
                    break;
                case HostResolver::Answer::Kind::System:
                    break;
            }
            addrinfo hints{};
            hints.ai_family = style == PingAddressStyle::IPv4   ? AF_INET
                              : style == PingAddressStyle::IPv6 ? AF_INET6
                                                                : AF_UNSPEC;
            // Naming one socket type keeps getaddrinfo from listing the same address once for each
            // type.
            hints.ai_socktype = SOCK_RAW;
            addrinfo* list = nullptr;
            if (int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &list); rc != 0) {
                return platform::makeErr(hostError(host, gai_strerror(rc)));
            }
            std::vector<std::string> out;
            for (auto* a = list; a != nullptr; a = a->ai_next) {
                char text[INET6_ADDRSTRLEN] = {};
                const void* src =
                    a->ai_family == AF_INET
                        ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr)
                        : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
                // Other families are skipped here, before the pointer chosen above is read. The
                // system's order is kept, and resolved() takes the first entry.
                if ((a->ai_family == AF_INET || a->ai_family == AF_INET6) &&
                    inet_ntop(a->ai_family, src, text, sizeof text)) {
                    out.emplace_back(text);
                }
            }
            ::freeaddrinfo(list);
            if (out.empty()) return platform::makeErr(hostError(host, "no address"));
            return out;
        };
}

// An empty resolver is replaced by the system one, so start() has something to call.
std::shared_ptr<IcmpPing> makeIcmpPing(std::string host, PingAddressStyle style, PingResolver resolver) {
    return std::make_shared<RawIcmpPing>(std::move(host), style,
                                         resolver ? std::move(resolver) : systemPingResolver());
}

}  // namespace platform
