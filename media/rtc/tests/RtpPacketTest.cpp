/*
 * Pins the RTP wire format byte for byte and the wrap-around arithmetic of sequence numbers and
 * timestamps. Packets are built with setters and compared with golden bytes, or hand-written bytes
 * are parsed and read back through the accessors, so writer and parser are checked against fixed
 * data as well as each other. Malformed input must make parse return an empty result. The tests
 * share no state; within one, the order of calls matters for the unwrappers, which remember what
 * they have seen.
 */
#include "media/rtc/rtp/RtpPacket.h"

#include "media/rtc/rtp/RtpExtensions.h"
#include "media/rtc/rtp/SequenceNumber.h"

#include <gtest/gtest.h>
#include <vector>

using namespace webrtc;

namespace {
using Bytes = std::vector<uint8_t>;

// Copies the serialized packet into a vector so that EXPECT_EQ compares it whole and prints both
// sides on a mismatch.
Bytes bytesOf(const RtpPacket& p) {
    return {p.data().begin(), p.data().end()};
}
}  // namespace

TEST(RtpPacket, WritesGoldenBytesAndReadsThemBack) {
    RtpPacket p;
    p.setPayloadType(127);
    p.setMarker(true);
    p.setSequenceNumber(0xABCD);
    p.setTimestamp(0x01020304);
    p.setSsrc(0xDEADBEEF);
    // The transport number (id 8) is set before the orientation (id 4), yet the golden bytes hold
    // id 4 first: the block follows the ids, not the order of the calls.
    ASSERT_TRUE(writeTransportSequenceNumber(p, 0x1234));
    ASSERT_TRUE(writeVideoOrientation(p, {270, true, false}));
    const Bytes payload = {0x65, 0x88, 0x01};
    p.setPayload(payload);

    // A one-byte element header holds the id in its high nibble and the length less one in its low
    // nibble, so 0x81 is id 8 with 2 bytes. The rotation is stored in quarter turns: 270 / 90 = 3.
    const Bytes golden = {0x90, 0xFF, 0xAB, 0xCD, 0x01, 0x02,
                          0x03, 0x04, 0xDE, 0xAD, 0xBE, 0xEF,  // V=2 X=1, M=1 PT=127
                          0xBE, 0xDE, 0x00, 0x02,              // one-byte form, 2 words
                          0x40, 0x0B,                          // id 4, 1 byte: C=1 R=3
                          0x81, 0x12, 0x34,                    // id 8, 2 bytes
                          0x00, 0x00, 0x00,                    // padding to the word
                          0x65, 0x88, 0x01};
    EXPECT_EQ(bytesOf(p), golden);

    auto q = RtpPacket::parse(golden);
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->marker());
    EXPECT_EQ(q->payloadType(), 127);
    EXPECT_EQ(q->sequenceNumber(), 0xABCD);
    EXPECT_EQ(q->timestamp(), 0x01020304u);
    EXPECT_EQ(q->ssrc(), 0xDEADBEEFu);
    EXPECT_EQ(readTransportSequenceNumber(*q), 0x1234);
    EXPECT_EQ(readVideoOrientation(*q), (VideoOrientation{270, true, false}));
    EXPECT_EQ(Bytes(q->payload().begin(), q->payload().end()), payload);
    // 12 fixed bytes, 4 of extension header and 2 words of 4 bytes: 12 + 4 + 8 = 24.
    EXPECT_EQ(q->headerSize(), 24u);
}

TEST(RtpPacket, ReadsCsrcsPaddingAndTwoByteExtensions) {
    const Bytes wire = {0xB1, 0x60, 0x00, 0x01, 0, 0, 0, 9, 0, 0, 0, 7,  // P=1 X=1 CC=1, PT 96
                        0x11, 0x22, 0x33, 0x44,                          // CSRC
                        0x10, 0x00, 0x00, 0x01,                          // two-byte form, 1 word
                        0x04, 0x01, 0x5A, 0x00,                          // id 4, 1 byte, then padding
                        0xAA, 0xBB,                                      // payload
                        0x00, 0x00, 0x03};                               // 3 bytes of padding
    auto p = RtpPacket::parse(wire);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->csrcs(), std::vector<uint32_t>{0x11223344});
    EXPECT_EQ(p->paddingSize(), 3u);
    EXPECT_EQ(Bytes(p->payload().begin(), p->payload().end()), (Bytes{0xAA, 0xBB}));
    // The size is asserted first because the next line indexes the element.
    ASSERT_EQ(p->extension(4).size(), 1u);
    EXPECT_EQ(p->extension(4)[0], 0x5A);

    // Setting an extension rewrites the block in the one-byte form and keeps the payload.
    ASSERT_TRUE(writeTransportSequenceNumber(*p, 7));
    // Parsing the rewritten bytes again proves that the CSRC and the old id 4 element survived on
    // the wire, not just in p.
    auto q = RtpPacket::parse(p->data());
    ASSERT_TRUE(q);
    EXPECT_EQ(q->csrcs(), std::vector<uint32_t>{0x11223344});
    EXPECT_EQ(q->extension(4)[0], 0x5A);
    EXPECT_EQ(readTransportSequenceNumber(*q), 7);
    EXPECT_EQ(Bytes(q->payload().begin(), q->payload().end()), (Bytes{0xAA, 0xBB}));
}

TEST(RtpPacket, RejectsMalformedPackets) {
    const Bytes header = {0x80, 0x60, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Appends a tail to the valid 12-byte header and replaces its first byte, which carries
    // version, padding, extension and CSRC count. 0x82, for example, announces two CSRCs (8
    // bytes), so a 4-byte tail is too short.
    auto with = [&](Bytes tail, uint8_t first = 0x80) {
        Bytes b = header;
        b[0] = first;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"shorter than the header", Bytes(header.begin(), header.begin() + 11)},
        {"version 1", with({}, 0x40)},
        {"CSRCs past the end", with({0, 0, 0, 1}, 0x82)},
        {"extension header cut", with({0xBE, 0xDE}, 0x90)},
        {"extension block past the end", with({0xBE, 0xDE, 0x00, 0x02, 0x10, 0, 0, 0}, 0x90)},
        {"element past its block", with({0xBE, 0xDE, 0x00, 0x01, 0x13, 0, 0, 0}, 0x90)},
        {"two-byte element past its block", with({0x10, 0x00, 0x00, 0x01, 0x04, 0x05, 0, 0}, 0x90)},
        {"padding count zero", with({0xAA, 0x00}, 0xA0)},
        {"padding longer than the payload", with({0xAA, 0x03}, 0xA0)},
    };
    for (const auto& [name, bytes] : cases) EXPECT_FALSE(RtpPacket::parse(bytes)) << name;

    // The boundaries that are fine: a bare header, padding that is the whole payload, an empty
    // extension block, an unknown profile, and reserved id 15 ending the block.
    for (const Bytes& ok : {header, with({0, 0, 3}, 0xA0), with({0xBE, 0xDE, 0, 0}, 0x90),
                            with({0x12, 0x34, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}, 0x90),
                            with({0xBE, 0xDE, 0x00, 0x01, 0xF0, 0xFF, 0xFF, 0xFF}, 0x90)}) {
        EXPECT_TRUE(RtpPacket::parse(ok));
    }
}

// The one-byte form leaves ids 1 to 14 for use, as 0 is padding and 15 reserved, and its length
// nibble covers 1 to 16 bytes. An id that was never set reads as an empty span.
TEST(RtpPacket, ExtensionIdsAndSizesAreChecked) {
    RtpPacket p;
    const uint8_t v[17] = {};
    EXPECT_FALSE(p.setExtension(0, {v, 1}));
    EXPECT_FALSE(p.setExtension(15, {v, 1}));
    EXPECT_FALSE(p.setExtension(1, {v, 0}));
    EXPECT_FALSE(p.setExtension(1, {v, 17}));
    EXPECT_TRUE(p.setExtension(14, {v, 16}));
    EXPECT_EQ(p.extension(14).size(), 16u);
    EXPECT_TRUE(p.extension(8).empty());
}

TEST(SequenceNumbers, WrapAround) {
    EXPECT_TRUE(isNewerSequenceNumber(0, 65535));
    // Modulo 65536, 100 is 636 steps ahead of 65000, well under half the range.
    EXPECT_TRUE(isNewerSequenceNumber(100, 65000));
    EXPECT_FALSE(isNewerSequenceNumber(65535, 0));
    EXPECT_FALSE(isNewerSequenceNumber(5, 5));
    EXPECT_TRUE(isNewerSequenceNumber(0x8000, 0));  // the half-way point: the larger is newer
    EXPECT_FALSE(isNewerSequenceNumber(0, 0x8000));
    EXPECT_TRUE(isNewerTimestamp(10, 0xFFFFFF00u));

    SequenceNumberUnwrapper seq;
    std::vector<int64_t> got;
    // Each value goes to the nearest position in the extended count, so the late 65535 after 1
    // returns to 65535 instead of jumping a cycle ahead to 131071.
    for (uint16_t s : {65533, 65535, 65534, 0, 2, 1, 65535, 3}) got.push_back(seq.unwrap(s));
    EXPECT_EQ(got, (std::vector<int64_t>{65533, 65535, 65534, 65536, 65538, 65537, 65535, 65539}));

    TimestampUnwrapper ts;
    EXPECT_EQ(ts.unwrap(0xFFFFFC40u), 0xFFFFFC40);
    EXPECT_EQ(ts.unwrap(0x00000380u), 0x100000380);
    // Even after the wrap, a timestamp from before it maps back to its old cycle.
    EXPECT_EQ(ts.peek(0xFFFFFC40u), 0xFFFFFC40);
}
