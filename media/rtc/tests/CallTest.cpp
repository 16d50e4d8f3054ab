// Two calls joined by a seeded lossy link of 20 ms each way, on the virtual clock: a publishing
// side (voice engine recording a tone, camera pictures) and a playing side.
//
// - NACK repairs 10 % loss, and the receiver's reports count as lost exactly the first
//   transmissions the link dropped (packets asked for again are not counted as received).
// - H.264 at 5 % loss: at least 99 % of the pictures are rendered; a packet whose first four
//   retransmissions are lost as well is still recovered in time, without a key frame; two pictures
//   captured in one millisecond are both rendered.
// - With the audio 150 ms behind the video on the link, a sync group shows each picture while the
//   10 ms of sound holding its capture time plays; without one the offset shows the skew. When the
//   sender stops its audio, the pictures keep their delay; while the audio's clock is unknown (its
//   sender reports lost), they are not held.
// - What the send stream puts on the wire: only the transport-wide sequence number (id 8), and
//   camera frames (timestamp 0) stamped with the capture time they carry, or on arrival.
#include "media/rtc/call/Call.h"

#include "media/rtc/codecs/H264Decoder.h"
#include "media/rtc/codecs/H264Encoder.h"
#include "media/rtc/rtcp/RtcpPackets.h"
#include "media/rtc/rtp/RtcClock.h"
#include "media/rtc/rtp/RtpExtensions.h"
#include "media/rtc/rtp/RtpPacket.h"
#include "media/rtc/tests/CodecTestSupport.h"
#include "media/rtc/voice/VoiceEngine.h"
#include "platform/av/AudioDevices.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "testing/Fixtures.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <random>
#include <set>

using namespace webrtc;

namespace {

using platform::Clock;

constexpr uint32_t kAudioSsrc = 7;
constexpr uint32_t kVideoSsrc = 8;
constexpr uint32_t kPlayerAudioSsrc = 17;
constexpr uint32_t kPlayerVideoSsrc = 18;
constexpr int kFps = 30;

// One direction of the link: seeded loss of first transmissions, a fixed delay, and an extra delay
// for audio RTP (the skew). Delivery goes through the clock on the main queue.
class Link : public Transport {
public:
    Link(uint32_t seed, double delaySeconds) : random_(seed), delay_(delaySeconds) {}
    void setReceiver(PacketReceiver* receiver) { receiver_ = receiver; }
    void setLoss(double loss) { loss_ = loss; }
    void setDelay(double seconds) {
        std::lock_guard lock(mu_);
        delay_ = seconds;
    }
    void setAudioSkew(double seconds) { audioSkew_ = seconds; }

    // A fixed pattern for one stream: the `index`-th packet it sends (from 0, in order of first
    // transmission) loses its first `count` transmissions, retransmissions included.
    void dropTransmissions(uint32_t ssrc, std::map<int, int> countByIndex) {
        std::lock_guard lock(mu_);
        fixedDrops_[ssrc] = std::move(countByIndex);
    }

    bool SendRtp(const uint8_t* packet, size_t length, const PacketOptions&) override {
        auto parsed = RtpPacket::parse(std::vector<uint8_t>(packet, packet + length));
        std::lock_guard lock(mu_);
        if (parsed) {
            const auto key = std::make_pair(parsed->ssrc(), parsed->sequenceNumber());
            const bool first = seen_.insert(key).second;
            if (first) indexOf_[key] = firstTransmissions_[parsed->ssrc()]++;
            if (auto drops = fixedDrops_.find(parsed->ssrc()); drops != fixedDrops_.end()) {
                const auto count = drops->second.find(indexOf_[key]);
                if (count != drops->second.end() && transmissions_[key]++ < count->second) {
                    if (first) ++droppedFirst_[parsed->ssrc()];
                    return true;
                }
            }
            if (first && std::uniform_real_distribution<double>(0, 1)(random_) < loss_) {
                ++droppedFirst_[parsed->ssrc()];
                return true;
            }
            lastRtp_[parsed->ssrc()] = *parsed;
        }
        const bool audio = parsed && parsed->ssrc() == kAudioSsrc;
        deliver({packet, packet + length}, audio ? audioSkew_ : 0);
        return true;
    }
    // The first `count` RTCP packets sent by `ssrc` are lost.
    void dropRtcpFrom(uint32_t ssrc, int count) {
        std::lock_guard lock(mu_);
        rtcpDrops_[ssrc] = count;
    }
    bool SendRtcp(const uint8_t* packet, size_t length) override {
        std::lock_guard lock(mu_);
        if (length >= 8) {
            const uint32_t sender =
                uint32_t(packet[4]) << 24 | uint32_t(packet[5]) << 16 | uint32_t(packet[6]) << 8 | packet[7];
            if (auto drop = rtcpDrops_.find(sender); drop != rtcpDrops_.end() && drop->second > 0) {
                --drop->second;
                return true;
            }
        }
        if (std::uniform_real_distribution<double>(0, 1)(random_) < loss_) return true;
        deliver({packet, packet + length}, 0);
        return true;
    }
    int droppedFirst(uint32_t ssrc) {
        std::lock_guard lock(mu_);
        return droppedFirst_[ssrc];
    }
    std::optional<RtpPacket> lastRtp(uint32_t ssrc) {
        std::lock_guard lock(mu_);
        auto it = lastRtp_.find(ssrc);
        return it == lastRtp_.end() ? std::nullopt : std::optional(it->second);
    }

private:
    void deliver(std::vector<uint8_t> bytes, double extra) {
        Clock::shared().schedule(delay_ + extra, platform::DispatchQueue::main(),
                                 [this, alive = std::weak_ptr(alive_), bytes = std::move(bytes)] {
                                     if (!alive.lock()) return;
                                     if (PacketReceiver* r = receiver_)
                                         r->DeliverPacket(MediaType::ANY, bytes.data(), bytes.size(), {});
                                 });
    }
    std::shared_ptr<int> alive_ = std::make_shared<int>();
    std::mutex mu_;
    std::mt19937 random_;
    double delay_;
    double loss_ = 0;
    double audioSkew_ = 0;
    std::atomic<PacketReceiver*> receiver_{nullptr};
    std::set<std::pair<uint32_t, uint16_t>> seen_;
    std::map<uint32_t, int> firstTransmissions_;
    std::map<std::pair<uint32_t, uint16_t>, int> indexOf_;
    std::map<std::pair<uint32_t, uint16_t>, int> transmissions_;
    std::map<uint32_t, std::map<int, int>> fixedDrops_;
    std::map<uint32_t, int> droppedFirst_;
    std::map<uint32_t, int> rtcpDrops_;
    std::map<uint32_t, RtpPacket> lastRtp_;
};

// The test's camera: moving pattern pictures at 30 fps, stamped 0 as a camera's are.
class PatternSource : public rtc::VideoSourceInterface<VideoFrame> {
public:
    void AddOrUpdateSink(rtc::VideoSinkInterface<VideoFrame>* sink, const rtc::VideoSinkWants&) override {
        sink_ = sink;
    }
    void RemoveSink(rtc::VideoSinkInterface<VideoFrame>*) override { sink_ = nullptr; }
    // True when a sink took the picture; `capturedUs`: the capture time it carries (0: none).
    bool capture(int index, int64_t capturedUs = 0) {
        auto* sink = sink_.load();
        if (!sink) return false;
        sink->OnFrame(VideoFrame(orvi::test::patternBuffer(320, 240, index), kVideoRotation_0, capturedUs));
        return true;
    }

private:
    std::atomic<rtc::VideoSinkInterface<VideoFrame>*> sink_{nullptr};
};

class Renderer : public rtc::VideoSinkInterface<VideoFrame> {
public:
    void OnFrame(const VideoFrame& frame) override {
        const int64_t audio = audioNtpMs ? audioNtpMs() : 0;
        std::lock_guard lock(mu_);
        frames.push_back({frame.timestamp(), frame.ntpTimeMs(), rtcNowMs(), audio});
    }
    size_t count() {
        std::lock_guard lock(mu_);
        return frames.size();
    }
    struct Rendered {
        uint32_t rtp;
        int64_t ntpMs;
        int64_t atMs;
        int64_t audioNtpMs;  // the capture time of the 10 ms of sound playing then (0: none)
    };
    // When set: read as each picture is rendered.
    std::function<int64_t()> audioNtpMs;
    std::mutex mu_;
    std::vector<Rendered> frames;
};

class CallTest : public orvi::loopback::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        platform::setAudioInputDevices({{"tone", "tone", "", [](int64_t n, int rate) {
                                             return int16_t(8000 *
                                                            std::sin(2 * M_PI * 440.0 * double(n) / rate));
                                         }}});
        platform::setAudioOutputDevices({{"null", "null", ""}});
        publisherVoice_ = VoiceEngine::Create();
        playerVoice_ = VoiceEngine::Create();
        publisherVoice_->Init(nullptr);
        playerVoice_->Init(nullptr);
        publisher_ = Call::Create({{}, publisherVoice_});
        player_ = Call::Create({{}, playerVoice_});
        forward_.setReceiver(player_->Receiver());
        backward_.setReceiver(publisher_->Receiver());
    }
    void TearDown() override {
        if (audioSend_) publisher_->DestroyAudioSendStream(audioSend_);
        if (videoSend_) publisher_->DestroyVideoSendStream(videoSend_);
        if (audioReceive_) player_->DestroyAudioReceiveStream(audioReceive_);
        if (videoReceive_) player_->DestroyVideoReceiveStream(videoReceive_);
        forward_.setReceiver(nullptr);
        backward_.setReceiver(nullptr);
        publisher_.reset();
        player_.reset();
        VoiceEngine::Delete(publisherVoice_);
        VoiceEngine::Delete(playerVoice_);
        VirtualClockTest::TearDown();
    }

    void startAudio(const std::string& syncGroup = "") {
        const int sendChannel = publisherVoice_->CreateChannel(ChannelConfig{.enable_voice_pacing = true});
        AudioSendStream::Config send;
        send.rtp.ssrc = kAudioSsrc;
        send.rtp.extensions = {{RtpExtension::kTransportSequenceNumberUri, 8}};
        send.rtp.nack.rtp_history_ms = 200;
        send.send_transport = &forward_;
        send.voe_channel_id = sendChannel;
        send.send_codec_spec.nack_enabled = true;
        ASSERT_EQ(publisherVoice_->GetCodec(15, send.send_codec_spec.codec_inst), 0);
        audioSend_ = publisher_->CreateAudioSendStream(send);
        ASSERT_TRUE(audioSend_);
        audioSend_->Start();
        ASSERT_EQ(publisherVoice_->StartSend(sendChannel), 0);

        const int receiveChannel = playerVoice_->CreateChannel();
        AudioReceiveStream::Config receive;
        receive.rtp.remote_ssrc = kAudioSsrc;
        receive.rtp.local_ssrc = kPlayerAudioSsrc;
        receive.rtp.transport_cc = true;
        receive.rtp.nack.rtp_history_ms = 200;
        receive.rtcp_send_transport = &backward_;
        receive.voe_channel_id = receiveChannel;
        receive.sync_group = syncGroup;
        audioReceive_ = player_->CreateAudioReceiveStream(receive);
        ASSERT_TRUE(audioReceive_);
        audioReceive_->Start();
        ASSERT_EQ(playerVoice_->StartReceive(receiveChannel), 0);
        ASSERT_EQ(playerVoice_->StartPlayout(receiveChannel), 0);
    }

    void startVideo(const std::string& syncGroup = "") {
        encoder_ = CreateStreamEncoder(0, false);
        VideoSendStream::Config send;
        send.encoder_settings = {"H264", 127, encoder_.get()};
        send.rtp.ssrcs = {kVideoSsrc};
        send.rtp.nack.rtp_history_ms = 1000;
        send.rtp.extensions = {{RtpExtension::kTransportSequenceNumberUri, 8}};
        send.send_transport = &forward_;
        VideoEncoderConfig encoderConfig;
        encoderConfig.video_stream_factory =
            std::make_shared<orvi::test::FixedStreamFactory>(VideoStream{.width = 320,
                                                                         .height = 240,
                                                                         .max_framerate = kFps,
                                                                         .min_bitrate_bps = 200000,
                                                                         .target_bitrate_bps = 600000,
                                                                         .max_bitrate_bps = 600000});
        encoderConfig.max_bitrate_bps = 600000;
        videoSend_ = publisher_->CreateVideoSendStream(send, encoderConfig);
        ASSERT_TRUE(videoSend_);
        videoSend_->SetSource(&camera_);
        videoSend_->Start();

        VideoReceiveStream::Config receive;
        receive.decoders = {{&decoder_, 127, "H264"}};
        receive.rtp.remote_ssrc = kVideoSsrc;
        receive.rtp.local_ssrc = kPlayerVideoSsrc;
        receive.rtp.remb = true;
        receive.rtp.transport_cc = true;
        receive.rtp.nack.rtp_history_ms = 1000;
        receive.rtp.extensions = {{RtpExtension::kVideoRotationUri, 4}};
        receive.rtcp_send_transport = &backward_;
        receive.renderer = &renderer_;
        receive.sync_group = syncGroup;
        videoReceive_ = player_->CreateVideoReceiveStream(receive);
        ASSERT_TRUE(videoReceive_);
        videoReceive_->Start();
    }

    // Runs a second with the camera on; the median time from capture to render of the pictures
    // rendered meanwhile (their RTP time is the capture clock), or nothing when too few were.
    std::optional<int64_t> medianDelayMs() {
        const size_t before = renderer_.count();
        run(1.0, true);
        std::lock_guard lock(renderer_.mu_);
        std::vector<int64_t> delays;
        for (size_t k = before; k < renderer_.frames.size(); ++k) {
            const auto& f = renderer_.frames[k];
            delays.push_back(int64_t(int32_t(uint32_t(f.atMs * 90) - f.rtp)) / 90);
        }
        if (delays.size() < size_t(kFps / 2)) return std::nullopt;
        std::sort(delays.begin(), delays.end());
        return delays[delays.size() / 2];
    }

    // Runs `seconds` in 10 ms steps, capturing a picture every 1/30 s while `camera` is on.
    void run(double seconds, bool camera) {
        const int steps = int(std::lround(seconds * 100));
        for (int i = 0; i < steps; ++i) {
            if (camera && (step_ * kFps) / 100 != ((step_ + 1) * kFps) / 100) capture();
            ++step_;
            advance(0.01);
        }
    }

    // The encoder works on its own thread in real time, the link and the receiver on the virtual
    // clock: each picture is encoded before the clock moves on, so a loaded machine cannot leave
    // pictures unsent when a test reads its figures.
    void capture(int64_t capturedUs = 0) {
        // Off the 10 ms grid of the steps (and of the audio): captured 0 … 9 ms before it came.
        if (offGrid_ && capturedUs == 0) capturedUs = (rtcNowMs() - frameIndex_ % 10) * 1000;
        if (!camera_.capture(frameIndex_++, capturedUs) || !videoSend_) return;
        const int handed = ++handed_;
        EXPECT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return videoSend_->GetStats().frames_encoded >= handed; }, 30.0))
            << "picture " << handed << " was not encoded";
    }

    VoiceEngine* publisherVoice_ = nullptr;
    VoiceEngine* playerVoice_ = nullptr;
    Link forward_{11, 0.02};
    Link backward_{12, 0.02};
    std::unique_ptr<Call> publisher_;
    std::unique_ptr<Call> player_;
    AudioSendStream* audioSend_ = nullptr;
    AudioReceiveStream* audioReceive_ = nullptr;
    VideoSendStream* videoSend_ = nullptr;
    VideoReceiveStream* videoReceive_ = nullptr;
    std::unique_ptr<VideoEncoder> encoder_;
    H264Decoder decoder_;
    PatternSource camera_;
    Renderer renderer_;
    int step_ = 0;
    bool offGrid_ = false;
    int frameIndex_ = 0;
    int handed_ = 0;  // pictures the send stream took
};

TEST_F(CallTest, AudioFlowsAndReportsCountOnlyTheFirstTransmissionsLost) {
    startAudio();
    run(0.5, false);  // the reports count from the first packet received
    forward_.setLoss(0.10);
    run(6.0, false);
    forward_.setLoss(0);  // a loss at the very end would have no later packet to reveal it
    run(0.5, false);
    const auto received = audioReceive_->GetStats();
    const auto sent = audioSend_->GetStats();
    EXPECT_GT(received.frames_decoded, 400u);
    EXPECT_GT(sent.packets_retransmitted, 0);
    // NACK brought most back, yet the loss stays visible to the sender's estimate.
    EXPECT_EQ(received.packets_lost, forward_.droppedFirst(kAudioSsrc));
    EXPECT_GT(received.packets_lost, 10);
    std::printf("audio at 10 %% loss: %d first transmissions dropped, %d reported lost, %d retransmitted\n",
                forward_.droppedFirst(kAudioSsrc), received.packets_lost, sent.packets_retransmitted);
}

TEST_F(CallTest, VideoAtFivePercentLossRendersNearlyEveryPicture) {
    forward_.setLoss(0.05);
    backward_.setLoss(0.05);
    startVideo();
    run(10.0, true);
    // A loss in the last picture would have no later packet to reveal it.
    forward_.setLoss(0);
    run(0.2, true);
    run(1.0, false);
    const int captured = frameIndex_;
    const auto stats = videoReceive_->GetStats();
    std::printf("video at 5 %% loss: %d of %d pictures rendered, %d NACKs, %d PLIs\n", stats.frames_rendered,
                captured, stats.nacks_sent, stats.plis_sent);
    EXPECT_GE(stats.frames_rendered, captured * 99 / 100);
    EXPECT_EQ(stats.packets_lost, forward_.droppedFirst(kVideoSsrc));
    EXPECT_GT(videoSend_->GetStats().nacks_received, 0);
}

// On a link of 5 ms each way, two packets lost once teach the receiver the round trip; a third
// loses its original and its first four retransmissions. Asked for again once per round trip (not
// once per 100 ms, the guess before any measure), it still arrives before its frame is given up
// (200 ms), so no picture is dropped and no key frame is asked for.
TEST_F(CallTest, PacketWhoseRetransmissionsAreLostTooIsRecoveredWithoutAKeyFrame) {
    forward_.setDelay(0.005);
    backward_.setDelay(0.005);
    forward_.dropTransmissions(kVideoSsrc, {{30, 1}, {60, 1}, {100, 5}});
    startVideo();
    run(3.0, true);
    run(0.5, false);
    const int captured = frameIndex_;
    const auto stats = videoReceive_->GetStats();
    EXPECT_EQ(forward_.droppedFirst(kVideoSsrc), 3);
    EXPECT_GE(videoSend_->GetStats().packets_retransmitted, 7);
    EXPECT_EQ(stats.plis_sent, 0);
    EXPECT_GE(stats.frames_rendered, captured * 99 / 100);
}

// A camera that hands over two pictures within one millisecond (a burst after a stall): each gets
// an RTP timestamp of its own, so the receiver assembles both, and no key frame is asked for.
TEST_F(CallTest, PicturesCapturedInOneMillisecondAreEachRendered) {
    startVideo();
    run(0.5, true);
    capture();
    capture();
    run(1.0, true);
    run(0.5, false);
    const int captured = frameIndex_;
    const auto stats = videoReceive_->GetStats();
    EXPECT_EQ(stats.plis_sent, 0);
    EXPECT_GE(stats.frames_rendered, captured * 99 / 100);
    std::set<uint32_t> timestamps;
    for (const auto& f : renderer_.frames) EXPECT_TRUE(timestamps.insert(f.rtp).second) << f.rtp;
}

TEST_F(CallTest, SendStreamCarriesOnlyTheTransportSequenceNumberAndStampsCameraFrames) {
    startVideo();
    run(0.5, true);
    const auto packet = forward_.lastRtp(kVideoSsrc);
    ASSERT_TRUE(packet);
    EXPECT_FALSE(packet->extension(kTransportSequenceNumberId).empty());
    EXPECT_TRUE(packet->extension(kVideoOrientationId).empty());
    // Stamped on arrival on the 90 kHz capture clock: the last picture came at most a frame
    // interval ago.
    const int32_t age = int32_t(uint32_t(rtcNowMs() * 90) - packet->timestamp());
    EXPECT_GE(age, 0);
    EXPECT_LE(age, 90 * (1000 / kFps + 10));

    // A picture that carries its capture time is stamped with it, when it is one of the last
    // second; others are stamped on arrival.
    const struct {
        int64_t capturedAgoMs;
        int64_t stampedAgoMs;
    } cases[] = {{40, 40}, {1000, 1000}, {0, 0}, {1001, 0}, {5000, 0}, {-20, 0}};
    for (const auto& c : cases) {
        advance(1.1);  // past the last picture's time: an older stamp would be moved after it
        const int64_t now = rtcNowMs();
        capture((now - c.capturedAgoMs) * 1000);
        const auto last = forward_.lastRtp(kVideoSsrc);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->timestamp(), uint32_t((now - c.stampedAgoMs) * 90)) << c.capturedAgoMs << " ms ago";
    }
}

// The rendered offset: the capture time of the sound playing as a picture is rendered, minus
// the picture's. In a sync group each picture shows the moment the sound reaches its capture time:
// the 10 ms of sound playing then holds it (offset −10 … 0 ms, 1 ms for rounding), never a tick
// later, with the audio 150 ms behind the video on the link (pictures captured at every place of
// a 10 ms step).
class SyncTest : public CallTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SyncTest, SyncGroupShowsEachPictureWithItsSound) {
    const bool synced = GetParam();
    forward_.setAudioSkew(0.150);
    offGrid_ = true;
    startAudio(synced ? "17-18" : "");
    renderer_.audioNtpMs = [this] { return audioReceive_->GetStats().capture_ntp_ms; };
    startVideo(synced ? "17-18" : "");
    run(3.0, true);  // sender reports on both sides, buffers settled
    const size_t before = renderer_.count();
    run(3.0, true);
    std::lock_guard lock(renderer_.mu_);
    std::vector<int64_t> offsets;
    for (size_t k = before; k < renderer_.frames.size(); ++k) {
        const auto& f = renderer_.frames[k];
        if (f.ntpMs != 0 && f.audioNtpMs != 0) offsets.push_back(f.audioNtpMs - f.ntpMs);
    }
    ASSERT_GE(offsets.size(), size_t(2 * kFps));
    std::sort(offsets.begin(), offsets.end());
    std::printf("%s: rendered offset (audio minus video) %lld … %lld ms, median %lld ms\n",
                synced ? "sync group" : "no sync group", (long long)offsets.front(),
                (long long)offsets.back(), (long long)offsets[offsets.size() / 2]);
    if (synced) {
        EXPECT_GE(offsets.front(), -10);
        EXPECT_LE(offsets.back(), 1);
    } else {
        EXPECT_LE(offsets[offsets.size() / 2], -100);
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithout, SyncTest, ::testing::Bool());

// A sender whose audio stops (a muted publisher holds its audio back) keeps its pictures on time in
// a sync group: they keep the delay they had, rather than wait a whole second each for audio that
// does not come; and a player that starts on a sender already silent shows them without waiting.
TEST_F(CallTest, PicturesKeepTheirDelayWhenTheSenderStopsItsAudio) {
    startAudio("17-18");
    startVideo("17-18");
    run(3.0, true);
    const auto playing = medianDelayMs();
    audioSend_->Stop();
    run(1.5, true);
    const auto silent = medianDelayMs();
    ASSERT_TRUE(playing && silent);
    std::printf("picture delay at the median: %lld ms with audio, %lld ms once the audio stopped\n",
                (long long)*playing, (long long)*silent);
    EXPECT_LE(*silent - *playing, 50);
}

// The audio's first two sender reports are lost: while its clock is unknown the pictures go out
// as they come (they used to wait the whole second a hold may last, then came in a burst), and
// once a report has come they wait for their sound again.
TEST_F(CallTest, PicturesAreNotHeldWhileTheSoundsClockIsUnknown) {
    forward_.dropRtcpFrom(kAudioSsrc, 2);
    forward_.setAudioSkew(0.100);
    startAudio("17-18");
    startVideo("17-18");
    run(0.5, true);
    const auto unknown = medianDelayMs();  // 0.5 … 1.5 s: the audio plays, no report of it yet
    run(1.5, true);                        // the third report comes at about 2 s
    const auto synced = medianDelayMs();
    ASSERT_TRUE(unknown && synced);
    std::printf("picture delay at the median: %lld ms before the audio's clock is known, %lld ms after\n",
                (long long)*unknown, (long long)*synced);
    EXPECT_LE(*unknown, 60);
    EXPECT_GE(*synced, *unknown + 80);  // held for the sound, 100 ms later on the link
}

TEST_F(CallTest, PlayerOfASenderWithoutAudioShowsPicturesWithoutWaiting) {
    startAudio("17-18");
    audioSend_->Stop();
    startVideo("17-18");
    run(3.0, true);
    const auto delay = medianDelayMs();
    ASSERT_TRUE(delay);
    std::printf("picture delay at the median, the sender sending no audio: %lld ms\n", (long long)*delay);
    EXPECT_LE(*delay, 200);
}

}  // namespace
