// The room's ping sampler: one ICMP echo request a second to a host, each result reported in
// milliseconds, or -1 when a request fails or has no reply within 1.5 s (both times are
// SamplerTimings).
//
// Each sent request is remembered as an `OVPingItem` with its own send time; its reply is measured
// from that send, and a reply that comes after its request timed out is ignored (the request was
// already reported as -1). Results go to the delegate, then to the block, on the main thread.
//
//   auto tester = OVPingTester::initWithHostName("www.example.com");
//   tester->pingTesterBlock = [](float ms, const std::optional<platform::PingError>& e) { … };
//   tester->startPing();   // … later: tester->stopPing();
#pragma once

#include "foundation/device/SamplerTimings.h"
#include "platform/net/IcmpPing.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Timer;
}

class OVPingTesterDelegate {
public:
    virtual ~OVPingTesterDelegate() = default;
    virtual void didPingSucccessWithTime(float /*milliseconds*/,
                                         const std::optional<platform::PingError>& /*error*/) {}
};

// One echo request sent and not yet answered or timed out. Compared by identity.
struct OVPingItem {
    uint16_t sequence = 0;
    double sentAt = 0;  // platform::Clock monotonic seconds
};

class OVPingTester : public platform::IcmpPingDelegate, public std::enable_shared_from_this<OVPingTester> {
public:
    // Makes the echo object for a host; tests install their own (null restores the real one).
    using EchoFactory = std::function<std::shared_ptr<platform::IcmpPing>(const std::string& host)>;
    static void setEchoFactory(EchoFactory factory);

    // The time-out error: NSURLErrorDomain, code 111.
    static platform::PingError timeoutError();

    static std::shared_ptr<OVPingTester> initWithHostName(const std::string& hostName);
    ~OVPingTester() override;

    // Resolves the host and opens the socket; the first request goes out one interval after that.
    void startPing();
    // Stops the echo object and the send timer. Harmless when repeated.
    void stopPing();
    // Starts the repeating send timer unless one exists.
    void actionTimer();
    void sendPingData();

    std::weak_ptr<OVPingTesterDelegate> delegate;
    std::function<void(float, const std::optional<platform::PingError>&)> pingTesterBlock;

    const std::vector<std::shared_ptr<OVPingItem>>& pingItems() const { return pingItems_; }
    const std::shared_ptr<platform::Timer>& timer() const { return timer_; }
    const std::shared_ptr<platform::IcmpPing>& ping() const { return ping_; }

    // The echo object's callbacks.
    void simplePingDidStart(const std::string& address) override;
    void simplePingDidFail(const platform::PingError& error) override;
    void simplePingDidSendPacket(uint16_t sequence) override;
    void simplePingDidFailToSendPacket(uint16_t sequence, const platform::PingError& error) override;
    void simplePingDidReceiveReply(uint16_t sequence) override;
    void simplePingDidReceiveUnexpectedPacket() override;

private:
    OVPingTester() = default;
    const orvi::SamplerTimings timings_ = orvi::SamplerTimings::current();
    void report(float milliseconds, const std::optional<platform::PingError>& error);

    std::shared_ptr<platform::IcmpPing> ping_;
    std::vector<std::shared_ptr<OVPingItem>> pingItems_;
    std::shared_ptr<platform::Timer> timer_;
};
