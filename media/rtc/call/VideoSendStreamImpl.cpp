/*
 * Turns captured pictures into H.264 RTP packets and steers the encoder by what the receiver
 * reports back. OnFrame stamps a picture and queues it for the encoder; OnEncodedImage packetizes
 * the result and send passes each packet to the transport. onRtcp closes the loop with resends,
 * key frame requests and bitrate changes, and tick adds the sender reports. Pictures get through
 * only once Start has readied the encoder, which is called through its serial queue alone.
 */
#include "media/rtc/call/VideoSendStreamImpl.h"

#include "media/rtc/call/CallImpl.h"
#include "media/rtc/rtp/RtcClock.h"
#include "media/rtc/rtp/SequenceNumber.h"
#include "platform/core/Log.h"

namespace webrtc {

namespace {

constexpr int64_t kMaxCaptureAgeMs = 1000;  // a camera frame's capture time, at most this old

// The sender report of a stream whose RTP time is the capture clock (rtcNowMs × rate / 1000).
SenderReport captureClockReport(SendStatistics& statistics, int clockRate) {
    SenderReport report = statistics.senderReport();
    // Puts the present moment on the scale OnFrame uses for camera pictures, so that a receiver
    // can map their timestamps to wall time. Dividing first gives 90000 / 1000 = 90 ticks per
    // millisecond; the cast wraps at 32 bits, as RTP timestamps do.
    report.rtpTimestamp = uint32_t(rtcNowMs() * (clockRate / 1000));
    return report;
}

}  // namespace

// Needs at least one SSRC in the config, since front() on an empty list is undefined. The
// initialisers rely on the header's member order: ssrc_ reads config_, and the packetizer and
// statistics read ssrc_.
VideoSendStreamImpl::VideoSendStreamImpl(CallImpl& call, Config config, VideoEncoderConfig encoderConfig)
    : call_(call),
      config_(std::move(config)),
      encoderConfig_(std::move(encoderConfig)),
      ssrc_(config_.rtp.ssrcs.front()),
      encoderQueue_(platform::DispatchQueue::createSerial("video.encoder")),
      packetizer_({.ssrc = ssrc_,
                   .payloadType = uint8_t(config_.encoder_settings.payload_type),
                   .firstSequenceNumber = randomSequenceNumber(),
                   .maxPayloadSize = config_.rtp.max_packet_size,
                   .transportSequenceNumberId = transportSequenceId(config_.rtp.extensions)}),
      history_(config_.rtp.nack.rtp_history_ms > 0 ? config_.rtp.nack.rtp_history_ms : kVideoNackHistoryMs),
      statistics_(ssrc_, kVideoClockRate) {
    if (encoderConfig_.video_stream_factory) {
        auto streams = encoderConfig_.video_stream_factory->CreateEncoderStreams(0, 0, encoderConfig_);
        if (!streams.empty()) stream_ = streams.front();
    }
    // The stream's own limits win over the encoder config's maximum. With a maximum of 2,000,000
    // and no target, the estimate starts at 2,000,000; with no maximum at all, bwe_ keeps its
    // default settings.
    const int64_t maxBps =
        stream_.max_bitrate_bps > 0 ? stream_.max_bitrate_bps : encoderConfig_.max_bitrate_bps;
    const int64_t startBps = stream_.target_bitrate_bps > 0 ? stream_.target_bitrate_bps : maxBps;
    if (maxBps > 0) {
        bwe_ = SendSideBandwidthEstimator({.minBitrateBps = std::max<int64_t>(stream_.min_bitrate_bps, 1),
                                           .startBitrateBps = startBps,
                                           .maxBitrateBps = maxBps});
    }
}

// The order matters: clearing started_ makes queued pictures return early, removing the sink ends
// new ones, and the sync waits out earlier tasks that captured this before the members go.
VideoSendStreamImpl::~VideoSendStreamImpl() {
    started_ = false;
    if (source_) source_->RemoveSink(this);
    encoderQueue_->sync([this] {
        if (encoderReady_) config_.encoder_settings.encoder->RegisterEncodeCompleteCallback(nullptr);
    });
}

void VideoSendStreamImpl::Start() {
    encoderQueue_->sync([this] {
        if (encoderReady_) return;
        VideoCodec codec;
        codec.plName = config_.encoder_settings.payload_name;
        codec.plType = uint8_t(config_.encoder_settings.payload_type);
        codec.width = uint16_t(stream_.width);
        codec.height = uint16_t(stream_.height);
        codec.maxFramerate = uint32_t(stream_.max_framerate);
        codec.minBitrate = uint32_t(stream_.min_bitrate_bps / 1000);
        codec.maxBitrate = uint32_t(stream_.max_bitrate_bps / 1000);
        codec.startBitrate = codec.targetBitrate = uint32_t(bwe_.targetBitrateBps() / 1000);
        codec.qpMax = uint32_t(stream_.max_qp);
        VideoEncoder* encoder = config_.encoder_settings.encoder;
        if (encoder->InitEncode(&codec, 1, config_.rtp.max_packet_size) != WEBRTC_VIDEO_CODEC_OK) {
            platform::logWarn(kCallTag, "video send stream {}: encoder refused {}x{}", ssrc_, codec.width,
                              codec.height);
            // encoderReady_ stays false, so pictures and rate changes are dropped on the queue,
            // and a later Start tries the encoder again.
            return;
        }
        encoder->RegisterEncodeCompleteCallback(this);
        encoderReady_ = true;
    });
    started_ = true;
}

void VideoSendStreamImpl::SetSource(rtc::VideoSourceInterface<VideoFrame>* source) {
    if (source_) source_->RemoveSink(this);
    source_ = source;
    if (source_) source_->AddOrUpdateSink(this, {});
}

void VideoSendStreamImpl::OnFrame(const VideoFrame& frame) {
    if (!started_ || frame.empty()) return;
    VideoFrame stamped = frame;
    if (stamped.timestamp() == 0) {
        // A camera's frame: captured at its capture time (rtcNowMs's scale, in microseconds) when
        // it carries one within the last kMaxCaptureAgeMs, else now. A camera's processing (the
        // skin filter) takes tens of milliseconds: stamped on arrival, the picture would pass for
        // newer than it is, and a sync group would hold it that much past its sound.
        const int64_t now = rtcNowMs();
        const int64_t captured = stamped.timestampUs() / 1000;
        // At 50,000 ms, a frame captured at 49,960 keeps that time and gets timestamp 49,960 × 90
        // = 4,496,400. One marked 48,000 is too old and one marked 50,010 lies ahead, so both
        // count as captured at 50,000.
        const int64_t at =
            captured > 0 && captured <= now && now - captured <= kMaxCaptureAgeMs ? captured : now;
        stamped.setTimestamp(uint32_t(at * (kVideoClockRate / 1000)));
        stamped.setTimestampUs(at * 1000);
    }
    {
        // Every picture needs an RTP timestamp of its own: a receiver tells pictures apart by it, and
        // two in one millisecond (a camera's burst after a stall) would be taken for one.
        std::lock_guard lock(stampMu_);
        // After a picture at 4,496,400, a second with the same or an older timestamp becomes
        // 4,496,401.
        if (lastTimestamp_ && !isNewerTimestamp(stamped.timestamp(), *lastTimestamp_))
            stamped.setTimestamp(*lastTimestamp_ + 1);
        lastTimestamp_ = stamped.timestamp();
    }
    encoderQueue_->async([this, stamped] {
        if (!encoderReady_ || !started_) return;
        // Taken after the early return, so a request outlives dropped pictures; several requests
        // before one picture make a single key frame.
        const std::vector<FrameType> types{keyFrameRequested_.exchange(false) ? kVideoFrameKey
                                                                              : kVideoFrameDelta};
        config_.encoder_settings.encoder->Encode(stamped, nullptr, &types);
    });
}

EncodedImageCallback::Result VideoSendStreamImpl::OnEncodedImage(
    const EncodedImage& image, const CodecSpecificInfo*, const RTPFragmentationHeader* fragmentation) {
    // The units point into the encoder's buffer, valid only during this callback, so they are
    // packetized before it returns.
    std::vector<std::span<const uint8_t>> units;
    for (size_t n = 0; fragmentation && n < fragmentation->size(); ++n)
        units.emplace_back(image.buffer + fragmentation->fragmentationOffset[n],
                           fragmentation->fragmentationLength[n]);
    std::lock_guard lock(mu_);
    ++stats_.frames_encoded;
    if (image.frameType == kVideoFrameKey) ++stats_.key_frames;
    for (RtpPacket& packet : packetizer_.packetizeNalUnits(units, image.timestamp)) {
        // Stored first, because send takes the packet by move.
        if (config_.rtp.nack.rtp_history_ms > 0) history_.put(packet);
        send(std::move(packet), false);
    }
    return {Result::OK, image.timestamp};
}

// Expects mu_ held. With the extension configured, a resend is stamped anew by the call's
// sequencer; without it packet_id stays -1. Resends stay out of the send statistics, and GetStats
// takes their count from the history. The transport runs under the lock, so it must not call back
// into this stream.
void VideoSendStreamImpl::send(RtpPacket packet, bool retransmission) {
    PacketOptions options;
    if (transportSequenceId(config_.rtp.extensions)) options.packet_id = call_.sequencer().stamp(packet);
    if (!retransmission) {
        statistics_.onPacketSent(packet);
        ++stats_.packets_sent;
    }
    if (config_.send_transport) config_.send_transport->SendRtp(packet.data().data(), packet.size(), options);
}

void VideoSendStreamImpl::setRates(int64_t bps) {
    // Asynchronous because onRtcp holds mu_ here: an encoder that delivers its output inside
    // Encode waits for mu_ on that queue, so waiting for the queue would deadlock. Start reads the
    // estimate itself, so a change dropped before then is not lost. Kilobits round down: 1,250,500
    // becomes 1250.
    encoderQueue_->async([this, bps] {
        if (encoderReady_)
            config_.encoder_settings.encoder->SetRates(uint32_t(bps / 1000), uint32_t(stream_.max_framerate));
    });
}

void VideoSendStreamImpl::onRtcp(const RtcpPacket& packet) {
    std::lock_guard lock(mu_);
    if (const auto* nack = std::get_if<Nack>(&packet)) {
        ++stats_.nacks_received;
        for (RtpPacket& again : history_.resend(*nack)) send(std::move(again), true);
    } else if (std::holds_alternative<Pli>(packet)) {
        ++stats_.plis_received;
        keyFrameRequested_ = true;
    } else if (const auto* report = std::get_if<ReceiverReport>(&packet)) {
        for (const ReportBlock& block : report->reportBlocks)
            setRates(bwe_.onReceiverReport(block.fractionLost, statistics_.onReportBlock(block)));
    } else if (const auto* remb = std::get_if<Remb>(&packet)) {
        setRates(bwe_.onRemb(remb->bitrateBps));
    } else if (std::holds_alternative<TransportFeedback>(packet)) {
        ++stats_.transport_feedbacks_received;
    }
}

void VideoSendStreamImpl::tick(int64_t nowMs) {
    std::lock_guard lock(mu_);
    // Nothing is reported before the first packet. After a report at 5,000 ms, a tick at 5,990
    // returns and one at 6,000 sends.
    if (stats_.packets_sent == 0 || nowMs - lastReportMs_ < kSenderReportMs) return;
    lastReportMs_ = nowMs;
    const auto bytes = serializeRtcp({captureClockReport(statistics_, kVideoClockRate)});
    if (config_.send_transport) config_.send_transport->SendRtcp(bytes.data(), bytes.size());
}

}  // namespace webrtc
