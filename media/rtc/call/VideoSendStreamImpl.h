// The video send stream: source → encoder (on its own queue) → H.264 packetizer → NACK history →
// sequencer → send statistics → Transport; the bandwidth estimate sets the encoder's rate.
#pragma once

#include "media/rtc/call/Call.h"
#include "media/rtc/call/CallStreams.h"
#include "media/rtc/rtcp/SendStatistics.h"
#include "media/rtc/rtp/H264Packetizer.h"
#include "media/rtc/transport/RtpPacketHistory.h"
#include "media/rtc/transport/SendSideBandwidthEstimator.h"
#include "platform/core/DispatchQueue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace webrtc {

class CallImpl;

// Pictures, encoder output and RTCP may come on different threads. The packetizer, history, send
// statistics and counters are used under mu_, encoderReady_ belongs to the encoder queue, and the
// atomic flags carry requests between them.
class VideoSendStreamImpl final : public VideoSendStream,
                                  public rtc::VideoSinkInterface<VideoFrame>,
                                  public EncodedImageCallback {
public:
    VideoSendStreamImpl(CallImpl& call, Config config, VideoEncoderConfig encoderConfig);
    ~VideoSendStreamImpl() override;

    void Start() override;
    // Only lowers the flag: the source stays attached and the encoder stays initialised, so Start
    // resumes without a new InitEncode. A picture already being encoded is still sent.
    void Stop() override { started_ = false; }
    void SetSource(rtc::VideoSourceInterface<VideoFrame>* source) override;
    Stats GetStats() const override {
        std::lock_guard lock(mu_);
        Stats stats = stats_;
        // The estimator and the history keep these two values, so they are read at call time and
        // not counted in stats_.
        stats.target_bitrate_bps = bwe_.targetBitrateBps();
        stats.packets_retransmitted = int(history_.retransmitted());
        return stats;
    }
    uint32_t ssrc() const { return ssrc_; }
    void OnFrame(const VideoFrame& frame) override;
    Result OnEncodedImage(const EncodedImage& image, const CodecSpecificInfo*,
                          const RTPFragmentationHeader* fragmentation) override;
    void onRtcp(const RtcpPacket& packet);
    void tick(int64_t nowMs);

private:
    void send(RtpPacket packet, bool retransmission);
    void setRates(int64_t bps);

    CallImpl& call_;
    const Config config_;
    const VideoEncoderConfig encoderConfig_;
    const uint32_t ssrc_;
    // Written only in the constructor, which is why the encoder queue can read it without a lock.
    VideoStream stream_;
    std::shared_ptr<platform::DispatchQueue> encoderQueue_;
    std::atomic<bool> started_{false};
    bool encoderReady_ = false;  // on the encoder queue
    // Starts true so that the first picture encoded is a key frame, which a decoder needs to
    // begin.
    std::atomic<bool> keyFrameRequested_{true};
    rtc::VideoSourceInterface<VideoFrame>* source_ = nullptr;
    // Separate from mu_, so stamping a picture does not wait while packets are sent under that
    // lock.
    std::mutex stampMu_;
    std::optional<uint32_t> lastTimestamp_;  // RTP timestamp of the last picture taken
    mutable std::mutex mu_;
    H264Packetizer packetizer_;
    RtpPacketHistory history_;
    SendStatistics statistics_;
    SendSideBandwidthEstimator bwe_;
    Stats stats_;
    int64_t lastReportMs_ = 0;
};

}  // namespace webrtc
