/*
 * Moves one target bitrate up or down from reported loss, with separate timers limiting how often
 * it may rise or fall. Each change passes through clamp(), which applies the configured bounds and
 * the latest REMB, so the target stays in range whichever input arrives last.
 */
#include "media/rtc/transport/SendSideBandwidthEstimator.h"

#include "media/rtc/rtp/RtcClock.h"

#include <algorithm>

namespace webrtc {

namespace {
constexpr int kLowLoss = 256 * 2 / 100;   // 2 % of 256, rounded down: 5
constexpr int kHighLoss = 256 * 5 / 100;  // 5 %: 12
constexpr int64_t kIncreaseIntervalMs = 1000;
constexpr int64_t kDecreaseIntervalMs = 300;
constexpr double kIncreaseFactor = 1.08;
constexpr int64_t kIncreaseStepBps = 1000;
constexpr double kLossBackoff = 2.5;
}  // namespace

SendSideBandwidthEstimator::SendSideBandwidthEstimator(BandwidthEstimatorConfig config)
    : min_(std::max<int64_t>(config.minBitrateBps, 0)),
      max_(std::max(config.maxBitrateBps, min_)),
      target_(std::clamp(config.startBitrateBps, min_, max_)) {}

int64_t SendSideBandwidthEstimator::clamp(int64_t bps) const {
    int64_t upper = max_;
    if (remb_) upper = std::min(upper, *remb_);
    // The minimum is applied last, so it wins over a REMB below it.
    return std::max(min_, std::min(bps, upper));
}

void SendSideBandwidthEstimator::setBounds(int64_t minBitrateBps, int64_t maxBitrateBps) {
    min_ = std::max<int64_t>(minBitrateBps, 0);
    max_ = std::max(maxBitrateBps, min_);
    target_ = clamp(target_);
}

int64_t SendSideBandwidthEstimator::onReceiverReport(uint8_t fractionLost, std::optional<int64_t> rttMs) {
    const int64_t now = rtcNowMs();
    if (rttMs) rttMs_ = std::max<int64_t>(*rttMs, 0);
    if (fractionLost < kLowLoss) {
        if (!lastIncreaseMs_ || now - *lastIncreaseMs_ >= kIncreaseIntervalMs) {
            // The fixed step keeps a very small target growing: from 0, the factor alone would
            // stay at 0 for good.
            target_ = clamp(static_cast<int64_t>(target_ * kIncreaseFactor) + kIncreaseStepBps);
            lastIncreaseMs_ = now;
        }
    } else if (fractionLost > kHighLoss) {
        if (!lastDecreaseMs_ || now - *lastDecreaseMs_ >= kDecreaseIntervalMs + rttMs_) {
            // A report of 26 (about 10 %) gives 1 - 2.5 × 26 / 256 = 0.746; from 52 up the floor
            // of 0.5 applies.
            const double factor = std::max(0.5, 1.0 - kLossBackoff * fractionLost / 256.0);
            target_ = clamp(static_cast<int64_t>(target_ * factor));
            lastDecreaseMs_ = now;
            lastIncreaseMs_ = now;  // growth resumes a full interval after the last cut
        }
    }
    return target_;
}

int64_t SendSideBandwidthEstimator::onRemb(uint64_t bitrateBps) {
    // Capped before the cast, as a larger value would turn negative. A higher REMB only lifts the
    // cap; the target climbs there through later reports.
    remb_ = static_cast<int64_t>(std::min<uint64_t>(bitrateBps, INT64_MAX));
    target_ = clamp(target_);
    return target_;
}

}  // namespace webrtc
