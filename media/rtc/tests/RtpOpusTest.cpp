#include "media/rtc/rtp/OpusRtp.h"

#include <gtest/gtest.h>

using namespace webrtc;

namespace {
using Bytes = std::vector<uint8_t>;
// Table-of-contents bytes: config 15 (hybrid, 20 ms) with one frame; config 1 (SILK, 20 ms)
// with code 3 and two frames (40 ms); config 0 (SILK, 10 ms) with one frame.
const Bytes k20ms = {0x78, 0x01, 0x02, 0x03};
const Bytes k40ms = {0x0B, 0x02, 0x01, 0x02};
const Bytes k10ms = {0x00, 0x07};
}  // namespace

TEST(RtpOpus, TimestampsFollowTheFortyEightKilohertzClock) {
    OpusPacketizer packetizer({.ssrc = 9, .firstSequenceNumber = 65535}, 0xFFFFFC40u);
    std::vector<RtpPacket> packets;
    for (const Bytes* b : {&k20ms, &k40ms, &k10ms, &k20ms}) packets.push_back(*packetizer.packetize(*b));
    const std::vector<uint32_t> ts = {0xFFFFFC40u, 0x00000000u, 0x00000780u, 0x00000960u};
    for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].payloadType(), kOpusPayloadType);
        EXPECT_EQ(packets[i].timestamp(), ts[i]);
        EXPECT_EQ(packets[i].sequenceNumber(), static_cast<uint16_t>(65535 + i));
        EXPECT_EQ(packets[i].marker(), i == 0);
    }
    const auto received = RtpPacket::parse(packets[1].data());
    auto payload = depacketizeOpus(*received);  // a view into the packet
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->samples48k, 1920);
    EXPECT_EQ(Bytes(payload->data.begin(), payload->data.end()), k40ms);
}

TEST(RtpOpus, EmptyAndMalformedPayloadsAreRefused) {
    OpusPacketizer packetizer({});
    EXPECT_FALSE(packetizer.packetize({}));
    EXPECT_FALSE(packetizer.packetize(Bytes{0x03}));  // code 3 without its frame-count byte
    EXPECT_EQ(packetizer.nextSequenceNumber(), 0);
    RtpPacket empty;
    EXPECT_FALSE(depacketizeOpus(empty));
}
