// The video receive stream: the receive side, then depacketizer → jitter buffer → decoder →
// renderer, pictures of a sync group held for their sound; PLI and REMB on the call's tick.
#pragma once

#include "media/rtc/call/Call.h"
#include "media/rtc/call/CallStreams.h"
#include "media/rtc/rtp/H264Depacketizer.h"
#include "media/rtc/transport/VideoJitterBuffer.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>

namespace webrtc {

class CallImpl;

class VideoReceiveStreamImpl final : public VideoReceiveStream, public DecodedImageCallback {
public:
    VideoReceiveStreamImpl(CallImpl& call, Config config);
    void Start() override;
    void Stop() override { started_ = false; }
    Stats GetStats() const override {
        std::lock_guard lock(mu_);
        Stats stats = stats_;
        stats.packets_lost = side_.statistics.packetsLost();
        return stats;
    }
    const Config& config() const { return config_; }
    void onRtp(RtpPacket packet);
    void onRtcp(const RtcpPacket& packet);
    void tick(int64_t nowMs);
    // Renders what is due now (the call's wake for pictures held for their sound).
    void renderDue(int64_t nowMs);
    int32_t Decoded(VideoFrame& frame, std::optional<uint8_t> qp) override;

private:
    void decodeReady();
    void render(int64_t nowMs);

    CallImpl& call_;
    const Config config_;
    VideoDecoder* decoder_ = nullptr;
    std::atomic<bool> started_{false};
    bool decoderReady_ = false;
    mutable std::mutex mu_;
    ReceiveSide side_;
    H264Depacketizer depacketizer_;
    VideoJitterBuffer jitterBuffer_;
    struct Pending {
        VideoFrame frame;
        int64_t decodedMs;
    };
    std::deque<Pending> toRender_;
    bool waitingForKeyFrame_ = false;
    int64_t lastPliMs_ = -1'000'000;
    int64_t bytesSinceRemb_ = 0;
    int64_t lastRembMs_ = 0;
    Stats stats_;
};

}  // namespace webrtc
