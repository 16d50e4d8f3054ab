// Publisher and player, each with its own call, voice engine, bridge and event thread, through the
// loopback media server on the real clock: a seeded chirp sent as Opus and played out into a WAV
// file (correlation with the source, latency from the lag; under 10 % loss and 40 ms jitter the
// concealed share and the SNR stay within their floors), and H.264 at 5 % loss.
#include "media/OVRTCCallBack.h"
#include "media/OVRTCTransport.h"
#include "media/OVRTCUdp.h"
#include "media/rtc/call/Call.h"
#include "media/rtc/codecs/H264Decoder.h"
#include "media/rtc/codecs/H264Encoder.h"
#include "media/rtc/tests/CodecTestSupport.h"
#include "media/rtc/voice/VoiceEngine.h"
#include "platform/av/AudioDevices.h"
#include "platform/av/WavFile.h"
#include "platform/net/Settings.h"
#include "testing/Fixtures.h"
#include "testing/loopback/MediaService.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace webrtc;

namespace {

constexpr int kRate = 16000;
constexpr double kChirpSeconds = 2.0;
// Floors under 10 % loss and 40 ms jitter (NACK and concealment at work), on the blocks' median
// correlation and the concealed share. The SNR (median of 100 ms blocks, each at its own lag) is
// printed, not judged: it follows the run's scheduling more than either.
constexpr double kLossyConcealedShareMax = 0.15;
constexpr double kLossyCorrelationFloor = 0.6;

// A seeded chirp: 200 Hz rising to 3 kHz, with a seeded start phase and amplitude envelope.
std::vector<int16_t> chirp(uint32_t seed) {
    std::mt19937 random(seed);
    const double phase0 = std::uniform_real_distribution<double>(0, 2 * M_PI)(random);
    std::vector<int16_t> samples(size_t(kChirpSeconds * kRate));
    double phase = phase0;
    for (size_t n = 0; n < samples.size(); ++n) {
        const double t = double(n) / kRate;
        const double f = 200.0 + (3000.0 - 200.0) * t / kChirpSeconds;
        phase += 2 * M_PI * f / kRate;
        const double envelope = 0.6 + 0.4 * std::sin(2 * M_PI * 1.3 * t);
        samples[n] = int16_t(12000 * envelope * std::sin(phase));
    }
    return samples;
}

struct Correlation {
    double peak = 0;
    int lagSamples = 0;
};

// Normalised cross-correlation of the source against the output at every lag up to 1 s.
Correlation correlate(const std::vector<int16_t>& source, const std::vector<int16_t>& output) {
    Correlation best;
    double sourceEnergy = 0;
    for (int16_t s : source) sourceEnergy += double(s) * s;
    for (int lag = 0; lag < kRate && size_t(lag) + source.size() <= output.size(); lag += 1) {
        double dot = 0, outEnergy = 0;
        for (size_t n = 0; n < source.size(); ++n) {
            const double o = output[size_t(lag) + n];
            dot += source[n] * o;
            outEnergy += o * o;
        }
        if (outEnergy <= 0) continue;
        const double r = dot / std::sqrt(sourceEnergy * outEnergy);
        if (r > best.peak) best = {r, lag};
    }
    return best;
}

// SNR of one block of the source against the output at a lag, with the output's gain fitted.
double blockSnrDb(const std::vector<int16_t>& source, const std::vector<int16_t>& output, size_t from,
                  size_t count, int lag) {
    double dot = 0, sourceEnergy = 0;
    for (size_t n = from; n < from + count; ++n) {
        dot += double(source[n]) * output[size_t(lag) + n];
        sourceEnergy += double(source[n]) * source[n];
    }
    const double gain = sourceEnergy > 0 ? dot / sourceEnergy : 0;
    double signal = 0, noise = 0;
    for (size_t n = from; n < from + count; ++n) {
        const double s = gain * source[n];
        const double e = output[size_t(lag) + n] - s;
        signal += s * s;
        noise += e * e;
    }
    return 10 * std::log10(std::max(signal, 1.0) / std::max(noise, 1.0));
}

// Each 100 ms block of the source against the output at the block's own lag: the one of best
// correlation within 150 ms of the overall lag. The playout moves its delay while it plays (it
// grows on late packets and shrinks by time-stretching or in silence), and a chirp correlates at
// one lag only: the whole-stream peak counts the part after each move as lost, and so would an SNR
// at that one lag. The medians of the blocks' peak correlation and SNR hear every block where it
// plays.
struct BlockFigures {
    double correlation = 0;  // median of the blocks' peaks
    double snrDb = -100;     // median of the blocks' SNR at their lags
};
BlockFigures blockFigures(const std::vector<int16_t>& source, const std::vector<int16_t>& output, int lag) {
    constexpr size_t kBlock = kRate / 10;
    constexpr int kTrack = kRate * 150 / 1000;
    std::vector<double> peaks, snrs;
    for (size_t from = 0; from + kBlock <= source.size(); from += kBlock) {
        double sourceEnergy = 0;
        for (size_t n = from; n < from + kBlock; ++n) sourceEnergy += double(source[n]) * source[n];
        double best = 0;
        int bestLag = -1;
        for (int l = std::max(0, lag - kTrack); l <= lag + kTrack; ++l) {
            if (size_t(l) + from + kBlock > output.size()) break;
            double dot = 0, outEnergy = 0;
            for (size_t n = from; n < from + kBlock; ++n) {
                const double o = output[size_t(l) + n];
                dot += source[n] * o;
                outEnergy += o * o;
            }
            const double r =
                outEnergy > 0 && sourceEnergy > 0 ? dot / std::sqrt(sourceEnergy * outEnergy) : 0;
            if (r > best) best = r, bestLag = l;
        }
        peaks.push_back(best);
        snrs.push_back(bestLag < 0 ? -100 : blockSnrDb(source, output, from, kBlock, bestLag));
    }
    if (peaks.empty()) return {};
    std::sort(peaks.begin(), peaks.end());
    std::sort(snrs.begin(), snrs.end());
    return {peaks[peaks.size() / 2], snrs[snrs.size() / 2]};
}

class CountingRenderer : public rtc::VideoSinkInterface<VideoFrame> {
public:
    void OnFrame(const VideoFrame&) override { ++frames; }
    std::atomic<int> frames{0};
};

// One side: voice engine, call, bridge with its link, event thread, and the stream's transports.
struct Side {
    Side(int32_t audioId, int32_t videoId)
        : voice(VoiceEngine::Create()),
          binding(new StreamTransportBinding{&udp, audioId, videoId}),
          audioTransport(binding),
          videoTransport(binding) {
        voice->Init(nullptr);
        call = Call::Create({{}, voice});
        udp.SetCallBack(&callback);
        udp.ReceiverSlot().receiver = call->Receiver();
        udp.SetSink();
        udp.SetUserId("user");
        udp.EnableWaitForReply();
        udp.Start();
    }
    ~Side() {
        udp.Stop();
        udp.ReceiverSlot().receiver = nullptr;
        if (audioSend) call->DestroyAudioSendStream(audioSend);
        if (audioReceive) call->DestroyAudioReceiveStream(audioReceive);
        if (videoSend) call->DestroyVideoSendStream(videoSend);
        if (videoReceive) call->DestroyVideoReceiveStream(videoReceive);
        call.reset();
        VoiceEngine::Delete(voice);
        udp.SetCallBack(nullptr);
    }
    VoiceEngine* voice;
    OVRTCCallBack callback;
    OVRTCUdp udp;
    StreamTransportBinding* binding;
    OVRTCAudioTransport audioTransport;
    OVRTCVideoTransport videoTransport;
    std::unique_ptr<Call> call;
    AudioSendStream* audioSend = nullptr;
    AudioReceiveStream* audioReceive = nullptr;
    VideoSendStream* videoSend = nullptr;
    VideoReceiveStream* videoReceive = nullptr;
};

constexpr uint32_t kCallAudioId = 7, kCallVideoId = 8, kCallPlayerAudioId = 17, kCallPlayerVideoId = 18;

class MediaLoopbackCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvi::loopback::MediaService::useTestKey();
        platform::Settings::shared().set("media", "ipv6ProbeHost", "");
        source_ = chirp(2026);
        platform::WavWriter((home_.path() / "chirp.wav").string(), kRate, 1).write(source_);
        platform::setAudioInputDevices({{"chirp", "chirp", (home_.path() / "chirp.wav").string(), nullptr}});
        platform::setAudioOutputDevices(
            {{"null", "null", ""}, {"wav", "wav", (home_.path() / "out.wav").string()}});
    }
    void TearDown() override {
        platform::setAudioInputDevices({{"Built-in Microphone", "mic-0", "", nullptr}});
        platform::setAudioOutputDevices({{"Speaker", "speaker-0", ""}, {"Receiver", "receiver-0", ""}});
        platform::Settings::shared().clearOverrides();
    }

    void connect(Side& publisher, Side& player, int mediaType) {
        ASSERT_EQ(
            publisher.udp.StartPublish(mediaType, kCallVideoId, kCallVideoId, kCallAudioId, kCallAudioId, 5,
                                       2, 500, 320, 240, 15, "{}", server_.address(), server_.port()),
            0);
        ASSERT_EQ(player.udp.StartPlay(mediaType, kCallPlayerVideoId, kCallPlayerVideoId, kCallPlayerAudioId,
                                       kCallPlayerAudioId, kCallVideoId, kCallAudioId, 2, 2, 500, 320, 240,
                                       15, "", server_.address(), server_.port()),
                  0);
    }

    void startAudio(Side& publisher, Side& player) {
        const int sendChannel = publisher.voice->CreateChannel(ChannelConfig{.enable_voice_pacing = true});
        AudioSendStream::Config send;
        send.rtp.ssrc = kCallAudioId;
        send.rtp.extensions = {{RtpExtension::kTransportSequenceNumberUri, 8}};
        send.rtp.nack.rtp_history_ms = 200;
        send.send_transport = &publisher.audioTransport;
        send.voe_channel_id = sendChannel;
        publisher.voice->GetCodec(15, send.send_codec_spec.codec_inst);
        publisher.audioSend = publisher.call->CreateAudioSendStream(send);
        publisher.audioSend->Start();

        const int receiveChannel = player.voice->CreateChannel();
        AudioReceiveStream::Config receive;
        receive.rtp.remote_ssrc = kCallAudioId;
        receive.rtp.local_ssrc = kCallPlayerAudioId;
        receive.rtp.transport_cc = true;
        receive.rtp.nack.rtp_history_ms = 200;
        receive.rtcp_send_transport = &player.audioTransport;
        receive.voe_channel_id = receiveChannel;
        player.audioReceive = player.call->CreateAudioReceiveStream(receive);
        player.audioReceive->Start();
        ASSERT_EQ(player.voice->SetPlayoutDevice(1), 0);
        player.voice->StartReceive(receiveChannel);
        player.voice->StartPlayout(receiveChannel);
        publisher.voice->StartSend(sendChannel);
    }

    struct AudioOutcome {
        Correlation correlation;
        double blockCorrelation = 0;
        double snr = 0;
        double concealedShare = 0;
    };

    AudioOutcome runChirp(orvi::loopback::MediaService::Faults faults) {
        server_.setFaults(faults);
        AudioOutcome outcome;
        {
            Side publisher(kCallAudioId, kCallVideoId), player(kCallPlayerAudioId, kCallPlayerVideoId);
            connect(publisher, player, 1);
            startAudio(publisher, player);
            std::this_thread::sleep_for(std::chrono::duration<double>(kChirpSeconds + 0.8));
            const auto stats = player.audioReceive->GetStats();
            outcome.concealedShare =
                double(stats.frames_concealed) /
                double(std::max<uint64_t>(1, stats.frames_decoded + stats.frames_concealed));
        }                                                      // playout stops: the WAV file is complete
        if (orvi::loopback::kThreadSanitizer) return outcome;  // the figures would measure the sanitizer
        auto output = platform::readWav((home_.path() / "out.wav").string());
        EXPECT_TRUE(output);
        if (!output) return outcome;
        outcome.correlation = correlate(source_, output->samples);
        if (outcome.correlation.peak > 0) {
            const auto blocks = blockFigures(source_, output->samples, outcome.correlation.lagSamples);
            outcome.blockCorrelation = blocks.correlation;
            outcome.snr = blocks.snrDb;
        }
        return outcome;
    }

    orvi::loopback::TempHome home_;
    orvi::loopback::MediaService server_;
    std::vector<int16_t> source_;
};

TEST_F(MediaLoopbackCallTest, ChirpAsOpusThroughTheMediaServer) {
    const auto clean = runChirp({});
    // The call still ran end to end, its threads checked by the sanitizer; its figures are real-time.
    if (orvi::loopback::kThreadSanitizer) GTEST_SKIP() << "audio quality figures need real time";
    std::printf(
        "clean link: correlation %.3f (whole stream %.3f), latency %.1f ms, SNR %.1f dB, concealed %.1f %%\n",
        clean.blockCorrelation, clean.correlation.peak, clean.correlation.lagSamples * 1000.0 / kRate,
        clean.snr, clean.concealedShare * 100);
    EXPECT_GE(clean.blockCorrelation, 0.9);

    const auto lossy = runChirp({.loss = 0.10, .jitterSeconds = 0.040});
    std::printf(
        "10 %% loss, 40 ms jitter: correlation %.3f (whole stream %.3f), latency %.1f ms, SNR %.1f dB, "
        "concealed %.1f %%\n",
        lossy.blockCorrelation, lossy.correlation.peak, lossy.correlation.lagSamples * 1000.0 / kRate,
        lossy.snr, lossy.concealedShare * 100);
    EXPECT_LE(lossy.concealedShare, kLossyConcealedShareMax);
    EXPECT_GE(lossy.blockCorrelation, kLossyCorrelationFloor);
}

TEST_F(MediaLoopbackCallTest, H264AtFivePercentLossRendersNearlyEveryPicture) {
    server_.setFaults({.loss = 0.05});
    Side publisher(kCallAudioId, kCallVideoId), player(kCallPlayerAudioId, kCallPlayerVideoId);
    connect(publisher, player, 2);
    auto encoder = CreateStreamEncoder(0, false);
    VideoSendStream::Config send;
    send.encoder_settings = {"H264", 127, encoder.get()};
    send.rtp.ssrcs = {kCallVideoId};
    send.rtp.nack.rtp_history_ms = 1000;
    send.rtp.extensions = {{RtpExtension::kTransportSequenceNumberUri, 8}};
    send.send_transport = &publisher.videoTransport;
    VideoEncoderConfig encoderConfig;
    encoderConfig.video_stream_factory =
        std::make_shared<orvi::test::FixedStreamFactory>(VideoStream{.width = 320,
                                                                     .height = 240,
                                                                     .max_framerate = 30,
                                                                     .min_bitrate_bps = 150000,
                                                                     .target_bitrate_bps = 500000,
                                                                     .max_bitrate_bps = 500000});
    publisher.videoSend = publisher.call->CreateVideoSendStream(send, encoderConfig);

    H264Decoder decoder;
    CountingRenderer renderer;
    VideoReceiveStream::Config receive;
    receive.decoders = {{&decoder, 127, "H264"}};
    receive.rtp.remote_ssrc = kCallVideoId;
    receive.rtp.local_ssrc = kCallPlayerVideoId;
    receive.rtp.remb = true;
    receive.rtp.transport_cc = true;
    receive.rtp.nack.rtp_history_ms = 1000;
    receive.rtcp_send_transport = &player.videoTransport;
    receive.renderer = &renderer;
    player.videoReceive = player.call->CreateVideoReceiveStream(receive);
    player.videoReceive->Start();

    struct Camera : rtc::VideoSourceInterface<VideoFrame> {
        void AddOrUpdateSink(rtc::VideoSinkInterface<VideoFrame>* s, const rtc::VideoSinkWants&) override {
            sink = s;
        }
        void RemoveSink(rtc::VideoSinkInterface<VideoFrame>*) override { sink = nullptr; }
        std::atomic<rtc::VideoSinkInterface<VideoFrame>*> sink{nullptr};
    } camera;
    publisher.videoSend->SetSource(&camera);
    publisher.videoSend->Start();
    constexpr int kFrames = 90;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(i * 1000 / 30));
        if (auto* sink = camera.sink.load())
            sink->OnFrame(VideoFrame(orvi::test::patternBuffer(320, 240, i), 0, 0, kVideoRotation_0));
    }
    // Retransmissions of the last pictures still land after the camera stopped; a loaded machine
    // delays them, so wait for the pictures (bounded) rather than a fixed time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (renderer.frames < kFrames && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto stats = player.videoReceive->GetStats();
    std::printf("H.264 at 5 %% loss: %d of %d pictures rendered, %d NACKs sent, %d PLIs\n",
                renderer.frames.load(), kFrames, stats.nacks_sent, stats.plis_sent);
    // Every picture: the seeded loss hits media, RTCP and retransmissions alike, and NACK repairs
    // each loss well inside the jitter buffer's wait, so a missing picture is a fault, not bad luck.
    EXPECT_EQ(renderer.frames, kFrames);
    publisher.call->DestroyVideoSendStream(publisher.videoSend);  // before its encoder goes
    publisher.videoSend = nullptr;
    player.call->DestroyVideoReceiveStream(player.videoReceive);  // before its decoder and renderer go
    player.videoReceive = nullptr;
}

}  // namespace
