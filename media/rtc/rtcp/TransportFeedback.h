// Transport-wide congestion control feedback (RTPFB, FMT 15; draft-holmer-rmcat-transport-wide-
// cc-extensions-01): for a run of transport-wide sequence numbers from a base, whether each packet
// arrived and, for those that did, the arrival time relative to the previous one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace webrtc {

struct TransportFeedback {
    static constexpr int64_t kDeltaTickUs = 250;        // receive deltas count quarter milliseconds
    static constexpr int64_t kReferenceTickUs = 64000;  // the reference time counts 64 ms

    uint32_t senderSsrc = 0;
    uint32_t mediaSsrc = 0;
    uint16_t baseSequenceNumber = 0;
    int32_t referenceTime = 0;  // 24-bit signed, in 64 ms ticks
    uint8_t feedbackCount = 0;
    // One entry per sequence number from the base: nullopt when not received, else the arrival
    // time minus that of the previous received packet (the first: minus the reference time), in
    // 250 µs ticks. Deltas of 0..255 travel in one byte, others in two (-32768..32767).
    std::vector<std::optional<int32_t>> deltas;

    // Arrival times (µs) of packets base, base+1, … as the receiver saw them; nullopt = lost.
    // Times must rise by less than 8.19 s between received packets (what two-byte deltas carry);
    // the generator starts a new feedback before that happens.
    static TransportFeedback fromArrivals(uint32_t senderSsrc, uint32_t mediaSsrc, uint16_t base,
                                          const std::vector<std::optional<int64_t>>& arrivalsUs,
                                          uint8_t feedbackCount);
    // The arrival times (µs, on the reference-time scale) the feedback describes.
    std::vector<std::optional<int64_t>> arrivalsUs() const;

    // The FCI after the sender and media SSRCs (without padding) and its reader; the reader
    // refuses a status count that the chunks do not cover, a reserved symbol, or deltas cut off.
    void appendFci(std::vector<uint8_t>& out) const;
    static std::optional<TransportFeedback> parseFci(uint32_t senderSsrc, uint32_t mediaSsrc,
                                                     std::span<const uint8_t> fci);

    bool operator==(const TransportFeedback&) const = default;
};

}  // namespace webrtc
