/*
 * Collects RTP packets in a map keyed by unwrapped sequence number and cuts complete H.264 frames
 * out of it. insert checks a payload's structure before storing it, which lets assemble index into
 * payloads without bounds checks. It then tries the frame around the new packet and the one right
 * after it. tryAssemble only searches for the frame's limits; assemble builds the bytes, marks the
 * slots used and empties them. Used slots stay in the map until they leave the window, because
 * their timestamps still delimit neighbouring frames and their keys still expose duplicates.
 */
#include "media/rtc/rtp/H264Depacketizer.h"

#include "media/rtc/rtp/H264Nal.h"
#include "media/rtc/rtp/RtcClock.h"
#include "platform/core/Log.h"

namespace webrtc {

namespace {
constexpr const char* kH264DepacketizerTag = "rtp";

// Checks the payload's structure and says whether it begins an access unit.
bool inspectPayload(std::span<const uint8_t> p, bool& beginsAccessUnit) {
    beginsAccessUnit = false;
    if (p.empty()) {
        platform::logDebug(kH264DepacketizerTag, "H.264 packet with an empty payload refused");
        return false;
    }
    const uint8_t type = nal::nalType(p[0]);
    if (type >= 1 && type <= 23) {
        beginsAccessUnit = nal::beginsAccessUnit(p[0], p.subspan(1));
        return true;
    }
    if (type == nal::kStapA) {
        // Units of 2-byte size and body, filling the payload exactly; at least one.
        size_t pos = 1;
        bool sizesOk = p.size() > 1;
        while (sizesOk && pos < p.size()) {
            // A cut-off size field reads as 0 and so fails the same test as an empty unit.
            const size_t n = pos + 2 <= p.size() ? loadBe16(&p[pos]) : 0;
            sizesOk = n > 0 && pos + 2 + n <= p.size();
            // Only the first unit can open the access unit. Its header is at p[3], after the
            // STAP-A header and the two size bytes; n > 0 has just been checked, so n - 1 cannot
            // underflow.
            if (sizesOk && pos == 1) beginsAccessUnit = nal::beginsAccessUnit(p[3], p.subspan(4, n - 1));
            pos += 2 + n;
        }
        if (!sizesOk) {
            platform::logDebug(kH264DepacketizerTag, "H.264 STAP-A of {} bytes with bad unit sizes refused",
                               p.size());
            return false;
        }
        return true;
    }
    if (type == nal::kFuA) {
        // Indicator, FU header and at least one byte of data; assemble relies on p[1] being there.
        if (p.size() < 3) {
            platform::logDebug(kH264DepacketizerTag, "H.264 FU-A of {} bytes refused", p.size());
            return false;
        }
        const bool start = (p[1] & 0x80) != 0;
        // Only a start fragment holds the beginning of the unit. Its real header combines the top
        // three bits of the indicator with the type from the FU header: 0x7C and 0x85 give 0x65,
        // an IDR slice.
        beginsAccessUnit =
            start && nal::beginsAccessUnit(static_cast<uint8_t>((p[0] & 0xE0) | (p[1] & 0x1F)), p.subspan(2));
        return true;
    }
    platform::logDebug(kH264DepacketizerTag, "H.264 packet type {} not supported", type);
    return false;
}
}  // namespace

H264Depacketizer::H264Depacketizer(H264DepacketizerConfig config) : config_(config) {}

std::vector<EncodedVideoFrame> H264Depacketizer::insert(const RtpPacket& packet) {
    std::vector<EncodedVideoFrame> frames;
    const auto payload = packet.payload();
    bool begins = false;
    // Refused before the sequence number is looked at, so a malformed packet leaves the unwrapper
    // and the map untouched.
    if (!inspectPayload(payload, begins)) {
        ++stats_.packetsRejected;
        return frames;
    }
    const int64_t newest = packets_.empty() ? 0 : packets_.rbegin()->first;
    const int64_t seq = unwrapper_.peek(packet.sequenceNumber());
    // With a window of 2048 and newest packet 5000, 2952 is ignored and 2953 is still taken. A
    // packet whose slot was already used counts as a duplicate here, so a late copy cannot reopen
    // its frame.
    if (packets_.count(seq) != 0 || (!packets_.empty() && seq <= newest - config_.packetWindow)) {
        ++stats_.packetsIgnored;
        return frames;
    }
    unwrapper_.unwrap(packet.sequenceNumber());
    Slot& slot = packets_[seq];
    slot.timestamp = packet.timestamp();
    slot.marker = packet.marker();
    slot.beginsAccessUnit = begins;
    if (auto o = packet.extension(config_.videoOrientationId); !o.empty()) slot.orientation = o[0];
    slot.payload.assign(payload.begin(), payload.end());

    // The same limit as the check above, taken again because this packet may have become the
    // newest.
    const int64_t bound = packets_.rbegin()->first - config_.packetWindow;
    while (!packets_.empty() && packets_.begin()->first <= bound) packets_.erase(packets_.begin());

    int64_t end = seq;
    if (auto frame = tryAssemble(seq, end)) frames.push_back(std::move(*frame));
    auto last = packets_.find(end);
    auto next = packets_.find(end + 1);
    // The new packet may be the missing proof of where the next frame starts. If 11 and 12 form a
    // frame but 11 does not plainly begin one, they wait until 10 arrives and shows that its own
    // frame ends there. This is tried even when the frame of 10 is itself incomplete.
    if (last != packets_.end() && next != packets_.end() &&
        (last->second.marker || next->second.timestamp != last->second.timestamp)) {
        int64_t ignored = 0;
        if (auto frame = tryAssemble(end + 1, ignored)) frames.push_back(std::move(*frame));
    }
    return frames;
}

std::optional<EncodedVideoFrame> H264Depacketizer::tryAssemble(int64_t seq, int64_t& end) {
    end = seq;
    auto it = packets_.find(seq);
    if (it == packets_.end() || it->second.used) return std::nullopt;
    const uint32_t ts = it->second.timestamp;

    // Forward to the frame's end: the marker, or the last packet before the timestamp changes.
    bool complete = false;
    for (auto cur = it;;) {
        if (cur->second.marker) {
            complete = true;
            break;
        }
        auto next = packets_.find(end + 1);
        // A gap: the frame stays stored and is tried again when the missing packet is inserted.
        if (next == packets_.end()) break;
        if (next->second.timestamp != ts) {
            complete = true;
            break;
        }
        // Part of this timestamp was already consumed and its payload released, so it can't be
        // assembled again.
        if (next->second.used) return std::nullopt;
        cur = next;
        ++end;
    }
    if (!complete) return std::nullopt;
    // Back to the frame's first packet, which must be known to be the first.
    int64_t first = seq;
    bool startKnown = false;
    for (;;) {
        auto prev = packets_.find(first - 1);
        if (prev == packets_.end()) {
            // The preceding packet is absent, so only the payload itself can prove that nothing of
            // this frame is missing before it.
            startKnown = packets_.at(first).beginsAccessUnit;
            break;
        }
        if (prev->second.timestamp != ts) {
            startKnown = true;
            break;
        }
        if (prev->second.used) return std::nullopt;
        --first;
    }
    if (!startKnown) return std::nullopt;
    return assemble(first, end);
}

std::optional<EncodedVideoFrame> H264Depacketizer::assemble(int64_t first, int64_t last) {
    EncodedVideoFrame frame;
    frame.firstSequenceNumber = first;
    frame.lastSequenceNumber = last;
    frame.receivedMs = rtcNowMs();
    bool fuOpen = false;
    bool ok = true;
    const char* fault = "";
    auto addNal = [&](std::span<const uint8_t> nal) {
        if (nal::nalType(nal[0]) == nal::kIdr) frame.keyFrame = true;
        nal::appendAnnexB(frame.data, nal);
    };
    size_t total = 0;
    for (int64_t s = first; s <= last; ++s) total += packets_.at(s).payload.size() + 4;
    frame.data.reserve(total);  // about the assembled size: start codes take the FU and STAP headers' place
    for (int64_t s = first; s <= last; ++s) {
        Slot& slot = packets_.at(s);
        // Set for malformed frames too, so that a dropped frame is not tried again.
        slot.used = true;
        if (slot.orientation) frame.orientation = VideoOrientation::fromByte(*slot.orientation);
        frame.rtpTimestamp = slot.timestamp;
        const std::span<const uint8_t> p = slot.payload;
        // After a fault nothing more is added, but the loop runs on to mark and empty the
        // remaining slots.
        if (!ok) {
        } else if (const uint8_t type = nal::nalType(p[0]); type == nal::kFuA) {
            const bool start = (p[1] & 0x80) != 0;
            const bool stop = (p[1] & 0x40) != 0;
            // Valid pieces are a start while no unit is open, or a continuation while one is; in
            // both cases the two flags differ.
            if (start == fuOpen) {  // a start inside an open unit, or a piece without a start
                ok = false;
                fault = start ? "FU-A start before the previous unit ended" : "FU-A without a start";
            } else {
                if (start) {
                    const uint8_t header = static_cast<uint8_t>((p[0] & 0xE0) | (p[1] & 0x1F));
                    // Writes the start code and the rebuilt header only; the fragments are then
                    // appended without their two leading bytes, so the unit comes out contiguous.
                    addNal({&header, 1});
                }
                frame.data.insert(frame.data.end(), p.begin() + 2, p.end());
                fuOpen = !stop;
            }
        } else if (fuOpen) {
            ok = false;
            fault = "FU-A without an end";
        } else if (type == nal::kStapA) {
            for (size_t pos = 1; pos < p.size();) {
                // The sizes were verified in inspectPayload, so they fill the payload exactly.
                const size_t n = loadBe16(&p[pos]);
                addNal(p.subspan(pos + 2, n));
                pos += 2 + n;
            }
        } else {
            addNal(p);
        }
        // Swapping with an empty vector releases the memory, which clear() would keep allocated as
        // long as the slot remains in the window.
        std::vector<uint8_t>().swap(slot.payload);
    }
    // Catches a unit still open after the frame's last packet, which no later packet in the loop
    // could reveal.
    if (ok && fuOpen) {
        ok = false;
        fault = "FU-A without an end";
    }
    if (!ok) {
        ++stats_.framesMalformed;
        platform::logDebug(kH264DepacketizerTag, "H.264 frame at timestamp {} dropped: {}",
                           frame.rtpTimestamp, fault);
        return std::nullopt;
    }
    ++stats_.framesAssembled;
    return frame;
}

}  // namespace webrtc
