/*
 * Collects arrival times by unwrapped transport sequence number and drains them into one feedback
 * per call. nextBase_ joins the calls: it marks where the next feedback starts, and onPacket()
 * drops anything below it.
 */
#include "media/rtc/transport/TransportFeedbackGenerator.h"

#include "media/rtc/rtp/RtpExtensions.h"
#include "platform/core/Clock.h"

#include <cmath>

namespace webrtc {

TransportFeedbackGenerator::TransportFeedbackGenerator(uint32_t senderSsrc, uint32_t mediaSsrc, uint8_t id)
    : senderSsrc_(senderSsrc), mediaSsrc_(mediaSsrc), id_(id) {}

void TransportFeedbackGenerator::onPacket(const RtpPacket& packet) {
    const auto seq = readTransportSequenceNumber(packet, id_);
    if (!seq) return;
    const int64_t key = unwrapper_.unwrap(*seq);
    if (nextBase_ && key < *nextBase_) return;  // already reported as lost
    // emplace keeps the first arrival time when a packet comes twice.
    arrivalsUs_.emplace(key, std::llround(platform::Clock::shared().monotonic() * 1e6));
}

std::optional<TransportFeedback> TransportFeedbackGenerator::makeFeedback() {
    if (arrivalsUs_.empty()) return std::nullopt;
    const int64_t last = arrivalsUs_.rbegin()->first;
    int64_t base = nextBase_ ? *nextBase_ : arrivalsUs_.begin()->first;
    // With base 0 and last 40000, base becomes 7234, which leaves exactly 32767 statuses; earlier
    // arrivals are skipped below.
    if (last - base + 1 > kMaxStatuses) base = last - kMaxStatuses + 1;  // a huge gap: report its end
    // Slots left empty mean not received: with nextBase_ 100 and arrivals 100 and 102, slot 1
    // stays empty and the next base is 103.
    std::vector<std::optional<int64_t>> arrivals(static_cast<size_t>(last - base + 1));
    for (const auto& [key, us] : arrivalsUs_) {
        if (key >= base) arrivals[static_cast<size_t>(key - base)] = us;
    }
    arrivalsUs_.clear();
    nextBase_ = last + 1;
    return TransportFeedback::fromArrivals(senderSsrc_, mediaSsrc_, static_cast<uint16_t>(base), arrivals,
                                           feedbackCount_++);
}

}  // namespace webrtc
