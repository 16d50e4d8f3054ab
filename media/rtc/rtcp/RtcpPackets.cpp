/*
 * Converts between RTCP datagrams and typed packets, and between wall-clock and NTP time. Reading
 * walks the datagram header by header: parseRtcp checks version, size and padding, then parseBody
 * decodes the body by packet type and appends the result to a shared vector. Writing goes the
 * other way: std::visit picks the Writer overload for a packet, which opens it with beginPacket,
 * appends its fields and closes it with finishPacket, since the length is known only then. One
 * malformed packet refuses the whole datagram, while types and feedback formats that are not
 * handled are skipped.
 */
#include "media/rtc/rtcp/RtcpPackets.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <cstring>

namespace webrtc {

namespace {
constexpr const char* kRtcpPacketsTag = "rtcp";
constexpr uint32_t kNtpUnixOffsetSeconds = 2208988800u;  // 1900-01-01 to 1970-01-01
// The largest value the five-bit count field of the header can hold. Writers drop reports or
// chunks beyond it instead of starting a second packet.
constexpr size_t kMaxCount = 31;
constexpr uint8_t kRembIdentifier[4] = {'R', 'E', 'M', 'B'};

// Starts a packet: returns its offset; finishPacket pads it to a word and writes its length.
size_t beginPacket(std::vector<uint8_t>& out, uint8_t countOrFormat, uint8_t type) {
    const size_t begin = out.size();
    // 0x80 sets version 2 with the padding bit clear; the low five bits carry the count or the
    // feedback format. The two zero bytes pushed below hold the place of the length.
    out.push_back(static_cast<uint8_t>(0x80 | (countOrFormat & 0x1F)));
    out.push_back(type);
    out.push_back(0);
    out.push_back(0);
    return begin;
}
void finishPacket(std::vector<uint8_t>& out, size_t begin) {
    out.resize(begin + padTo4(out.size() - begin), 0);
    // The length field counts 32-bit words without the first one, so a 32-byte packet stores 7.
    // The packet is found by offset because appending may have moved the vector's storage.
    storeBe16(&out[begin + 2], static_cast<uint16_t>((out.size() - begin) / 4 - 1));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    const size_t at = out.size();
    out.resize(at + 4);
    storeBe32(&out[at], v);
}
// Appends a zeroed wire struct and returns a reference into the vector. The reference holds only
// until the next append, which may reallocate, so callers fill in the struct before they add
// anything else.
template <class Wire>
Wire& grow(std::vector<uint8_t>& out) {
    const size_t at = out.size();
    out.resize(at + sizeof(Wire), 0);
    return *reinterpret_cast<Wire*>(&out[at]);
}

void putReportBlocks(std::vector<uint8_t>& out, const std::vector<ReportBlock>& blocks, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const ReportBlock& b = blocks[i];
        auto& w = grow<ReportBlockWire>(out);
        w.ssrc.set(b.sourceSsrc);
        w.fractionLost = b.fractionLost;
        // The wire field is a signed 24-bit number, so a value outside that range is pinned to its
        // nearest end instead of losing its top bits.
        w.setPacketsLost(std::clamp(b.packetsLost, -0x800000, 0x7FFFFF));
        w.extendedHighestSequenceNumber.set(b.extendedHighestSequenceNumber);
        w.jitter.set(b.jitter);
        w.lastSenderReport.set(b.lastSenderReport);
        w.delaySinceLastSenderReport.set(b.delaySinceLastSenderReport);
    }
}
// Reads n consecutive blocks without any bounds check; the caller must have verified that n whole
// blocks follow p.
std::vector<ReportBlock> readReportBlocks(const uint8_t* p, size_t n) {
    std::vector<ReportBlock> blocks(n);
    for (size_t i = 0; i < n; ++i) {
        const auto& w = *reinterpret_cast<const ReportBlockWire*>(p + i * sizeof(ReportBlockWire));
        blocks[i] = {w.ssrc.get(),
                     w.fractionLost,
                     w.packetsLost(),
                     w.extendedHighestSequenceNumber.get(),
                     w.jitter.get(),
                     w.lastSenderReport.get(),
                     w.delaySinceLastSenderReport.get()};
    }
    return blocks;
}

struct Writer {
    std::vector<uint8_t>& out;

    void operator()(const SenderReport& sr) const {
        // The same n goes into the header count and limits the blocks written, so the two agree
        // even when the list is cut.
        const size_t n = std::min(sr.reportBlocks.size(), kMaxCount);
        const size_t begin = beginPacket(out, static_cast<uint8_t>(n), rtcp::kSenderReport);
        put32(out, sr.senderSsrc);
        auto& info = grow<SenderInfoWire>(out);
        info.ntpSeconds.set(sr.ntp.seconds);
        info.ntpFraction.set(sr.ntp.fraction);
        info.rtpTimestamp.set(sr.rtpTimestamp);
        info.packetCount.set(sr.packetCount);
        info.octetCount.set(sr.octetCount);
        putReportBlocks(out, sr.reportBlocks, n);
        finishPacket(out, begin);
    }
    void operator()(const ReceiverReport& rr) const {
        const size_t n = std::min(rr.reportBlocks.size(), kMaxCount);
        const size_t begin = beginPacket(out, static_cast<uint8_t>(n), rtcp::kReceiverReport);
        put32(out, rr.senderSsrc);
        putReportBlocks(out, rr.reportBlocks, n);
        finishPacket(out, begin);
    }
    void operator()(const Sdes& sdes) const {
        const size_t n = std::min(sdes.chunks.size(), kMaxCount);
        const size_t begin = beginPacket(out, static_cast<uint8_t>(n), rtcp::kSdes);
        for (size_t i = 0; i < n; ++i) {
            // Each chunk is padded from its own start, so the next SSRC begins on a word. A 6-byte
            // name takes 4 + 2 + 6 + 1 = 13 bytes and is padded to 16.
            const size_t chunk = out.size();
            put32(out, sdes.chunks[i].ssrc);
            // The item length is a single byte, so a longer name is cut to 255 bytes.
            const size_t len = std::min<size_t>(sdes.chunks[i].cname.size(), 255);
            out.push_back(1);  // CNAME
            out.push_back(static_cast<uint8_t>(len));
            out.insert(out.end(), sdes.chunks[i].cname.begin(),
                       sdes.chunks[i].cname.begin() + static_cast<long>(len));
            out.push_back(0);  // end of items, then zeros to the word
            out.resize(chunk + padTo4(out.size() - chunk), 0);
        }
        finishPacket(out, begin);
    }
    void operator()(const Nack& nack) const {
        const size_t begin = beginPacket(out, rtcp::kNackFormat, rtcp::kRtpFeedback);
        put32(out, nack.senderSsrc);
        put32(out, nack.mediaSsrc);
        // Each item: a packet id and a bitmask of the 16 numbers after it.
        size_t item = 0;
        // No item exists before the first number, so item must not be used as an offset until this
        // is set.
        bool open = false;
        for (uint16_t seq : nack.sequenceNumbers) {
            if (open) {
                const uint16_t pid = loadBe16(&out[item]);
                // The difference is taken modulo 65536, so an item can span the wrap: 65535
                // followed by 2 gives 3. A number before pid gives a large difference and usually
                // opens a new item, so ascending input packs tightest.
                const uint16_t diff = static_cast<uint16_t>(seq - pid);
                if (diff == 0) continue;
                // Bit 0 stands for pid + 1 and bit 15 for pid + 16. For 100, 101, 116 and 117, the
                // first three share one item with mask 0x8001, and 117, at a distance of 17, opens
                // the next.
                if (diff <= 16) {
                    storeBe16(&out[item + 2],
                              static_cast<uint16_t>(loadBe16(&out[item + 2]) | (1u << (diff - 1))));
                    continue;
                }
            }
            item = out.size();
            // The packet id fills the upper half of the word and the mask starts empty in the
            // lower half.
            put32(out, uint32_t{seq} << 16);
            open = true;
        }
        finishPacket(out, begin);
    }
    void operator()(const Pli& pli) const {
        const size_t begin = beginPacket(out, rtcp::kPliFormat, rtcp::kPayloadFeedback);
        put32(out, pli.senderSsrc);
        put32(out, pli.mediaSsrc);
        finishPacket(out, begin);
    }
    void operator()(const Remb& remb) const {
        const size_t begin = beginPacket(out, rtcp::kAfbFormat, rtcp::kPayloadFeedback);
        put32(out, remb.senderSsrc);
        put32(out, 0);  // media source: unused
        out.insert(out.end(), kRembIdentifier, kRembIdentifier + 4);
        // Finds the smallest shift that fits the bitrate into 18 bits. 1,000,000 shifted by 1 is
        // 500,000, still above 262,143; shifted by 2 it is 250,000, so exp is 2. Bits shifted out
        // are lost, which rounds the rate down.
        uint8_t exp = 0;
        while ((remb.bitrateBps >> exp) > 0x3FFFF) ++exp;
        const auto mantissa = static_cast<uint32_t>(remb.bitrateBps >> exp);
        const size_t n = std::min<size_t>(remb.ssrcs.size(), 255);
        // From the top: 8 bits of SSRC count, 6 of exponent and 18 of mantissa. n is capped at 255
        // to stay within its byte.
        put32(out, (uint32_t{static_cast<uint8_t>(n)} << 24) | (uint32_t{exp} << 18) | mantissa);
        for (size_t i = 0; i < n; ++i) put32(out, remb.ssrcs[i]);
        finishPacket(out, begin);
    }
    void operator()(const TransportFeedback& fb) const {
        const size_t begin = beginPacket(out, rtcp::kTransportFeedbackFormat, rtcp::kRtpFeedback);
        put32(out, fb.senderSsrc);
        put32(out, fb.mediaSsrc);
        fb.appendFci(out);
        finishPacket(out, begin);  // zero bytes to the word; readers ignore what follows the deltas
    }
};

// Reads one packet's body (after its header, padding removed) into `out`; false when refused.
bool parseBody(const RtcpHeaderWire& h, std::span<const uint8_t> body, std::vector<RtcpPacket>& out) {
    auto refuse = [&](const char* why) {
        platform::logDebug(kRtcpPacketsTag, "RTCP packet type {} refused: {}", h.packetType, why);
        return false;
    };
    // For feedback packets these five bits are the format, not a number of items, and are compared
    // with the format constants below.
    const size_t count = h.count();
    switch (h.packetType) {
        case rtcp::kSenderReport: {
            // This check covers the casts and block reads that follow. Bytes after the last
            // announced block are ignored.
            if (body.size() < 4 + sizeof(SenderInfoWire) + count * sizeof(ReportBlockWire))
                return refuse("too short for its reports");
            SenderReport sr;
            sr.senderSsrc = loadBe32(&body[0]);
            const auto& info = *reinterpret_cast<const SenderInfoWire*>(&body[4]);
            sr.ntp = {info.ntpSeconds.get(), info.ntpFraction.get()};
            sr.rtpTimestamp = info.rtpTimestamp.get();
            sr.packetCount = info.packetCount.get();
            sr.octetCount = info.octetCount.get();
            sr.reportBlocks = readReportBlocks(&body[4 + sizeof(SenderInfoWire)], count);
            out.emplace_back(std::move(sr));
            return true;
        }
        case rtcp::kReceiverReport: {
            if (body.size() < 4 + count * sizeof(ReportBlockWire)) return refuse("too short for its reports");
            out.emplace_back(ReceiverReport{loadBe32(&body[0]), readReportBlocks(&body[4], count)});
            return true;
        }
        case rtcp::kSdes: {
            Sdes sdes;
            size_t pos = 0;
            for (size_t c = 0; c < count; ++c) {
                if (pos + 4 > body.size()) return refuse("chunk cut off");
                Sdes::Chunk chunk{loadBe32(&body[pos]), {}};
                pos += 4;
                for (;;) {
                    if (pos >= body.size()) return refuse("items without an end");
                    const uint8_t type = body[pos];
                    if (type == 0) {
                        // Skips the terminator and the zeros up to the next word: an end byte at
                        // 11 moves to 12, one at 12 moves to 16. The cap keeps pos within the body
                        // when it ends before that boundary.
                        pos = std::min(padTo4(pos + 1), body.size());
                        break;
                    }
                    // The first test makes sure the length byte exists before the second one reads
                    // it.
                    if (pos + 2 > body.size() || pos + 2 + body[pos + 1] > body.size())
                        return refuse("item past the end");
                    const size_t len = body[pos + 1];
                    // Only CNAME items are kept; others are stepped over by their length. If a
                    // chunk repeats CNAME, the last one wins.
                    if (type == 1) chunk.cname.assign(reinterpret_cast<const char*>(&body[pos + 2]), len);
                    pos += 2 + len;
                }
                sdes.chunks.push_back(std::move(chunk));
            }
            out.emplace_back(std::move(sdes));
            return true;
        }
        case rtcp::kRtpFeedback:
        case rtcp::kPayloadFeedback: {
            if (body.size() < 8) return refuse("too short for its SSRCs");
            const uint32_t sender = loadBe32(&body[0]);
            const uint32_t media = loadBe32(&body[4]);
            const auto fci = body.subspan(8);
            if (h.packetType == rtcp::kRtpFeedback && count == rtcp::kNackFormat) {
                // An item is four bytes, so the loop below can read whole items without further
                // checks.
                if (fci.empty() || fci.size() % 4 != 0) return refuse("NACK items of a bad size");
                Nack nack{sender, media, {}};
                for (size_t i = 0; i < fci.size(); i += 4) {
                    const uint16_t pid = loadBe16(&fci[i]);
                    const uint16_t mask = loadBe16(&fci[i + 2]);
                    nack.sequenceNumbers.push_back(pid);
                    // Expands the mask in ascending order, the reverse of the packing in Writer:
                    // pid 100 with mask 0x8001 yields 100, 101 and 116. The cast wraps numbers
                    // past 65535 back to 0.
                    for (int bit = 0; bit < 16; ++bit) {
                        if (mask & (1u << bit))
                            nack.sequenceNumbers.push_back(static_cast<uint16_t>(pid + bit + 1));
                    }
                }
                out.emplace_back(std::move(nack));
            } else if (h.packetType == rtcp::kRtpFeedback && count == rtcp::kTransportFeedbackFormat) {
                auto fb = TransportFeedback::parseFci(sender, media, fci);
                if (!fb) return false;
                out.emplace_back(std::move(*fb));
            } else if (h.packetType == rtcp::kPayloadFeedback && count == rtcp::kPliFormat) {
                out.emplace_back(Pli{sender, media});
            } else if (h.packetType == rtcp::kPayloadFeedback && count == rtcp::kAfbFormat &&
                       fci.size() >= 8 && std::memcmp(fci.data(), kRembIdentifier, 4) == 0) {
                const size_t n = fci[4];
                if (fci.size() < 8 + 4 * n) return refuse("REMB too short for its SSRCs");
                // The byte's top six bits are the exponent and its low two are the top of the
                // mantissa. Exponent 2 with mantissa 250,000 gives 1,000,000. The largest
                // mantissa, 0x3FFFF, still fits 64 bits at exponent 46 but not at 47.
                const uint8_t exp = fci[5] >> 2;
                const uint64_t mantissa = (uint64_t{fci[5] & 0x03u} << 16) | (uint64_t{fci[6]} << 8) | fci[7];
                Remb remb{sender, 0, {}};
                // A value beyond 64 bits reads as "no limit".
                remb.bitrateBps = exp > 0 && mantissa > (UINT64_MAX >> exp) ? UINT64_MAX : mantissa << exp;
                for (size_t i = 0; i < n; ++i) remb.ssrcs.push_back(loadBe32(&fci[8 + 4 * i]));
                out.emplace_back(std::move(remb));
            }
            // Feedback of any other format arrives here with nothing appended, so it is skipped
            // and does not refuse the datagram.
            return true;
        }
        default:
            return true;  // BYE, APP, XR and others: skipped
    }
}
}  // namespace

// Splits off the milliseconds and scales them to 1/2^32 s, rounding down: 1500 ms after the Unix
// epoch becomes 1 second plus the offset, with fraction 0x80000000.
NtpTime NtpTime::fromWallMs(int64_t wallMs) {
    const int64_t secs = wallMs / 1000;
    const int64_t ms = wallMs % 1000;
    return {static_cast<uint32_t>(secs + kNtpUnixOffsetSeconds),
            static_cast<uint32_t>((static_cast<uint64_t>(ms) << 32) / 1000)};
}

int64_t NtpTime::toWallMs() const {
    const int64_t secs = int64_t{seconds} - kNtpUnixOffsetSeconds;
    // Adding half a unit rounds to the nearest millisecond, which undoes the rounding down in
    // fromWallMs. 1 ms is stored as 4294967; without the half it would come back as 0.
    return secs * 1000 + static_cast<int64_t>((uint64_t{fraction} * 1000 + (1ull << 31)) >> 32);
}

// Returns nullopt when any packet is malformed, discarding those already read. A well-formed
// datagram that holds only skipped types gives an empty vector instead, so callers need to tell
// the two apart.
std::optional<std::vector<RtcpPacket>> parseRtcp(std::span<const uint8_t> data) {
    std::vector<RtcpPacket> packets;
    if (data.empty()) {
        platform::logDebug(kRtcpPacketsTag, "empty RTCP datagram refused");
        return std::nullopt;
    }
    size_t pos = 0;
    while (pos < data.size()) {
        if (data.size() - pos < sizeof(RtcpHeaderWire)) {
            platform::logDebug(kRtcpPacketsTag, "RTCP header cut off at byte {}", pos);
            return std::nullopt;
        }
        const auto& h = *reinterpret_cast<const RtcpHeaderWire*>(&data[pos]);
        if (h.version() != 2) {
            platform::logDebug(kRtcpPacketsTag, "RTCP packet of version {} refused", h.version());
            return std::nullopt;
        }
        const size_t size = h.packetSize();
        // Comparing with the bytes left, rather than adding size to pos, keeps the test free of
        // overflow and bounds the subspan below.
        if (size > data.size() - pos) {
            platform::logDebug(kRtcpPacketsTag, "RTCP packet of {} bytes runs past the datagram ({} left)",
                               size, data.size() - pos);
            return std::nullopt;
        }
        auto body = data.subspan(pos + sizeof(RtcpHeaderWire), size - sizeof(RtcpHeaderWire));
        if (h.padding()) {
            const size_t pad = body.empty() ? 0 : body.back();
            // Only the last packet of a datagram may be padded. The final byte counts the padding
            // including itself, so 0 is invalid, as is a count larger than the body.
            if (pos + size != data.size() || pad == 0 || pad > body.size()) {
                platform::logDebug(kRtcpPacketsTag, "RTCP padding refused");
                return std::nullopt;
            }
            body = body.first(body.size() - pad);
        }
        if (!parseBody(h, body, packets)) return std::nullopt;
        pos += size;
    }
    return packets;
}

// Appends after whatever out already holds, so repeated calls build one compound datagram.
void appendRtcp(std::vector<uint8_t>& out, const RtcpPacket& packet) {
    std::visit(Writer{out}, packet);
}

// Packets keep the order of the list. An empty list gives an empty buffer, which parseRtcp
// refuses.
std::vector<uint8_t> serializeRtcp(const std::vector<RtcpPacket>& packets) {
    std::vector<uint8_t> out;
    for (const auto& p : packets) appendRtcp(out, p);
    return out;
}

}  // namespace webrtc
