// RTCP packets and compound packets: sender and receiver reports, SDES (RFC 3550), generic NACK
// and PLI (RFC 4585), REMB (draft-alvestrand-rmcat-remb) and transport-wide feedback. The wire
// structs below are read and written in place; the packet structs are plain values.
#pragma once

#include "media/rtc/rtcp/TransportFeedback.h"
#include "media/rtc/rtp/ByteIo.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace webrtc {

namespace rtcp {
enum PacketType : uint8_t {
    kSenderReport = 200,
    kReceiverReport = 201,
    kSdes = 202,
    kBye = 203,
    kRtpFeedback = 205,      // FMT 1 generic NACK, FMT 15 transport-wide feedback
    kPayloadFeedback = 206,  // FMT 1 PLI, FMT 15 application layer (REMB)
};
constexpr uint8_t kNackFormat = 1;
constexpr uint8_t kTransportFeedbackFormat = 15;
constexpr uint8_t kPliFormat = 1;
constexpr uint8_t kAfbFormat = 15;
}  // namespace rtcp

struct [[gnu::packed]] RtcpHeaderWire {
    uint8_t vpc;  // version (2 bits), padding, count or format (5 bits)
    uint8_t packetType;
    Be16 lengthWords;  // length in 32-bit words minus one

    uint8_t version() const { return vpc >> 6; }
    bool padding() const { return (vpc & 0x20) != 0; }
    uint8_t count() const { return vpc & 0x1F; }
    size_t packetSize() const { return (size_t{lengthWords.get()} + 1) * 4; }
};
static_assert(sizeof(RtcpHeaderWire) == 4);

struct [[gnu::packed]] SenderInfoWire {
    Be32 ntpSeconds;
    Be32 ntpFraction;
    Be32 rtpTimestamp;
    Be32 packetCount;
    Be32 octetCount;
};
static_assert(sizeof(SenderInfoWire) == 20);

struct [[gnu::packed]] ReportBlockWire {
    Be32 ssrc;
    uint8_t fractionLost;
    uint8_t cumulativeLost[3];  // 24-bit signed
    Be32 extendedHighestSequenceNumber;
    Be32 jitter;
    Be32 lastSenderReport;
    Be32 delaySinceLastSenderReport;

    int32_t packetsLost() const {
        const uint32_t v = loadBe24(cumulativeLost);
        return static_cast<int32_t>(v & 0x800000 ? v - 0x1000000 : v);
    }
    void setPacketsLost(int32_t lost) { storeBe24(cumulativeLost, static_cast<uint32_t>(lost) & 0xFFFFFF); }
};
static_assert(sizeof(ReportBlockWire) == 24);

// 64-bit NTP time (seconds since 1900 and a binary fraction).
struct NtpTime {
    uint32_t seconds = 0;
    uint32_t fraction = 0;

    static NtpTime fromWallMs(int64_t wallMs);
    int64_t toWallMs() const;
    // The middle 32 bits, as the LSR and DLSR fields count time (1/65536 s).
    uint32_t compact() const { return (seconds << 16) | (fraction >> 16); }
    bool operator==(const NtpTime&) const = default;
};

struct ReportBlock {
    uint32_t sourceSsrc = 0;
    uint8_t fractionLost = 0;  // lost / expected since the previous report, × 256
    int32_t packetsLost = 0;   // cumulative, 24-bit signed (duplicates can make it negative)
    uint32_t extendedHighestSequenceNumber = 0;
    uint32_t jitter = 0;                      // interarrival jitter in RTP timestamp units
    uint32_t lastSenderReport = 0;            // compact NTP of the last SR received, 0 if none
    uint32_t delaySinceLastSenderReport = 0;  // 1/65536 s
    bool operator==(const ReportBlock&) const = default;
};

struct SenderReport {
    uint32_t senderSsrc = 0;
    NtpTime ntp;
    uint32_t rtpTimestamp = 0;
    uint32_t packetCount = 0;
    uint32_t octetCount = 0;
    std::vector<ReportBlock> reportBlocks;  // at most 31
    bool operator==(const SenderReport&) const = default;
};

struct ReceiverReport {
    uint32_t senderSsrc = 0;
    std::vector<ReportBlock> reportBlocks;  // at most 31
    bool operator==(const ReceiverReport&) const = default;
};

// Source descriptions; only the CNAME item is kept (others are skipped when read).
struct Sdes {
    struct Chunk {
        uint32_t ssrc = 0;
        std::string cname;  // at most 255 bytes
        bool operator==(const Chunk&) const = default;
    };
    std::vector<Chunk> chunks;  // at most 31
    bool operator==(const Sdes&) const = default;
};

struct Nack {
    uint32_t senderSsrc = 0;
    uint32_t mediaSsrc = 0;
    std::vector<uint16_t> sequenceNumbers;  // in the order of the wire items
    bool operator==(const Nack&) const = default;
};

struct Pli {
    uint32_t senderSsrc = 0;
    uint32_t mediaSsrc = 0;
    bool operator==(const Pli&) const = default;
};

struct Remb {
    uint32_t senderSsrc = 0;
    uint64_t bitrateBps = 0;      // sent as an 18-bit mantissa and 6-bit exponent (rounded down)
    std::vector<uint32_t> ssrcs;  // at most 255
    bool operator==(const Remb&) const = default;
};

using RtcpPacket = std::variant<SenderReport, ReceiverReport, Sdes, Nack, Pli, Remb, TransportFeedback>;

// Reads a compound packet. The whole datagram is refused (nullopt, with a log line) when any
// packet in it has a version other than 2, a length running past the end or too short for what
// its header announces, bad padding, or SDES items running past their packet; nothing in it is
// then returned. Packets of other types and formats (BYE, APP, FIR …) are skipped.
std::optional<std::vector<RtcpPacket>> parseRtcp(std::span<const uint8_t> data);

// Writes one packet or a compound packet (in the given order; RFC 3550 wants a report first and
// an SDES with the CNAME in it). Lists longer than a packet can say are cut to the limit.
void appendRtcp(std::vector<uint8_t>& out, const RtcpPacket& packet);
std::vector<uint8_t> serializeRtcp(const std::vector<RtcpPacket>& packets);

}  // namespace webrtc
