// Opus through libopus: packets of the configured duration from 10 ms frames, decoding back to
// the signal, refusals, loss concealment and in-band FEC, and the rate following SetTargetBitrate.
#include "media/rtc/audio/AudioDecoderOpus.h"
#include "media/rtc/audio/AudioEncoderOpus.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

using namespace webrtc;

namespace {

// A voice-like test signal: two tones under a slow swell, interleaved for `channels`.
std::vector<int16_t> voice(int rate, size_t channels, double seconds) {
    const size_t n = size_t(rate * seconds);
    std::vector<int16_t> out(n * channels);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        // The swell runs between 0.1 and 1.0 three times a second. The tones add up to at most
        // 9000, so the cast to int16_t cannot overflow.
        const double swell = 0.55 + 0.45 * std::sin(2 * M_PI * 3 * t);
        const double s = swell * (6000 * std::sin(2 * M_PI * 220 * t) + 3000 * std::sin(2 * M_PI * 660 * t));
        for (size_t c = 0; c < channels; ++c) out[i * channels + c] = int16_t(s);
    }
    return out;
}

// The sum of squares is not divided by the length, so two results compare fairly only over spans
// of equal length.
double energy(std::span<const int16_t> s) {
    double e = 0;
    for (int16_t v : s) e += double(v) * v;
    return e;
}

// Signal-to-noise ratio of `decoded` against `reference` at the lag (the codec's delay) that
// matches them best, over `length` samples.
double alignedSnr(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded, size_t length) {
    // This floor comes back when `decoded` is shorter than `length`, since then not even lag 0
    // fits and the loop never runs.
    double best = -100;
    // The lag steps through interleaved values, not time: 999 values are about 20.8 ms in 48 kHz
    // mono and about 31 ms in 16 kHz stereo. The second condition keeps `i + lag` inside
    // `decoded`; `reference` must hold `length` values itself.
    for (size_t lag = 0; lag < 1000 && lag + length <= decoded.size(); ++lag) {
        double signal = 0, noise = 0;
        for (size_t i = 0; i < length; ++i) {
            const double r = reference[i];
            const double d = decoded[i + lag];
            signal += r * r;
            noise += (r - d) * (r - d);
        }
        // Noise is floored at 1.0 so that a perfect match does not divide by zero.
        best = std::max(best, 10 * std::log10(signal / std::max(noise, 1.0)));
    }
    return best;
}

struct OpusStream {
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint32_t> timestamps;
};

OpusStream encodeAll(AudioEncoderOpus& encoder, const std::vector<int16_t>& pcm) {
    OpusStream stream;
    const size_t frame = size_t(encoder.SampleRateHz() / 100) * encoder.NumChannels();
    uint32_t timestamp = 1000;
    // The timestamp moves by 480 per 10 ms whatever the sample rate, because the RTP clock for
    // Opus runs at 48 kHz; a 16 kHz frame has only 160 samples per channel. A tail shorter than 10
    // ms is not encoded.
    for (size_t at = 0; at + frame <= pcm.size(); at += frame, timestamp += 480) {
        std::vector<uint8_t> packet;
        auto info = encoder.Encode(timestamp, std::span(pcm).subspan(at, frame), packet);
        EXPECT_TRUE(info.ok());
        // Zero bytes means the frame was only stored: with 20 ms packets every second call yields
        // one.
        if (info.ok() && info->encodedBytes > 0) {
            EXPECT_EQ(packet.size(), info->encodedBytes);
            stream.packets.push_back(std::move(packet));
            stream.timestamps.push_back(info->encodedTimestamp);
        }
    }
    return stream;
}

TEST(OpusCodecTest, ConfigurationsOutsideOpusAreRefused) {
    struct Case {
        const char* what;
        void (*change)(AudioEncoderOpus::Config&);
        bool ok;
    };
    const Case cases[] = {
        {"default", [](auto&) {}, true},
        {"16 kHz stereo 60 ms",
         [](auto& c) { c.sampleRateHz = 16000, c.numChannels = 2, c.frameSizeMs = 60; }, true},
        {"44.1 kHz", [](auto& c) { c.sampleRateHz = 44100; }, false},
        {"3 channels", [](auto& c) { c.numChannels = 3; }, false},
        {"30 ms", [](auto& c) { c.frameSizeMs = 30; }, false},
        {"5 kbit/s", [](auto& c) { c.bitrateBps = 5000; }, false},
        {"loss 101 %", [](auto& c) { c.packetLossPercent = 101; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh default config for every row, so a refusal can only come from what the row
        // changed; the first row shows that the defaults pass.
        AudioEncoderOpus::Config config;
        c.change(config);
        EXPECT_EQ(AudioEncoderOpus::Create(config) != nullptr, c.ok);
    }
    EXPECT_EQ(AudioDecoderOpus::Create(44100, 1), nullptr);
    EXPECT_EQ(AudioDecoderOpus::Create(48000, 3), nullptr);
}

// Frames are gathered into packets of the configured duration, each stamped with its first
// frame's timestamp on the 48 kHz clock, and decode back to the signal.
TEST(OpusCodecTest, PacketsOfTheFrameSizeDecodeBackToTheSignal) {
    struct Case {
        int rate;
        size_t channels;
        int frameMs;
    };
    for (const Case& c : {Case{48000, 1, 20}, Case{16000, 2, 40}}) {
        SCOPED_TRACE(c.rate);
        AudioEncoderOpus::Config config;
        config.sampleRateHz = c.rate;
        config.numChannels = c.channels;
        config.frameSizeMs = c.frameMs;
        auto encoder = AudioEncoderOpus::Create(config);
        ASSERT_NE(encoder, nullptr);
        EXPECT_EQ(encoder->RtpTimestampRateHz(), 48000);
        EXPECT_EQ(encoder->Num10MsFramesInNextPacket(), size_t(c.frameMs / 10));
        const auto pcm = voice(c.rate, c.channels, 1.0);
        const OpusStream stream = encodeAll(*encoder, pcm);
        ASSERT_EQ(stream.packets.size(), size_t(1000 / c.frameMs));
        EXPECT_EQ(stream.timestamps[1] - stream.timestamps[0], uint32_t(48 * c.frameMs));

        auto decoder = AudioDecoderOpus::Create(c.rate, c.channels);
        std::vector<int16_t> decoded;
        std::vector<int16_t> out(AudioDecoderOpus::kMaxSamplesPerChannel * c.channels);
        for (const auto& packet : stream.packets) {
            // Durations are counted per channel at the decoder's rate: 960 samples for 20 ms at 48
            // kHz, 640 for 40 ms at 16 kHz.
            EXPECT_EQ(decoder->PacketDuration(packet), c.rate / 1000 * c.frameMs);
            const int n = decoder->Decode(packet, out);
            ASSERT_EQ(n, c.rate / 1000 * c.frameMs);
            // `n` leaves the channels out, so the interleaved copy takes `n` times the channel
            // count; the rest of `out` is not part of this packet.
            decoded.insert(decoded.end(), out.begin(), out.begin() + n * int(c.channels));
        }
        // Comparing only the first half leaves room in `decoded` to shift by the codec's delay.
        // Above 10 dB the error has less than a tenth of the signal's energy.
        EXPECT_GT(alignedSnr(pcm, decoded, pcm.size() / 2), 10.0);
    }
}

TEST(OpusCodecTest, RefusesFramesOfAnotherLengthAndBadPayloads) {
    auto encoder = AudioEncoderOpus::Create({});
    const auto pcm = voice(48000, 1, 0.02);
    std::vector<uint8_t> packet;
    // `pcm` holds 960 samples, two whole frames: 479 is one sample short of a frame, and the full
    // span is a frame too many.
    EXPECT_FALSE(encoder->Encode(0, std::span(pcm).first(479), packet).ok());
    EXPECT_FALSE(encoder->Encode(0, pcm, packet).ok());  // 20 ms at once
    // The refusals left nothing behind: two good frames make one packet.
    EXPECT_EQ(encoder->Encode(0, std::span(pcm).first(480), packet)->encodedBytes, 0u);
    EXPECT_GT(encoder->Encode(480, std::span(pcm).subspan(480), packet)->encodedBytes, 0u);

    auto decoder = AudioDecoderOpus::Create();
    std::vector<int16_t> out(AudioDecoderOpus::kMaxSamplesPerChannel);
    EXPECT_EQ(decoder->Decode({}, out), -1);
    const std::vector<uint8_t> noFrames{0x03, 0x00};  // code 3 with a frame count of 0
    EXPECT_EQ(decoder->Decode(noFrames, out), -1);
    EXPECT_EQ(decoder->PacketDuration(noFrames), -1);
    // `packet` still holds the 20 ms packet encoded above. It needs 960 samples, so 959 is
    // refused, and the next call shows that the refusal did not spoil the decoder.
    EXPECT_EQ(decoder->Decode(packet, std::span(out).first(959)), -1);  // 20 ms does not fit
    EXPECT_EQ(decoder->Decode(packet, out), 960);
    EXPECT_EQ(decoder->DecodeRedundant({}, 960, out), -1);
}

// Concealment continues the sound and fades it out over consecutive losses.
TEST(OpusCodecTest, ConcealmentContinuesAndFades) {
    auto encoder = AudioEncoderOpus::Create({});
    const OpusStream stream = encodeAll(*encoder, voice(48000, 1, 0.5));
    auto decoder = AudioDecoderOpus::Create();
    std::vector<int16_t> out(AudioDecoderOpus::kMaxSamplesPerChannel);
    for (const auto& packet : stream.packets) ASSERT_EQ(decoder->Decode(packet, out), 960);
    // `out` holds the last decoded packet here, so this is the level that concealment starts from.
    const double lastEnergy = energy(std::span(out).first(960));

    EXPECT_EQ(decoder->DecodePlc(100, out), -1);  // not a multiple of 2.5 ms
    std::vector<double> concealed;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(decoder->DecodePlc(0, out), 960);  // the last packet's duration
        concealed.push_back(energy(std::span(out).first(960)));
    }
    EXPECT_GT(concealed.front(), lastEnergy * 0.05);
    EXPECT_LT(concealed.back(), concealed.front() * 0.1);
}

// With FEC on, a lost packet is rebuilt from the next one better than concealment guesses it.
TEST(OpusCodecTest, InBandFecRebuildsALostPacketBetterThanConcealment) {
    AudioEncoderOpus::Config config;
    config.sampleRateHz = 16000;
    config.bitrateBps = 24000;
    config.fecEnabled = true;
    // libopus adds redundancy only when it also expects loss, so turning FEC on is not enough.
    config.packetLossPercent = 20;
    auto encoder = AudioEncoderOpus::Create(config);
    const OpusStream stream = encodeAll(*encoder, voice(16000, 1, 1.0));
    // A decoder's output depends on what it decoded before, so each way of handling the loss gets
    // a decoder of its own with the same history.
    auto reference = AudioDecoderOpus::Create(16000, 1);
    auto withFec = AudioDecoderOpus::Create(16000, 1);
    auto withPlc = AudioDecoderOpus::Create(16000, 1);
    // The encoder spends redundancy on loud stretches; lose a packet whose successor carries it.
    size_t kLost = 20;
    while (kLost + 1 < stream.packets.size() && !withFec->PacketHasFec(stream.packets[kLost + 1])) ++kLost;
    ASSERT_LT(kLost + 1, stream.packets.size());
    std::vector<int16_t> expected(320), fec(320), plc(320);
    for (size_t i = 0; i < kLost; ++i) {
        withFec->Decode(stream.packets[i], fec);
        withPlc->Decode(stream.packets[i], plc);
    }
    // The reference decodes the lost packet as well, so `expected` ends up with the 20 ms the
    // other two must replace.
    for (size_t i = 0; i <= kLost; ++i) reference->Decode(stream.packets[i], expected);
    ASSERT_EQ(withFec->DecodeRedundant(stream.packets[kLost + 1], 320, fec), 320);
    ASSERT_EQ(withPlc->DecodePlc(320, plc), 320);
    auto error = [&](const std::vector<int16_t>& got) {
        double e = 0;
        for (size_t i = 0; i < 320; ++i) e += std::pow(double(got[i]) - expected[i], 2);
        return e;
    };
    EXPECT_LT(error(fec), error(plc) * 0.5);

    AudioEncoderOpus::Config noFecConfig = config;
    noFecConfig.fecEnabled = false;
    auto noFec = AudioEncoderOpus::Create(noFecConfig);
    const OpusStream plain = encodeAll(*noFec, voice(16000, 1, 0.2));
    EXPECT_FALSE(withFec->PacketHasFec(plain.packets.back()));
}

TEST(OpusCodecTest, OutputFollowsTheTargetBitrate) {
    auto encoder = AudioEncoderOpus::Create({});
    // Both rates run through the same encoder, so the change must take hold on a live one. One
    // second fills 50 packets exactly, which leaves no frame of the first rate for the second run.
    auto averageBytes = [&](int bitrate) {
        encoder->SetTargetBitrate(bitrate);
        const OpusStream stream = encodeAll(*encoder, voice(48000, 1, 1.0));
        size_t sum = 0;
        for (const auto& p : stream.packets) sum += p.size();
        return double(sum) / stream.packets.size();
    };
    const double low = averageBytes(12000);
    const double high = averageBytes(64000);
    // Bytes per packet times 8 bits times 50 packets a second give bit/s: 12000 means 30 bytes a
    // packet, 64000 means 160.
    EXPECT_NEAR(low * 8 * 50, 12000, 4000);
    EXPECT_NEAR(high * 8 * 50, 64000, 16000);
    // A rate that is too low is raised to 6000 here, whereas Create refuses a config of 5000.
    encoder->SetTargetBitrate(1);
    EXPECT_EQ(encoder->targetBitrate(), 6000);
    EXPECT_TRUE(encoder->SetPacketLossRate(10));
    EXPECT_FALSE(encoder->SetPacketLossRate(-1));
}

}  // namespace
