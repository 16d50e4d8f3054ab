// ICMP echo for the ping tester: resolves a host, opens an ICMP socket (raw when the process may,
// else the kernel's unprivileged ping socket), sends echo requests with increasing sequence numbers
// and reports what happens to a delegate on the main queue.
//
// `IcmpPing` is the echo object the tester talks to; tests hand the tester their own echo object or
// resolver. The real one (`makeIcmpPing`) speaks IPv4 and IPv6; a reader thread waits on the socket
// and posts each reply to the main queue. Only echo replies carrying this object's identifier and
// payload count; another socket's replies (a raw socket sees every one) are ignored.
#pragma once

#include "platform/core/Result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct PingError {
    std::string domain;  // "NSURLErrorDomain", "NSPOSIXErrorDomain", "kCFErrorDomainCFNetwork"
    int64_t code = 0;
    std::string description;
};

// Callbacks of an echo object, on the main queue.
class IcmpPingDelegate {
public:
    virtual ~IcmpPingDelegate() = default;
    virtual void simplePingDidStart(const std::string& /*address*/) {}
    virtual void simplePingDidFail(const PingError& /*error*/) {}
    virtual void simplePingDidSendPacket(uint16_t /*sequence*/) {}
    virtual void simplePingDidFailToSendPacket(uint16_t /*sequence*/, const PingError& /*error*/) {}
    virtual void simplePingDidReceiveReply(uint16_t /*sequence*/) {}
    virtual void simplePingDidReceiveUnexpectedPacket() {}
};

enum class PingAddressStyle { Any, IPv4, IPv6 };

class IcmpPing {
public:
    virtual ~IcmpPing() = default;
    void setDelegate(std::weak_ptr<IcmpPingDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<IcmpPingDelegate> delegate() const { return delegate_.lock(); }

    // Resolves the host and opens the socket; reports started or failed. Main thread.
    virtual void start() = 0;
    // Closes the socket; nothing is reported afterwards. Idempotent. Main thread.
    virtual void stop() = 0;
    // Sends one echo request; reports sent or failed to send before it returns. Main thread.
    virtual void sendPing() = 0;

private:
    std::weak_ptr<IcmpPingDelegate> delegate_;
};

// Resolves a host name or literal to numeric addresses (first preferred). May block; the echo object
// calls it off the main thread.
using PingResolver =
    std::function<Result<std::vector<std::string>, PingError>(const std::string& host, PingAddressStyle)>;

// The system's resolver under the process's name rules (HostResolver: mapped names,
// names marked unknown, loopback-only mode).
PingResolver systemPingResolver();

std::shared_ptr<IcmpPing> makeIcmpPing(std::string host, PingAddressStyle style = PingAddressStyle::Any,
                                       PingResolver resolver = {});

}  // namespace platform
