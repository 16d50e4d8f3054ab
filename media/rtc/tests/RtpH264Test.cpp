/*
 * Checks that H.264 frames in Annex B form survive the trip through RTP packets. Helpers build
 * units with known header bytes; the packetizer turns a frame into packets, which are mostly
 * parsed again from their bytes and put into the depacketizer one at a time, and an insert returns
 * the frames it released. The cases change what happens in between: packets are shuffled, dropped,
 * sent late or built by hand with faults. Packetizer and depacketizer both keep state from frame
 * to frame, so the order of calls within a test matters.
 */
#include "media/rtc/rtp/H264Depacketizer.h"
#include "media/rtc/rtp/H264Nal.h"
#include "media/rtc/rtp/H264Packetizer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace webrtc;

namespace {
using Bytes = std::vector<uint8_t>;

// `size` must be at least 1. The pattern steps by 7 modulo 256, so two zeros never meet in the
// body and no false start code appears. Both first body bytes in use, 0x88 and 0x9A, have the top
// bit set, which in a slice header means first macroblock 0, the start of a picture.
Bytes unit(uint8_t header, size_t size, uint8_t firstBodyByte = 0x88) {
    Bytes b(size);
    b[0] = header;
    if (size > 1) b[1] = firstBodyByte;
    for (size_t i = 2; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
    return b;
}
Bytes annexB(const std::vector<Bytes>& nals) {
    Bytes out;
    for (const auto& n : nals) nal::appendAnnexB(out, n);
    return out;
}
const Bytes kSps = {0x67, 0x42, 0xC0, 0x1F, 0xDA};
const Bytes kPps = {0x68, 0xCE, 0x3C, 0x80};

Bytes keyFrame(size_t idrSize) {
    return annexB({kSps, kPps, unit(0x65, idrSize)});
}
Bytes deltaFrame(size_t size) {
    return annexB({unit(0x41, size, 0x9A)});
}

// Packetizes a series of frames (one per 3000 ticks) into one packet list.
struct H264Stream {
    H264Packetizer packetizer;
    std::vector<Bytes> frames;
    std::vector<std::vector<RtpPacket>> packets;  // per frame

    explicit H264Stream(uint16_t firstSeq = 100, size_t maxPayload = 1200)
        : packetizer({.ssrc = 42, .firstSequenceNumber = firstSeq, .maxPayloadSize = maxPayload}) {}
    // The timestamp comes from `frames.size()` before the push, so frame k gets 3000 * k and tests
    // can find it again by dividing.
    void add(Bytes frame) {
        packets.push_back(packetizer.packetize(frame, static_cast<uint32_t>(frames.size() * 3000)));
        frames.push_back(std::move(frame));
    }
};

std::vector<EncodedVideoFrame> feed(H264Depacketizer& d, const std::vector<RtpPacket>& packets) {
    std::vector<EncodedVideoFrame> out;
    for (const auto& p : packets) {
        auto got = d.insert(*RtpPacket::parse(p.data()));
        for (auto& f : got) out.push_back(std::move(f));
    }
    return out;
}
std::vector<RtpPacket> flatten(const std::vector<std::vector<RtpPacket>>& perFrame) {
    std::vector<RtpPacket> all;
    for (const auto& f : perFrame) all.insert(all.end(), f.begin(), f.end());
    return all;
}
std::vector<uint32_t> timestamps(const std::vector<EncodedVideoFrame>& frames) {
    std::vector<uint32_t> ts;
    for (const auto& f : frames) ts.push_back(f.rtpTimestamp);
    return ts;
}
}  // namespace

TEST(RtpH264, SmallUnitsGoAsSingleNalPacketsWithTheMarkerOnTheLast) {
    H264Packetizer packetizer({.ssrc = 7, .firstSequenceNumber = 65535});
    const auto packets = packetizer.packetize(keyFrame(300), 90000);
    ASSERT_EQ(packets.size(), 3u);
    const std::vector<uint16_t> seqs = {65535, 0, 1};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(packets[i].payloadType(), kH264PayloadType);
        EXPECT_EQ(packets[i].ssrc(), 7u);
        EXPECT_EQ(packets[i].timestamp(), 90000u);
        EXPECT_EQ(packets[i].sequenceNumber(), seqs[i]);
        EXPECT_EQ(packets[i].marker(), i == 2);
        EXPECT_TRUE(packets[i].hasExtension(kTransportSequenceNumberId));
    }
    EXPECT_EQ(Bytes(packets[0].payload().begin(), packets[0].payload().end()), kSps);

    H264Depacketizer d;
    auto frames = feed(d, packets);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].data, keyFrame(300));
    EXPECT_TRUE(frames[0].keyFrame);
    // The numbers ran 65535, 0, 1, so a difference of 2 means the frame's numbers are unwrapped
    // beyond 16 bits.
    EXPECT_EQ(frames[0].lastSequenceNumber - frames[0].firstSequenceNumber, 2);
}

TEST(RtpH264, LargeUnitsAreFragmentedAsFuAAndReassembled) {
    const Bytes idr = unit(0x65, 5000);
    H264Packetizer packetizer({.ssrc = 1, .maxPayloadSize = 1200});
    const auto packets = packetizer.packetize(annexB({idr}), 0);
    // The unit's header byte is not sent as body; the FU indicator and FU header carry its bits.
    // Of 1200 bytes, 1198 are left for the body, and 4999 / 1198 rounds up to 5.
    ASSERT_EQ(packets.size(), 5u);  // 4999 body bytes in fragments of at most 1198
    size_t bodyBytes = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        const auto p = packets[i].payload();
        ASSERT_LE(p.size(), 1200u);
        EXPECT_EQ(p[0], 0x7C);  // F=0, NRI=3 from the unit's header, type 28
        EXPECT_EQ(p[1], (i == 0 ? 0x80 : 0) | (i == 4 ? 0x40 : 0) | 5);
        bodyBytes += p.size() - 2;
    }
    EXPECT_EQ(bodyBytes, 4999u);

    // Delivered in any order, the unit comes back whole.
    auto shuffled = packets;
    std::mt19937 rng(3);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    H264Depacketizer d;
    auto frames = feed(d, shuffled);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].data, annexB({idr}));
}

TEST(RtpH264, StapAIsAccepted) {
    Bytes stap = {0x78};  // NRI 3, type 24
    for (const Bytes* n : {&kSps, &kPps}) {
        stap.push_back(0);
        stap.push_back(static_cast<uint8_t>(n->size()));
        stap.insert(stap.end(), n->begin(), n->end());
    }
    RtpPacket a;
    a.setSequenceNumber(10);
    a.setPayload(stap);
    RtpPacket b;
    b.setSequenceNumber(11);
    b.setMarker(true);
    b.setPayload(unit(0x65, 40));
    H264Depacketizer d;
    // Neither packet sets a timestamp, so both belong to one frame; without the marker it is not
    // finished yet.
    EXPECT_TRUE(d.insert(a).empty());
    auto frames = d.insert(b);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].data, keyFrame(40));
}

TEST(RtpH264, LossDropsOneFrameAndLaterFramesStillComplete) {
    // Frame 1: key frame in 3 fragments; frames 2 to 4: deltas of 3 fragments each.
    struct Case {
        const char* name;
        size_t frame, packet;  // the packet lost
    };
    for (const Case c :
         {Case{"middle fragment", 1, 1}, Case{"first fragment", 1, 0}, Case{"last fragment", 1, 2}}) {
        // The key frame takes five packets (SPS, PPS, three fragments), 65530 to 65534, so the
        // second frame runs 65535, 0, 1. A 1200-byte unit has 1199 body bytes, three fragments of
        // at most 498.
        H264Stream s(65530, 500);  // wraps during the second frame
        s.add(keyFrame(1200));
        for (int i = 0; i < 3; ++i) s.add(deltaFrame(1200));
        // The copy has to come before the erase; it is the retransmission inserted later.
        auto lost = s.packets[c.frame][c.packet];
        s.packets[c.frame].erase(s.packets[c.frame].begin() + static_cast<long>(c.packet));

        H264Depacketizer d;
        auto frames = feed(d, flatten(s.packets));
        EXPECT_EQ(timestamps(frames), (std::vector<uint32_t>{0, 6000, 9000})) << c.name;
        for (const auto& f : frames) EXPECT_EQ(f.data, s.frames[f.rtpTimestamp / 3000]) << c.name;

        // The retransmission completes the frame late.
        auto late = d.insert(lost);
        ASSERT_EQ(late.size(), 1u) << c.name;
        EXPECT_EQ(late[0].rtpTimestamp, 3000u);
        EXPECT_EQ(late[0].data, s.frames[1]);
        EXPECT_EQ(late[0].firstSequenceNumber, frames[0].lastSequenceNumber + 1);
    }
}

TEST(RtpH264, FrameAfterALostMarkerWaitsWhenItsStartIsUncertain) {
    // The second frame begins with an SEI, which may or may not be the first unit; with the
    // previous frame's last packet missing it is held until that packet arrives.
    H264Stream s;
    s.add(deltaFrame(100));
    s.add(annexB({Bytes{0x06, 0x05, 0x01, 0x80}, unit(0x41, 100, 0x9A)}));
    ASSERT_EQ(s.packets[1].size(), 2u);
    H264Depacketizer d;
    EXPECT_TRUE(feed(d, s.packets[1]).empty());
    // A single insert releases both frames, in order: the missing packet completes the first and
    // settles where the second begins.
    auto frames = feed(d, s.packets[0]);
    EXPECT_EQ(timestamps(frames), (std::vector<uint32_t>{0, 3000}));
}

TEST(RtpH264, RejectsBadPayloadsAndFramesWithoutFuAStart) {
    H264Depacketizer d;
    auto packet = [](uint16_t seq, Bytes payload, bool marker = false) {
        RtpPacket p;
        p.setSequenceNumber(seq);
        p.setMarker(marker);
        p.setPayload(payload);
        return p;
    };
    // Nine faults in turn: no bytes, an FU-A with nothing after its two headers, STAP-As with a
    // size past the end, a size of 0, a second size of 0, a cut second size field and no units,
    // then type 29 (FU-B) and type 0.
    for (const Bytes& bad :
         {Bytes{}, Bytes{0x7C, 0x85}, Bytes{0x78, 0x00, 0x05, 0x67}, Bytes{0x78, 0x00, 0x00},
          Bytes{0x78, 0x00, 0x01, 0x09, 0x00, 0x00}, Bytes{0x78, 0x00, 0x01, 0x09, 0x00}, Bytes{0x78},
          Bytes{0x7D, 0x85, 0x00, 0x00, 0x01}, Bytes{0x00, 0x01}}) {
        EXPECT_TRUE(d.insert(packet(1, bad, true)).empty());
    }
    EXPECT_EQ(d.stats().packetsRejected, 9u);

    // A frame whose FU-A has no start: the packet before belongs to another frame, so the frame
    // counts as complete, and is dropped as malformed; the next frame is fine.
    RtpPacket prev = packet(9, unit(0x41, 20, 0x9A), true);
    prev.setTimestamp(0);
    // 0x05 has neither start nor end bit and 0x45 has only the end bit, so the frame has no first
    // fragment though its numbers follow 9 without a gap.
    RtpPacket middle = packet(10, {0x7C, 0x05, 1, 2});
    RtpPacket end = packet(11, {0x7C, 0x45, 3, 4}, true);
    RtpPacket next = packet(12, unit(0x41, 20, 0x9A), true);
    middle.setTimestamp(3000);
    end.setTimestamp(3000);
    next.setTimestamp(6000);
    EXPECT_EQ(d.insert(prev).size(), 1u);
    EXPECT_TRUE(d.insert(middle).empty());
    EXPECT_TRUE(d.insert(end).empty());
    EXPECT_EQ(d.stats().framesMalformed, 1u);
    EXPECT_EQ(timestamps(d.insert(next)), (std::vector<uint32_t>{6000}));
    EXPECT_TRUE(d.insert(next).empty());  // a duplicate is ignored
}

TEST(RtpH264, ReadsTheVideoOrientationOfTheFrame) {
    H264Packetizer packetizer({});
    auto packets = packetizer.packetize(keyFrame(50), 0);
    // The orientation is written only to the last packet, the one with the marker, and must still
    // apply to the whole frame.
    writeVideoOrientation(packets.back(), {90, false, true});
    H264Depacketizer d;
    auto frames = feed(d, packets);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].orientation, (VideoOrientation{90, false, true}));
}

TEST(RtpH264, SplitsAnnexBWithBothStartCodeLengths) {
    // The first start code has three bytes, the others four. Four zeros stand between 0x42 and the
    // last 1, one more than the start code needs; it is trailing padding and must not end up in
    // the second unit.
    const Bytes stream = {0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 0, 1, 0x68, 0xCE};
    auto units = nal::splitAnnexB(stream);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(Bytes(units[1].begin(), units[1].end()), (Bytes{0x67, 0x42}));
    EXPECT_EQ(Bytes(units[2].begin(), units[2].end()), (Bytes{0x68, 0xCE}));
    EXPECT_EQ(nal::splitAnnexB(Bytes{0x41, 0x9A}).size(), 1u);  // no start code: one unit
    H264Packetizer packetizer({});
    // A start code with nothing after it holds no unit, so no packet is made.
    EXPECT_TRUE(packetizer.packetize(Bytes{0, 0, 0, 1}, 0).empty());
    EXPECT_TRUE(packetizer.packetize(Bytes{}, 0).empty());
}
