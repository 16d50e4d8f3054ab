// The receiving side of transport-wide congestion control: notes when each packet carrying a
// transport-wide sequence number arrived and turns that into feedback packets for the sender,
// one per call (the stream calls it every 100 ms or so). Each feedback continues where the last
// one ended, so a packet missing then is reported lost, and one that arrives later is not reported.
#pragma once

#include "media/rtc/rtcp/TransportFeedback.h"
#include "media/rtc/rtp/RtpConstants.h"
#include "media/rtc/rtp/RtpPacket.h"
#include "media/rtc/rtp/SequenceNumber.h"

#include <cstdint>
#include <map>
#include <optional>

namespace webrtc {

class TransportFeedbackGenerator {
public:
    TransportFeedbackGenerator(uint32_t senderSsrc, uint32_t mediaSsrc,
                               uint8_t id = kTransportSequenceNumberId);

    // Notes the packet's arrival now (platform::Clock); packets without the extension are ignored.
    void onPacket(const RtpPacket& packet);
    // Feedback on everything noted since the last call; nullopt when nothing new arrived.
    std::optional<TransportFeedback> makeFeedback();

private:
    static constexpr int64_t kMaxStatuses = 0x7FFF;

    uint32_t senderSsrc_;
    uint32_t mediaSsrc_;
    uint8_t id_;
    SequenceNumberUnwrapper unwrapper_;
    std::map<int64_t, int64_t> arrivalsUs_;
    std::optional<int64_t> nextBase_;
    uint8_t feedbackCount_ = 0;
};

}  // namespace webrtc
