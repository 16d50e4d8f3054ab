#include "media/rtc/call/VideoReceiveStreamImpl.h"

#include "media/rtc/call/AudioReceiveStreamImpl.h"
#include "media/rtc/call/CallImpl.h"
#include "media/rtc/rtp/RtcClock.h"

namespace webrtc {

namespace {

constexpr int64_t kPliRepeatMs = 500;
constexpr int64_t kMaxSyncHoldMs = 1000;  // a frame waits at most this long for the audio

}  // namespace

VideoReceiveStreamImpl::VideoReceiveStreamImpl(CallImpl& call, Config config)
    : call_(call),
      config_(std::move(config)),
      decoder_(config_.decoders.front().decoder),
      side_(config_.rtp.local_ssrc, config_.rtp.remote_ssrc, kVideoClockRate, config_.rtp.nack.rtp_history_ms,
            config_.rtp.transport_cc, /*learnRtt=*/true) {}

void VideoReceiveStreamImpl::Start() {
    std::lock_guard lock(mu_);
    if (!decoderReady_ && decoder_) {
        decoderReady_ = decoder_->InitDecode(nullptr, 1) == WEBRTC_VIDEO_CODEC_OK &&
                        decoder_->RegisterDecodeCompleteCallback(this) == WEBRTC_VIDEO_CODEC_OK;
    }
    started_ = true;
}

void VideoReceiveStreamImpl::onRtp(RtpPacket packet) {
    std::lock_guard lock(mu_);
    if (!side_.statistics.hasPackets())
        lastRembMs_ = rtcNowMs();  // the first estimate covers the stream's time
    bytesSinceRemb_ += int64_t(packet.size());
    side_.onRtp(packet);
    if (!started_) return;
    for (auto& frame : depacketizer_.insert(packet)) jitterBuffer_.insert(std::move(frame));
    decodeReady();
    render(rtcNowMs());
}

void VideoReceiveStreamImpl::decodeReady() {
    for (const EncodedVideoFrame& frame : jitterBuffer_.pop()) {
        EncodedImage image;
        image.buffer = frame.data.data();
        image.length = frame.data.size();
        image.timestamp = frame.rtpTimestamp;
        image.frameType = frame.keyFrame ? kVideoFrameKey : kVideoFrameDelta;
        image.completeFrame = true;
        if (frame.orientation) image.rotation = VideoRotation(frame.orientation->rotationDegrees);
        if (decoderReady_ && decoder_->Decode(image, false, nullptr, nullptr, 0) == WEBRTC_VIDEO_CODEC_ERROR)
            waitingForKeyFrame_ = true;
        else if (frame.keyFrame)
            waitingForKeyFrame_ = false;
    }
}

int32_t VideoReceiveStreamImpl::Decoded(VideoFrame& frame, std::optional<uint8_t>) {
    ++stats_.frames_decoded;
    if (auto wall = side_.mapping.wallMs(frame.timestamp(), kVideoClockRate)) frame.setNtpTimeMs(*wall);
    toRender_.push_back({frame, rtcNowMs()});
    return 0;
}

// Frames go out at once, or, in a sync group, once the audio playing out has reached their
// capture time (at most kMaxSyncHoldMs later). Before any audio has played they wait for it only
// while it is arriving; after, the audio clock runs on through a silence. While the audio's clock
// is unknown (no sender report of it has come: lost, or not sent yet) they go out at once: a wait
// would last until the next report, a second later, and those pictures would come in a burst.
void VideoReceiveStreamImpl::render(int64_t nowMs) {
    AudioReceiveStreamImpl* audio = call_.syncedAudio(config_.sync_group);
    const auto audioWall = audio ? audio->playoutWallMs(nowMs) : std::nullopt;
    const bool synced = audio && (audioWall || audio->aboutToPlay(nowMs));
    while (!toRender_.empty()) {
        const Pending& next = toRender_.front();
        const bool hold = synced && next.frame.ntpTimeMs() != 0 && nowMs - next.decodedMs < kMaxSyncHoldMs &&
                          (!audioWall || *audioWall < next.frame.ntpTimeMs());
        if (hold) {
            // Due when the sound playing reaches the picture (its clock runs on with time), or at
            // the hold's end; before any sound has played, the next tick looks again.
            const int64_t capped = next.decodedMs + kMaxSyncHoldMs;
            if (audioWall) call_.wakeAt(std::min(capped, nowMs + (next.frame.ntpTimeMs() - *audioWall)));
            break;
        }
        ++stats_.frames_rendered;
        if (config_.renderer) config_.renderer->OnFrame(next.frame);
        toRender_.pop_front();
    }
}

void VideoReceiveStreamImpl::renderDue(int64_t nowMs) {
    std::lock_guard lock(mu_);
    if (started_) render(nowMs);
}

void VideoReceiveStreamImpl::onRtcp(const RtcpPacket& packet) {
    if (const auto* report = std::get_if<SenderReport>(&packet)) {
        std::lock_guard lock(mu_);
        side_.onSenderReport(*report);
    }
}

void VideoReceiveStreamImpl::tick(int64_t nowMs) {
    std::vector<RtcpPacket> out;
    std::lock_guard lock(mu_);
    if (side_.collect(nowMs, out)) ++stats_.nacks_sent;
    if (started_) {
        decodeReady();
        const bool nackAsks = side_.nack.takeKeyFrameRequest();
        const bool bufferAsks = jitterBuffer_.takeKeyFrameRequest();
        if (nackAsks || bufferAsks) waitingForKeyFrame_ = true;
        if (waitingForKeyFrame_ && nowMs - lastPliMs_ >= kPliRepeatMs) {
            lastPliMs_ = nowMs;
            ++stats_.plis_sent;
            out.push_back(Pli{side_.local, side_.remote});
        }
        render(nowMs);
    }
    if (config_.rtp.remb && side_.reportedNow(nowMs) && nowMs > lastRembMs_) {
        // Room to grow: half as much again as what arrived.
        const uint64_t bps = uint64_t(bytesSinceRemb_) * 8 * 1000 / uint64_t(nowMs - lastRembMs_);
        out.push_back(Remb{side_.local, bps * 3 / 2, {side_.remote}});
        bytesSinceRemb_ = 0;
        lastRembMs_ = nowMs;
    }
    side_.send(config_.rtcp_send_transport, std::move(out));
}

}  // namespace webrtc
