// A video call over a seeded lossy link of 40 ms round trip, on the virtual clock: the sender
// (encoder, H.264 packetizer, NACK history, send statistics, bandwidth estimate) and the receiver
// (receive statistics, NACK requester, depacketizer, jitter buffer, decoder) exchange RTP one way
// and RTCP (receiver and sender reports, NACK, PLI) the other, both ways through the loss.
//
// - At 5 % loss, NACK brings back nearly every packet: at least 99 % of the pictures of 10 s at
//   30 fps are decoded, every one of them above the PSNR floor below.
// - At 20 % loss for 5 s, the picture freezes for no longer than one key-frame interval (3 s)
//   after the loss ends, and plays without a gap from then on.
// - Under 10 % loss the bandwidth estimate takes the encoder toward its minimum rate within a few
//   seconds and lets it climb back once the loss ends (printed as a table).
#include "media/rtc/codecs/H264Decoder.h"
#include "media/rtc/codecs/H264Encoder.h"
#include "media/rtc/rtcp/ReceiveStatistics.h"
#include "media/rtc/rtcp/RtcpPackets.h"
#include "media/rtc/rtcp/SendStatistics.h"
#include "media/rtc/rtp/H264Depacketizer.h"
#include "media/rtc/rtp/H264Packetizer.h"
#include "media/rtc/rtp/RtcClock.h"
#include "media/rtc/tests/CodecTestSupport.h"
#include "media/rtc/transport/NackRequester.h"
#include "media/rtc/transport/RtpPacketHistory.h"
#include "media/rtc/transport/SendSideBandwidthEstimator.h"
#include "media/rtc/transport/VideoJitterBuffer.h"
#include "media/rtc/video/FrameConversion.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "testing/Fixtures.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace webrtc;

namespace {

using platform::Clock;
using platform::DispatchQueue;

// Every decoded picture of the 5 % run stays above this PSNR against its source. The scene at
// 320 × 240 is decoded at about 38 dB (x264) and 40 dB (OpenH264) at the start rate; the
// bandwidth estimate lowers the rate under loss, which costs a few dB.
constexpr double kPsnrFloorDb = 28.0;
// Below this a picture is not merely coarse but wrong (decoded on a missing reference); the
// pictures after a freeze, at whatever rate the estimate has reached, stay above it.
constexpr double kCorrectPictureDb = 24.0;
constexpr int kOneWayDelayMs = 20;  // 40 ms round trip
constexpr int kLossFps = 30;
constexpr int kKeyFrameIntervalFrames = 3 * kLossFps;  // both encoders: a key frame at least every 3 s
constexpr uint32_t kLossVideoSsrc = 0x5EED;
constexpr uint32_t kReceiverSsrc = 0xFEED;

void at(double seconds, std::function<void()> task) {
    Clock::shared().schedule(seconds, DispatchQueue::main(), std::move(task));
}

// The same for a task of an object that may be gone when the task falls due: `alive` is the
// object's token.
void at(double seconds, const std::shared_ptr<int>& alive, std::function<void()> task) {
    at(seconds, [weak = std::weak_ptr<int>(alive), task = std::move(task)] {
        if (weak.lock()) task();
    });
}

// One direction of the link: each datagram is lost with the current probability (seeded), else
// delivered after the one-way delay.
class LossyLink {
public:
    LossyLink(uint32_t seed, std::function<void(std::vector<uint8_t>)> deliver)
        : random_(seed), deliver_(std::move(deliver)) {}
    void setLoss(double probability) { loss_ = probability; }
    void send(std::vector<uint8_t> datagram) {
        ++sent_;
        if (std::uniform_real_distribution<double>(0, 1)(random_) < loss_) {
            ++lost_;
            return;
        }
        at(kOneWayDelayMs / 1000.0, alive_,
           [this, d = std::move(datagram)]() mutable { deliver_(std::move(d)); });
    }
    uint64_t sent() const { return sent_; }
    uint64_t lost() const { return lost_; }

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>();
    std::mt19937 random_;
    std::function<void(std::vector<uint8_t>)> deliver_;
    double loss_ = 0;
    uint64_t sent_ = 0;
    uint64_t lost_ = 0;
};

struct CallConfig {
    int useX264 = 0;
    int width = 320;
    int height = 240;
    uint32_t minKbps = 150;
    uint32_t startKbps = 800;
    uint32_t maxKbps = 1500;
};

struct PictureOutcome {
    bool decoded = false;
    double psnr = 0;
    int64_t decodedMs = 0;
};

// Sender and receiver of one video stream, wired through two lossy links.
class VideoCall : public EncodedImageCallback, public DecodedImageCallback {
public:
    VideoCall(CallConfig config, uint32_t seed)
        : config_(config),
          forward_(seed, [this](std::vector<uint8_t> d) { receiverOnRtp(std::move(d)); }),
          backward_(seed * 31 + 7, [this](std::vector<uint8_t> d) { senderOnRtcp(std::move(d)); }),
          packetizer_(
              {.ssrc = kLossVideoSsrc, .payloadType = kH264PayloadType, .firstSequenceNumber = 65000}),
          history_(kVideoNackHistoryMs),
          sendStats_(kLossVideoSsrc, kVideoClockRate),
          bwe_({.minBitrateBps = config.minKbps * 1000,
                .startBitrateBps = config.startKbps * 1000,
                .maxBitrateBps = config.maxKbps * 1000}),
          receiveStats_(kLossVideoSsrc, kVideoClockRate),
          nack_({.historyMs = kVideoNackHistoryMs, .initialRttMs = 2 * kOneWayDelayMs}) {
        encoder_ = H264Encoder::Create(config.useX264, false);
        VideoCodec codec = orvi::test::codecSettings(config.width, config.height, kLossFps, config.startKbps,
                                                     config.maxKbps);
        codec.minBitrate = config.minKbps;
        EXPECT_EQ(encoder_->InitEncode(&codec, 1, kDefaultMaxPayloadSize), WEBRTC_VIDEO_CODEC_OK);
        encoder_->RegisterEncodeCompleteCallback(this);
        EXPECT_EQ(decoder_.InitDecode(nullptr, 1), WEBRTC_VIDEO_CODEC_OK);
        decoder_.RegisterDecodeCompleteCallback(this);
    }

    // Schedules `frames` pictures at 30 fps from now, with the reports and the receiver's timers.
    void start(int frames) {
        outcomes_.assign(size_t(frames), {});
        startMs_ = rtcNowMs();
        for (int i = 0; i < frames; ++i) at(double(i) / kLossFps, alive_, [this, i] { capture(i); });
        const double end = double(frames) / kLossFps + 1.0;
        for (double t = 0.01; t < end; t += 0.01) at(t, alive_, [this] { receiverTick(); });
        for (double t = 0.5; t < end; t += 0.5) at(t, alive_, [this] { sendReceiverReport(); });
        for (double t = 1.0; t < end; t += 1.0) at(t, alive_, [this] { sendSenderReport(); });
    }
    void setLoss(double probability) {
        forward_.setLoss(probability);
        backward_.setLoss(probability);
    }

    const std::vector<PictureOutcome>& outcomes() const { return outcomes_; }
    int64_t targetKbps() const { return bwe_.targetBitrateBps() / 1000; }
    uint64_t mediaBytesSent() const { return mediaBytes_; }
    const LossyLink& forward() const { return forward_; }
    uint64_t retransmitted() const { return history_.retransmitted(); }
    int keyFramesSent() const { return keyFramesSent_; }
    int plisSent() const { return plisSent_; }

    // The longest run of pictures not shown (each missing picture leaves the previous one on
    // screen), counted in pictures, over [from, to).
    int longestFreeze(int from, int to) const {
        int longest = 0;
        for (int i = from, run = 0; i < to; ++i) {
            run = outcomes_[i].decoded ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        return longest;
    }

private:
    // Sender.
    void capture(int index) {
        const std::vector<FrameType> types{keyFrameRequested_ ? kVideoFrameKey : kVideoFrameDelta};
        keyFrameRequested_ = false;
        encoder_->Encode(orvi::test::frameAt(orvi::test::patternBuffer(config_.width, config_.height, index),
                                             index, kLossFps),
                         nullptr, &types);
    }
    Result OnEncodedImage(const EncodedImage& image, const CodecSpecificInfo*,
                          const RTPFragmentationHeader* fragmentation) override {
        if (image.frameType == kVideoFrameKey) ++keyFramesSent_;
        std::vector<std::span<const uint8_t>> nalUnits;
        for (size_t n = 0; n < fragmentation->size(); ++n) {
            nalUnits.emplace_back(image.buffer + fragmentation->fragmentationOffset[n],
                                  fragmentation->fragmentationLength[n]);
        }
        for (const RtpPacket& packet : packetizer_.packetizeNalUnits(nalUnits, image.timestamp)) {
            history_.put(packet);
            sendRtp(packet);
        }
        return {Result::OK, image.timestamp};
    }
    void sendRtp(const RtpPacket& packet) {
        sendStats_.onPacketSent(packet);
        mediaBytes_ += packet.size();
        forward_.send(packet.buffer());
    }
    void sendSenderReport() { backwardToReceiver(serializeRtcp({sendStats_.senderReport()})); }
    void backwardToReceiver(std::vector<uint8_t> rtcp) {
        // Sender reports travel the forward way, through its loss.
        forward_.send(std::move(rtcp));
    }
    void senderOnRtcp(std::vector<uint8_t> datagram) {
        auto packets = parseRtcp(datagram);
        ASSERT_TRUE(packets);
        for (const RtcpPacket& packet : *packets) {
            if (const auto* nack = std::get_if<Nack>(&packet)) {
                for (const RtpPacket& again : history_.resend(*nack)) sendRtp(again);
            } else if (std::holds_alternative<Pli>(packet)) {
                keyFrameRequested_ = true;
            } else if (const auto* report = std::get_if<ReceiverReport>(&packet)) {
                for (const ReportBlock& block : report->reportBlocks) {
                    const auto rtt = sendStats_.onReportBlock(block);
                    const int64_t target = bwe_.onReceiverReport(block.fractionLost, rtt);
                    EXPECT_EQ(encoder_->SetRates(uint32_t(target / 1000), kLossFps), WEBRTC_VIDEO_CODEC_OK);
                }
            }
        }
    }

    // Receiver.
    void receiverOnRtp(std::vector<uint8_t> datagram) {
        if (datagram.size() >= 2 && datagram[1] >= 200 && datagram[1] <= 206) {  // RTCP from the sender
            auto packets = parseRtcp(datagram);
            ASSERT_TRUE(packets);
            for (const RtcpPacket& packet : *packets) {
                if (const auto* report = std::get_if<SenderReport>(&packet))
                    receiveStats_.onSenderReport(*report);
            }
            return;
        }
        auto packet = RtpPacket::parse(std::move(datagram));
        ASSERT_TRUE(packet);
        // The reports count first transmissions only, as WebRTC's do: a packet that NACK brought
        // back (once or, when a request was repeated, twice) was lost on the link, and the
        // bandwidth estimate must see that loss.
        if (!asked_.contains(packet->sequenceNumber())) receiveStats_.onPacket(*packet);
        nack_.onPacket(packet->sequenceNumber());
        for (auto& frame : depacketizer_.insert(*packet)) jitterBuffer_.insert(std::move(frame));
        decodeReady();
    }
    void decodeReady() {
        for (const EncodedVideoFrame& frame : jitterBuffer_.pop()) {
            decoder_.Decode(orvi::test::imageOf(frame), false, nullptr, nullptr, 0);
            if (frame.keyFrame) waitingForKeyFrame_ = false;
        }
    }
    int32_t Decoded(VideoFrame& frame, std::optional<uint8_t>) override {
        const size_t index = frame.timestamp() / (kVideoClockRate / kLossFps);
        if (index < outcomes_.size()) {
            auto source = orvi::test::patternBuffer(config_.width, config_.height, int(index));
            outcomes_[index] = {true, I420PSNR(*source, *frame.buffer()), rtcNowMs() - startMs_};
        }
        return 0;
    }
    void receiverTick() {
        const auto missing = nack_.process();
        std::erase_if(asked_,
                      [](const auto& entry) { return rtcNowMs() - entry.second > kVideoNackHistoryMs; });
        for (uint16_t seq : missing) asked_.emplace(seq, rtcNowMs());
        if (!missing.empty()) {
            sendRtcp({ReceiverReport{kReceiverSsrc, {}}, Nack{kReceiverSsrc, kLossVideoSsrc, missing}});
        }
        decodeReady();
        // Both requests are taken (and so cleared) every time.
        const bool nackAsks = nack_.takeKeyFrameRequest();
        const bool bufferAsks = jitterBuffer_.takeKeyFrameRequest();
        if (nackAsks || bufferAsks) waitingForKeyFrame_ = true;
        // Until a key frame comes, ask again every 500 ms (a PLI can be lost too).
        if (waitingForKeyFrame_ && rtcNowMs() - lastPliMs_ >= 500) {
            lastPliMs_ = rtcNowMs();
            ++plisSent_;
            sendRtcp({ReceiverReport{kReceiverSsrc, {}}, Pli{kReceiverSsrc, kLossVideoSsrc}});
        }
    }
    void sendReceiverReport() {
        if (!receiveStats_.hasPackets()) return;
        sendRtcp({ReceiverReport{kReceiverSsrc, {receiveStats_.reportBlock()}}});
    }
    void sendRtcp(const std::vector<RtcpPacket>& packets) { backward_.send(serializeRtcp(packets)); }

    std::shared_ptr<int> alive_ = std::make_shared<int>();
    CallConfig config_;
    LossyLink forward_;
    LossyLink backward_;
    // Sender.
    std::unique_ptr<VideoEncoder> encoder_;
    H264Packetizer packetizer_;
    RtpPacketHistory history_;
    SendStatistics sendStats_;
    SendSideBandwidthEstimator bwe_;
    bool keyFrameRequested_ = false;
    uint64_t mediaBytes_ = 0;
    int keyFramesSent_ = 0;
    // Receiver.
    ReceiveStatistics receiveStats_;
    NackRequester nack_;
    std::map<uint16_t, int64_t> asked_;  // sequence numbers NACKed, when first asked for
    H264Depacketizer depacketizer_;
    VideoJitterBuffer jitterBuffer_;
    H264Decoder decoder_;
    bool waitingForKeyFrame_ = false;
    int64_t lastPliMs_ = -1'000'000;
    int plisSent_ = 0;
    std::vector<PictureOutcome> outcomes_;
    int64_t startMs_ = 0;
};

class LossRecoveryTest : public orvi::loopback::VirtualClockTest, public ::testing::WithParamInterface<int> {
protected:
    const char* encoderName() const { return GetParam() ? "x264" : "OpenH264"; }
};

TEST_P(LossRecoveryTest, FivePercentLossDecodesNearlyEveryPictureAboveTheFloor) {
    constexpr int kFrames = 10 * kLossFps;
    VideoCall call({.useX264 = GetParam()}, 5);
    call.setLoss(0.05);
    call.start(kFrames);
    advance(kFrames / double(kLossFps) + 1.0);

    int decoded = 0;
    double minPsnr = 100, sumPsnr = 0;
    for (const auto& outcome : call.outcomes()) {
        if (!outcome.decoded) continue;
        ++decoded;
        minPsnr = std::min(minPsnr, outcome.psnr);
        sumPsnr += outcome.psnr;
    }
    std::printf(
        "%s, 5 %% loss: %d/%d pictures decoded, PSNR min %.1f dB mean %.1f dB, %llu of %llu packets "
        "lost, %llu retransmitted, %d PLI, %d key frames, longest freeze %d pictures\n",
        encoderName(), decoded, kFrames, minPsnr, sumPsnr / std::max(decoded, 1),
        (unsigned long long)call.forward().lost(), (unsigned long long)call.forward().sent(),
        (unsigned long long)call.retransmitted(), call.plisSent(), call.keyFramesSent(),
        call.longestFreeze(0, kFrames));
    EXPECT_GE(call.forward().lost(), call.forward().sent() * 3 / 100);  // the link did lose
    EXPECT_GE(decoded, kFrames * 99 / 100);
    EXPECT_GT(minPsnr, kPsnrFloorDb);
}

// Loss that NACK cannot repair in time leaves the decoder waiting for a key frame; the receiver
// asks for one (PLI, repeated while none comes) and the sender's encoder gives it, forced or
// periodic. Either way the picture runs again within one key-frame interval of the loss ending.
TEST_P(LossRecoveryTest, FreezeEndsWithinAKeyFrameIntervalAfterTheLoss) {
    struct Case {
        const char* what;
        double loss;
        int from;  // pictures
        int until;
    };
    const Case cases[] = {
        {"20 % loss for 5 s", 0.20, 0, 5 * kLossFps},
        {"a 1.5 s blackout", 1.0, 4 * kLossFps, 4 * kLossFps + 45},
    };
    constexpr int kFrames = 10 * kLossFps;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VideoCall call({.useX264 = GetParam()}, 20);
        at(double(c.from) / kLossFps, [&] { call.setLoss(c.loss); });
        at(double(c.until) / kLossFps, [&] { call.setLoss(0); });
        call.start(kFrames);
        advance(kFrames / double(kLossFps) + 1.0);

        // The picture plays without a gap from `resumed` on.
        int resumed = kFrames;
        while (resumed > 0 && call.outcomes()[resumed - 1].decoded) --resumed;
        const int freezeAfterLoss = std::max(0, resumed - c.until);
        int decoded = 0;
        double minPsnr = 100;
        for (int i = 0; i < kFrames; ++i) {
            decoded += call.outcomes()[i].decoded;
            if (i >= resumed) minPsnr = std::min(minPsnr, call.outcomes()[i].psnr);
        }
        std::printf(
            "%s, %s: %d/%d pictures decoded, longest freeze %d pictures, continuous from picture %d "
            "(%d pictures after the loss ended), PSNR from then on at least %.1f dB, %d PLI, %d key "
            "frames\n",
            encoderName(), c.what, decoded, kFrames, call.longestFreeze(0, kFrames), resumed, freezeAfterLoss,
            minPsnr, call.plisSent(), call.keyFramesSent());
        EXPECT_LE(freezeAfterLoss, kKeyFrameIntervalFrames);
        EXPECT_LT(resumed, kFrames - kLossFps);  // and it does play again
        EXPECT_GT(minPsnr, kCorrectPictureDb);
    }
}

TEST_P(LossRecoveryTest, BandwidthEstimateFallsUnderLossAndRecoversAfter) {
    constexpr int kSeconds = 30;
    constexpr int kLossFrom = 2;
    constexpr int kLossUntil = 10;
    CallConfig config{.useX264 = GetParam(),
                      .width = 160,
                      .height = 120,
                      .minKbps = 100,
                      .startKbps = 600,
                      .maxKbps = 1200};
    VideoCall call(config, 10);
    call.start(kSeconds * kLossFps);
    std::printf("%s: target and sent rate under 10 %% loss from %d s to %d s (min %u, max %u kbit/s)\n",
                encoderName(), kLossFrom, kLossUntil, config.minKbps, config.maxKbps);
    std::printf("   t [s]  loss  target [kbit/s]  sent [kbit/s]\n");
    std::vector<int64_t> target;
    uint64_t bytesBefore = 0;
    for (int second = 1; second <= kSeconds; ++second) {
        const double loss = second > kLossFrom && second <= kLossUntil ? 0.10 : 0.0;
        call.setLoss(loss);
        advance(1.0);
        const double sentKbps = double(call.mediaBytesSent() - bytesBefore) * 8 / 1000;
        bytesBefore = call.mediaBytesSent();
        target.push_back(call.targetKbps());
        std::printf("   %5d  %3.0f%%  %15lld  %13.0f\n", second, loss * 100, (long long)target.back(),
                    sentKbps);
    }
    // Within a few seconds of the loss, the target is near the minimum ...
    EXPECT_LE(target[kLossFrom + 5 - 1], int64_t(config.minKbps) * 5 / 4);
    EXPECT_GE(*std::min_element(target.begin(), target.end()), int64_t(config.minKbps));
    // ... and once the loss ends it climbs back steadily toward the maximum.
    for (int s = kLossUntil + 2; s < kSeconds; ++s) EXPECT_GE(target[s], target[s - 1]) << "second " << s + 1;
    EXPECT_GE(target.back(), 4 * int64_t(config.minKbps));
    EXPECT_LE(target.back(), int64_t(config.maxKbps));
}

INSTANTIATE_TEST_SUITE_P(BothEncoders, LossRecoveryTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "x264" : "OpenH264"; });

}  // namespace
