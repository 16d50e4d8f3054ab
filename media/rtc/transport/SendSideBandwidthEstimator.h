// A loss-based send-side bandwidth estimate, fed by the receiver reports and REMB that come back
// for a stream, and always kept between the configured minimum and maximum:
// - loss below 2 %: the target grows by 8 % (plus 1 kbit/s) at most once a second;
// - loss from 2 % to 5 %: the target holds;
// - loss above 5 %: the target shrinks by 2.5 × the loss (never by more than half) at most once
//   per 300 ms plus a round trip, so 10 % loss takes 25 % off per report and reaches the minimum
//   from three times above it in about four reports;
// - REMB: the receiver's estimate caps the target (but not below the minimum).
// Time from rtcNowMs(). Not thread-safe.
#pragma once

#include <cstdint>
#include <optional>

namespace webrtc {

struct BandwidthEstimatorConfig {
    int64_t minBitrateBps = 30000;
    int64_t startBitrateBps = 300000;
    int64_t maxBitrateBps = 2000000;
};

class SendSideBandwidthEstimator {
public:
    explicit SendSideBandwidthEstimator(BandwidthEstimatorConfig config = {});

    // Changes the bounds (a maximum below the minimum is raised to it); the target is clamped.
    void setBounds(int64_t minBitrateBps, int64_t maxBitrateBps);
    // A report block about the stream: its fraction lost (× 256) and the round trip it gave.
    // Returns the new target.
    int64_t onReceiverReport(uint8_t fractionLost, std::optional<int64_t> rttMs = std::nullopt);
    int64_t onRemb(uint64_t bitrateBps);

    int64_t targetBitrateBps() const { return target_; }

private:
    int64_t clamp(int64_t bps) const;

    int64_t min_;
    int64_t max_;
    int64_t target_;
    std::optional<int64_t> remb_;
    int64_t rttMs_ = 0;
    std::optional<int64_t> lastIncreaseMs_;
    std::optional<int64_t> lastDecreaseMs_;
};

}  // namespace webrtc
