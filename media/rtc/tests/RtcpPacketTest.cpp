/*
 * Checks how RTCP compounds are turned into bytes and back. Known packets are serialized and
 * compared with bytes worked out by hand, so that a mistake shared by writer and parser cannot
 * hide, and are then parsed back. Round trips cover long transport feedback and a compound of
 * mixed types, malformed buffers must be refused whole, and a wall clock time is converted to NTP
 * and back. The tests share no state.
 */
#include "media/rtc/rtcp/RtcpPackets.h"

#include <gtest/gtest.h>

using namespace webrtc;

namespace {
using Bytes = std::vector<uint8_t>;

template <class T>
T only(const std::optional<std::vector<RtcpPacket>>& parsed) {
    // gtest's ASSERT macros work only in functions returning void, so a mismatch is recorded and
    // an empty `T` returned.
    if (!parsed || parsed->size() != 1 || !std::holds_alternative<T>(parsed->front())) {
        ADD_FAILURE() << "expected exactly one packet of the type";
        return T{};
    }
    return std::get<T>(parsed->front());
}
}  // namespace

TEST(RtcpPacket, SenderReportAndSdesGoldenBytes) {
    SenderReport sr{0x01020304, {0xE0000000u, 0x80000000u},
                    90000,      10,
                    12000,      {{0xAABBCCDD, 64, -2, 0x0001FFFF, 300, 0x12345678, 0x00010000}}};
    // The item takes 4 bytes (type, length, `ab`), so the chunk already ends on a word boundary.
    // The list still needs a zero to end it, hence the whole word of zeros in the golden bytes.
    Sdes sdes{{{0x01020304, "ab"}}};
    const Bytes wire = serializeRtcp({sr, sdes});
    const Bytes golden = {0x81, 200,  0x00, 0x0C,                          // SR, one block, 13 words
                          0x01, 0x02, 0x03, 0x04,                          // sender
                          0xE0, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00,  // NTP
                          0x00, 0x01, 0x5F, 0x90,                          // RTP timestamp 90000
                          0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x2E, 0xE0,  // 10 packets, 12000 octets
                          0xAA, 0xBB, 0xCC, 0xDD, 0x40, 0xFF, 0xFF, 0xFE,  // block: fraction 64, lost -2
                          0x00, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x2C,  // highest, jitter 300
                          0x12, 0x34, 0x56, 0x78, 0x00, 0x01, 0x00, 0x00,  // LSR, DLSR
                          0x81, 202,  0x00, 0x03,                          // SDES, one chunk, 4 words
                          0x01, 0x02, 0x03, 0x04, 0x01, 0x02, 'a',  'b',  0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(wire, golden);
    auto parsed = parseRtcp(wire);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ(std::get<SenderReport>((*parsed)[0]), sr);
    EXPECT_EQ(std::get<Sdes>((*parsed)[1]), sdes);
}

TEST(RtcpPacket, FeedbackGoldenBytes) {
    // NACK items: 65534 with the bits of 65535, 0 and 5; then 40 alone.
    const Bytes nack = serializeRtcp({Nack{1, 2, {65534, 65535, 0, 5, 40}}});
    // The mask's bit n stands for the item's first number plus n + 1, modulo 65536: 65535, 0 and 5
    // are bits 0, 1 and 6, which make 0x43. 40 lies 42 past 65534, beyond the 16 bits, so it opens
    // a second item.
    EXPECT_EQ(nack, (Bytes{0x81, 205, 0,    4,    0,    0,    0,    1,    0,    0,
                           0,    2,   0xFF, 0xFE, 0x00, 0x43, 0x00, 0x28, 0x00, 0x00}));
    EXPECT_EQ(only<Nack>(parseRtcp(nack)).sequenceNumbers, (std::vector<uint16_t>{65534, 65535, 0, 5, 40}));

    EXPECT_EQ(serializeRtcp({Pli{1, 2}}), (Bytes{0x81, 206, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2}));

    // REMB of 1 Mbit/s: mantissa 250000, exponent 2.
    const Bytes remb = serializeRtcp({Remb{1, 1000000, {0x11223344}}});
    // 250000 is 0x3D090. Its top two bits share a byte with the exponent, (2 << 2) | 3 = 0x0B, and
    // D0 90 follow; the 0x01 before them counts the SSRCs.
    EXPECT_EQ(remb, (Bytes{0x8F, 206, 0,   5,   0,    0,    0,    1,    0,    0,    0,    0,
                           'R',  'E', 'M', 'B', 0x01, 0x0B, 0xD0, 0x90, 0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(only<Remb>(parseRtcp(remb)), (Remb{1, 1000000, {0x11223344}}));
    // Values the 18-bit mantissa cannot hold are rounded down.
    EXPECT_EQ(only<Remb>(parseRtcp(serializeRtcp({Remb{1, 1000001, {}}}))).bitrateBps, 1000000u);

    // Transport feedback: base 10, reference 64 ms; 10 received 1 ms after the reference, 11 lost,
    // 12 received 100 ms later (a two-byte delta).
    TransportFeedback fb = TransportFeedback::fromArrivals(1, 2, 10, {65000, std::nullopt, 165000}, 5);
    EXPECT_EQ(fb.referenceTime, 1);
    const Bytes twcc = serializeRtcp({fb});
    // The chunk 0xD200 is a vector of two-bit symbols: 01 (one-byte delta), 00 (lost), 10
    // (two-byte delta). Deltas count 250 µs: 1 ms is 4, and 100 ms is 400 or 0x0190. That makes 25
    // bytes, and three zeros fill the last word.
    EXPECT_EQ(twcc,
              (Bytes{0x8F, 205,  0,    6,    0,    0,    0,    1,    0,    0,    0,    2,    0x00, 0x0A,
                     0x00, 0x03, 0x00, 0x00, 0x01, 0x05, 0xD2, 0x00, 0x04, 0x01, 0x90, 0x00, 0x00, 0x00}));
    const auto back = only<TransportFeedback>(parseRtcp(twcc));
    EXPECT_EQ(back, fb);
    EXPECT_EQ(back.arrivalsUs(), (std::vector<std::optional<int64_t>>{65000, std::nullopt, 165000}));
}

TEST(RtcpPacket, TransportFeedbackRoundTripsLongAndIrregularRuns) {
    std::vector<std::optional<int64_t>> arrivals;
    int64_t t = -1000000;  // reference times below zero too
    for (int i = 0; i < 300; ++i) {
        if (i % 37 == 5 || (i >= 100 && i < 140)) {
            arrivals.emplace_back();
            continue;
        }
        // In ticks of 250 µs the steps are -12, 360 and 20. Only 20 fits the unsigned one-byte
        // delta, so the status symbols keep changing.
        t += (i % 11 == 0) ? -3000 : (i % 13 == 0 ? 90000 : 5000);  // reordered, large, small steps
        arrivals.emplace_back(t);
    }
    auto fb = TransportFeedback::fromArrivals(7, 8, 65500, arrivals, 255);
    const auto back = only<TransportFeedback>(parseRtcp(serializeRtcp({fb})));
    EXPECT_EQ(back, fb);
    EXPECT_EQ(back.arrivalsUs(), arrivals);  // all steps are whole ticks

    // One-bit status vectors (which we do not write) are read too: 14 symbols, received at 1 and 13.
    const Bytes oneBit = {0x8F, 205, 0, 5,  0, 0, 0, 1, 0,    0,    0,    2,
                          0,    0,   0, 14, 0, 0, 0, 0, 0x90, 0x01, 0x08, 0x04};
    // 0x9001 starts with the bits 10 for a one-bit vector; of the other 14 bits, 1 and 13 are set
    // and own the deltas 8 and 4.
    const auto b = only<TransportFeedback>(parseRtcp(oneBit));
    ASSERT_EQ(b.deltas.size(), 14u);
    EXPECT_EQ(b.deltas[1], 8);
    EXPECT_EQ(b.deltas[13], 4);
    EXPECT_FALSE(b.deltas[0]);
}

TEST(RtcpPacket, RoundTripsEveryTypeInOneCompound) {
    // The loss counts include both limits of a signed 24-bit field. 300000 does not fit 18 bits,
    // but half of it does without remainder, so the REMB survives unchanged.
    std::vector<RtcpPacket> all = {
        ReceiverReport{5, {{6, 0, 0x7FFFFF, 1, 2, 3, 4}, {7, 255, -0x800000, 5, 6, 7, 8}}},
        ReceiverReport{5, {}},
        Sdes{{{5, "cname-of-five"}, {6, ""}}},
        Nack{5, 6, {100}},
        Pli{5, 6},
        Remb{5, 300000, {6, 7}},
        TransportFeedback::fromArrivals(5, 6, 1, {0, 250, std::nullopt, 750}, 0),
    };
    auto parsed = parseRtcp(serializeRtcp(all));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, all);
}

TEST(RtcpPacket, RefusesWrongLengths) {
    const Bytes rr = {0x80, 201, 0, 1, 0, 0, 0, 5};  // an empty RR
    auto cat = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The length field counts the words after the first, so 1 means 8 bytes. In the TWCC rows, 20
    // packets are announced with no room for a chunk, 0x2008 is a run of eight one-byte deltas
    // with two bytes present, and 0x6001 is a run of symbol 3.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"header cut", {0x80, 201, 0}},
        {"version 1", {0x40, 201, 0, 1, 0, 0, 0, 5}},
        {"length past the end", {0x80, 201, 0, 2, 0, 0, 0, 5}},
        {"trailing bytes", cat(rr, {0x80, 201})},
        {"RR shorter than its block", {0x81, 201, 0, 1, 0, 0, 0, 5}},
        {"SR shorter than its sender info", {0x80, 200, 0, 1, 0, 0, 0, 5}},
        {"SDES without an end", {0x81, 202, 0, 2, 0, 0, 0, 5, 1, 2, 'a', 'b'}},
        {"SDES item past the end", {0x81, 202, 0, 2, 0, 0, 0, 5, 1, 9, 'a', 'b'}},
        {"NACK without items", {0x81, 205, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2}},
        {"feedback without SSRCs", {0x81, 206, 0, 1, 0, 0, 0, 1}},
        {"REMB short of its SSRCs",
         {0x8F, 206, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0, 'R', 'E', 'M', 'B', 2, 0, 0, 1, 0, 0, 0, 9}},
        {"TWCC chunks cut", {0x8F, 205, 0, 4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 20, 0, 0, 0, 0}},
        {"TWCC deltas cut",
         {0x8F, 205, 0, 5, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0, 0, 0x20, 0x08, 1, 2}},
        {"TWCC reserved symbol",
         {0x8F, 205, 0, 5, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0x60, 0x01, 0, 0}},
        {"padding before the last packet", cat({0xA0, 201, 0, 1, 0, 0, 0, 1}, rr)},
        {"padding count zero", {0xA0, 201, 0, 2, 0, 0, 0, 5, 0, 0, 0, 0}},
        {"padding longer than the body", {0xA0, 201, 0, 1, 0, 0, 0, 9}},
        {"a good packet, then a bad one", cat(rr, {0x81, 201, 0, 1, 0, 0, 0, 5})},
    };
    for (const auto& [name, bytes] : cases) EXPECT_FALSE(parseRtcp(bytes)) << name;

    // Types we do not read are skipped; padding on the last packet is removed.
    auto skipped = parseRtcp(cat(rr, {0x81, 203, 0, 1, 0, 0, 0, 5}));
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->size(), 1u);
    // The last byte counts the padding, itself included: 4 bytes go, and an empty receiver report
    // remains.
    EXPECT_TRUE(parseRtcp(Bytes{0xA0, 201, 0, 2, 0, 0, 0, 5, 0, 0, 0, 4}));
}

TEST(RtcpPacket, NtpTimeFromWallClock) {
    const NtpTime t = NtpTime::fromWallMs(1'700'000'000'250);
    // NTP counts from 1900, 2208988800 s before the Unix epoch. 250 ms is a quarter of 2^32,
    // exactly 0x40000000, so the way back loses nothing.
    EXPECT_EQ(t.seconds, 1'700'000'000u + 2208988800u);
    EXPECT_EQ(t.fraction, 0x40000000u);
    EXPECT_EQ(t.toWallMs(), 1'700'000'000'250);
    EXPECT_EQ(t.compact(), ((t.seconds & 0xFFFF) << 16) | 0x4000);
}
