// What the call's streams share: the transport-wide sequence number's extension id, the random
// first sequence numbers, and the receive side every receive stream keeps of its incoming RTP.
// Private to call/ (Call.cpp and the stream files).
#pragma once

#include "media/rtc/call/Call.h"
#include "media/rtc/call/Transport.h"
#include "media/rtc/rtcp/ReceiveStatistics.h"
#include "media/rtc/rtcp/RtcpPackets.h"
#include "media/rtc/rtp/RtpConstants.h"
#include "media/rtc/rtp/RtpPacket.h"
#include "media/rtc/transport/NackRequester.h"
#include "media/rtc/transport/TransportFeedbackGenerator.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <variant>
#include <vector>

namespace webrtc {

constexpr std::string_view kCallTag = "Call";
constexpr int64_t kReceiverReportMs = 500;
constexpr int64_t kSenderReportMs = 1000;
constexpr int64_t kFeedbackMs = 100;

inline std::optional<uint8_t> transportSequenceId(const std::vector<RtpExtension>& extensions) {
    for (const auto& e : extensions)
        if (e.uri == RtpExtension::kTransportSequenceNumberUri) return uint8_t(e.id);
    return std::nullopt;
}

inline uint16_t randomSequenceNumber() {
    static std::mutex mu;
    static std::mt19937 random{std::random_device{}()};
    std::lock_guard lock(mu);
    return uint16_t(random() & 0x7FFF);
}

// The sender's wall time of an RTP timestamp, from the last sender report.
struct RtpToNtp {
    std::optional<std::pair<uint32_t, int64_t>> last;  // (RTP timestamp, wall ms)
    void update(const SenderReport& report) { last = {report.rtpTimestamp, report.ntp.toWallMs()}; }
    std::optional<int64_t> wallMs(uint32_t rtp, int clockRate) const {
        if (!last) return std::nullopt;
        return last->second + int64_t(int32_t(rtp - last->first)) * 1000 / clockRate;
    }
};

// What every receive stream keeps of its incoming RTP: statistics of first transmissions (a packet
// asked for again by NACK is not counted, so the reports show the loss the link made), the NACK
// requester, transport feedback and the sender's clock mapping; and the RTCP it sends back.
struct ReceiveSide {
    ReceiveSide(uint32_t localSsrc, uint32_t remoteSsrc, int clockRate, int nackHistoryMs, bool transportCc,
                bool learnRtt)
        : local(localSsrc),
          remote(remoteSsrc),
          nackHistoryMs(nackHistoryMs),
          transportCc(transportCc),
          statistics(remoteSsrc, clockRate),
          nack({.historyMs = nackHistoryMs > 0 ? nackHistoryMs : kVideoNackHistoryMs, .learnRtt = learnRtt}),
          feedback(localSsrc, remoteSsrc) {}

    void onRtp(const RtpPacket& packet) {
        if (!asked.contains(packet.sequenceNumber())) statistics.onPacket(packet);
        if (nackHistoryMs > 0) nack.onPacket(packet.sequenceNumber());
        if (transportCc) feedback.onPacket(packet);
    }
    void onSenderReport(const SenderReport& report) {
        statistics.onSenderReport(report);
        mapping.update(report);
    }
    // Appends what is due: NACK (returns whether one went), the receiver report, transport feedback.
    bool collect(int64_t nowMs, std::vector<RtcpPacket>& out) {
        bool nacked = false;
        if (nackHistoryMs > 0) {
            std::erase_if(asked, [&](auto& e) { return nowMs - e.second > nackHistoryMs; });
            const auto missing = nack.process();
            for (uint16_t seq : missing) asked.emplace(seq, nowMs);
            if (!missing.empty()) {
                out.push_back(Nack{local, remote, missing});
                nacked = true;
            }
        }
        if (statistics.hasPackets() && nowMs - lastReportMs >= kReceiverReportMs) {
            lastReportMs = nowMs;
            out.insert(out.begin(), ReceiverReport{local, {statistics.reportBlock()}});
        }
        if (transportCc && nowMs - lastFeedbackMs >= kFeedbackMs) {
            lastFeedbackMs = nowMs;
            if (auto f = feedback.makeFeedback()) out.push_back(*f);
        }
        return nacked;
    }
    // Sends a compound packet that begins with a receiver report, as RTCP must.
    void send(Transport* transport, std::vector<RtcpPacket> packets) const {
        if (!transport || packets.empty()) return;
        if (!std::holds_alternative<ReceiverReport>(packets.front()))
            packets.insert(packets.begin(), ReceiverReport{local, {}});
        const auto bytes = serializeRtcp(packets);
        transport->SendRtcp(bytes.data(), bytes.size());
    }
    bool reportedNow(int64_t nowMs) const { return lastReportMs == nowMs; }

    const uint32_t local;
    const uint32_t remote;
    const int nackHistoryMs;
    const bool transportCc;
    ReceiveStatistics statistics;
    NackRequester nack;
    std::map<uint16_t, int64_t> asked;  // sequence numbers asked for again, when first asked
    TransportFeedbackGenerator feedback;
    RtpToNtp mapping;
    int64_t lastReportMs = 0;
    int64_t lastFeedbackMs = 0;
};

}  // namespace webrtc
