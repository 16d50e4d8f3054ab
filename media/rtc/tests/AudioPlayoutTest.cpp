// The voice channel's playout through a late burst: the delay grows at once (concealment) and
// comes back down by stretching the sound and leaving out silence, so the sound is never cut.
#include "media/rtc/rtp/OpusRtp.h"
#include "media/rtc/rtp/RtcClock.h"
#include "media/rtc/voice/VoiceChannel.h"
#include "testing/Fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <map>

using namespace webrtc;

namespace {

constexpr int kPlayoutRate = 16000;
constexpr int kFrame = kPlayoutRate / 100;
constexpr int kToneAmplitude = 8000;

// 440 Hz for the first 600 ms, silence for a second, 440 Hz again for 600 ms.
int16_t toneOrSilence(int64_t n) {
    const bool tone = n < kPlayoutRate * 6 / 10 || n >= kPlayoutRate * 16 / 10;
    return tone ? int16_t(kToneAmplitude * std::sin(2 * M_PI * 440.0 * double(n) / kPlayoutRate)) : 0;
}

// Opus at the playout rate, 20 ms packets.
CodecInst opus() {
    CodecInst codec;
    std::strcpy(codec.plname, "opus");
    codec.pltype = 120;
    codec.plfreq = kPlayoutRate;
    codec.pacsize = kPlayoutRate / 50;
    codec.rate = 32000;
    return codec;
}

// The signal through a sending channel: the RTP packets, in order.
std::vector<RtpPacket> encodeSignal(int64_t samples) {
    voe::Channel sender(0, false, nullptr, kPlayoutRate);
    EXPECT_EQ(sender.SetSendCodec(opus()), 0);
    std::vector<RtpPacket> packets;
    uint16_t seq = 1000;
    sender.setPacketSink([&](std::span<const uint8_t> payload, uint32_t rtpTimestamp, int payloadType) {
        RtpPacket packet;
        packet.setPayloadType(uint8_t(payloadType));
        packet.setSequenceNumber(seq++);
        packet.setTimestamp(rtpTimestamp);
        packet.setPayload(std::vector<uint8_t>(payload.begin(), payload.end()));
        packets.push_back(std::move(packet));
    });
    for (int64_t first = 0; first < samples; first += kFrame) {
        AudioFrame frame;
        frame.sampleRateHz = kPlayoutRate;
        frame.samplesPerChannel = kFrame;
        for (int i = 0; i < kFrame; ++i) frame.data.push_back(toneOrSilence(first + i));
        sender.DemuxAndMix(frame);
    }
    return packets;
}

int firstLoud(const std::vector<int16_t>& out, size_t from) {
    for (size_t i = from; i < out.size(); ++i)
        if (std::abs(int(out[i])) > kToneAmplitude / 2) return int(i);
    return -1;
}

}  // namespace

class AudioPlayout : public orvi::loopback::VirtualClockTest {
protected:
    void TearDown() override {
        AudioPlayoutTunables::reset();
        VirtualClockTest::TearDown();
    }
};

TEST_F(AudioPlayout, LateBurstGrowsTheDelayAtOnceAndItComesBackWithoutACut) {
    // A short window and no peak hold, so that the burst is forgotten while the tone still plays.
    AudioPlayoutTunables tunables;
    tunables.windowMs = 300;
    tunables.peakHoldMs = 0;
    tunables.stretchAboveMs = 40;  // the tone is stretched for two packets too late or more
    AudioPlayoutTunables::set(tunables);
    const auto packets = encodeSignal(kPlayoutRate * 22 / 10);
    ASSERT_EQ(packets.size(), 110u);

    voe::Channel player(1, false, CreateBuiltinAudioDecoderFactory(), kPlayoutRate);
    player.setReceiving(true);
    player.setPlaying(true);
    // Packet k leaves at 20 (k + 1) ms and takes 5 ms; packets 10 … 17 are held up and come
    // together, 145 ms late for the first, while the tone plays.
    std::multimap<int64_t, const RtpPacket*> arrivals;
    for (size_t k = 0; k < packets.size(); ++k) {
        const int64_t late = k >= 10 && k <= 17 ? 20 * (17 - int64_t(k)) : 0;
        arrivals.emplace(20 * (int64_t(k) + 1) + 5 + late, &packets[k]);
    }
    const int64_t startMs = webrtc::rtcNowMs();
    std::vector<int16_t> out;
    uint64_t droppedDuringTone = 0;
    for (int64_t t = 0; t < 2600; t += 10) {
        for (auto it = arrivals.begin(); it != arrivals.end() && it->first <= t; it = arrivals.erase(it))
            player.InsertPacket(*it->second);
        std::vector<int16_t> frame(kFrame);
        if (player.GetPlayoutFrame(frame))
            out.insert(out.end(), frame.begin(), frame.end());
        else
            out.insert(out.end(), frame.size(), 0);  // nothing yet: the device plays silence
        if (t == 600) droppedDuringTone = player.receiveStats().framesDropped;
        advance(0.01);
    }
    ASSERT_EQ(webrtc::rtcNowMs() - startMs, 2600);

    // The delay of each tone's start (the output's time less the input's).
    const int firstTone = firstLoud(out, 0);
    const int secondTone = firstLoud(out, size_t(kPlayoutRate * 13 / 10));
    ASSERT_GE(firstTone, 0);
    ASSERT_GE(secondTone, 0);
    const double firstDelayMs = firstTone * 1000.0 / kPlayoutRate;
    const double secondDelayMs = secondTone * 1000.0 / kPlayoutRate - 1600;
    // The burst added some 140 ms; stretching the tone and leaving out silence took it back to
    // where the first tone started.
    const auto stats = player.receiveStats();
    std::printf("concealed %llu, stretched %llu samples, dropped %llu frames; delay %.1f ms, then %.1f ms\n",
                (unsigned long long)stats.framesConcealed, (unsigned long long)stats.samplesStretched,
                (unsigned long long)stats.framesDropped, firstDelayMs, secondDelayMs);
    EXPECT_GE(stats.framesConcealed, 10u);
    EXPECT_EQ(droppedDuringTone, 0u);  // never a frame of the tone
    EXPECT_GT(stats.samplesStretched, 0u);
    EXPECT_GE(stats.framesDropped, 5u);
    EXPECT_LE(secondDelayMs, firstDelayMs + 20);

    // No click: the output moves no faster than the tone itself does anywhere (dropping 10 ms of
    // the tone would jump its phase by 0.4 of a cycle).
    const double toneStep = kToneAmplitude * 2 * M_PI * 440.0 / kPlayoutRate;
    int steepest = 0;
    for (size_t i = 1; i < out.size(); ++i) steepest = std::max(steepest, std::abs(out[i] - out[i - 1]));
    EXPECT_LE(steepest, 2 * toneStep);
}

// The send side's RTP time is the capture clock: a 10 ms block comes once its last sample is
// captured, so its first sample is 10 ms older; a device tick that comes late (a loaded machine)
// does not move the clock, the blocks after it show where it is; a pause in sending moves the RTP
// time on by the pause, so a sender report still maps the packets to when they were captured.
TEST_F(AudioPlayout, SendersRtpTimeFollowsTheCaptureClock) {
    voe::Channel sender(0, false, nullptr, kPlayoutRate);
    ASSERT_EQ(sender.SetSendCodec(opus()), 0);
    sender.setSending(true);
    std::vector<uint32_t> sent;
    sender.setPacketSink(
        [&](std::span<const uint8_t>, uint32_t rtpTimestamp, int) { sent.push_back(rtpTimestamp); });
    const auto block = [&] {
        AudioFrame frame;
        frame.sampleRateHz = kPlayoutRate;
        frame.samplesPerChannel = kFrame;
        frame.data.assign(kFrame, 0);
        sender.DemuxAndMix(frame);
    };
    const auto rtpAt = [&](int64_t ms) { return *sender.rtpTimestampAt(ms); };
    EXPECT_FALSE(sender.rtpTimestampAt(rtcNowMs()));

    // Capture starts now; the first three blocks come late, with the fourth (on time at 40 ms).
    const int64_t start = rtcNowMs();
    advance(0.040);
    for (int i = 0; i < 4; ++i) block();
    EXPECT_EQ(rtpAt(start), sent.at(0));
    for (int i = 0; i < 2; ++i) {
        advance(0.010);
        block();
    }
    ASSERT_EQ(sent.size(), 3u);  // 20 ms packets
    EXPECT_EQ(rtpAt(start), sent[0]);
    EXPECT_EQ(rtpAt(start + 40), sent[2]);

    // Sending pauses for half a second: the next packet is stamped with its capture time.
    sender.setSending(false);
    advance(0.500);
    sender.setSending(true);
    const int64_t resumed = rtcNowMs();
    advance(0.010);
    block();
    advance(0.010);
    block();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3], rtpAt(resumed));
    EXPECT_EQ(rtpAt(start), sent[0]);  // one line: the earlier packets keep their capture times
}
