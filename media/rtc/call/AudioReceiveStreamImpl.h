// The audio receive stream: the receive side (statistics, NACK, feedback, the sender's clock), then
// the voice channel, which decodes and plays out; the audio clock a sync group's pictures follow.
#pragma once

#include "media/rtc/call/Call.h"
#include "media/rtc/call/CallStreams.h"
#include "media/rtc/rtp/RtcClock.h"
#include "media/rtc/voice/VoiceEngine.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace webrtc {

// Before any audio has played, a frame waits for it only while audio packets arrive (a muted
// sender sends none): one came within this long.
constexpr int64_t kAudioArrivingMs = 500;

class CallImpl;

class AudioReceiveStreamImpl final : public AudioReceiveStream {
public:
    AudioReceiveStreamImpl(Config config, std::shared_ptr<voe::Channel> channel)
        : config_(std::move(config)),
          channel_(std::move(channel)),
          side_(config_.rtp.local_ssrc, config_.rtp.remote_ssrc, kOpusClockRate,
                // Audio keeps the fixed round trip: its 20 ms packets reorder often under jitter,
                // and a resend later than the jitter buffer's 60 ms is refused anyway.
                config_.rtp.nack.rtp_history_ms, config_.rtp.transport_cc, /*learnRtt=*/false) {}

    void Start() override { started_ = true; }
    void Stop() override { started_ = false; }
    Stats GetStats() const override {
        std::lock_guard lock(mu_);
        Stats stats;
        stats.remote_ssrc = config_.rtp.remote_ssrc;
        stats.packets_rcvd = uint32_t(side_.statistics.packetsReceived());
        stats.bytes_rcvd = bytes_;
        stats.packets_lost = side_.statistics.packetsLost();
        stats.ext_seqnum = side_.statistics.extendedHighestSequenceNumber();
        stats.jitter_ms = int32_t(side_.statistics.jitterMs());
        const auto receive = channel_->receiveStats();
        stats.frames_decoded = receive.framesDecoded;
        stats.frames_concealed = receive.framesConcealed;
        if (const auto ts = channel_->playoutTimestamp())
            stats.capture_ntp_ms = side_.mapping.wallMs(*ts, kOpusClockRate).value_or(0);
        return stats;
    }
    const Config& config() const { return config_; }
    void onRtp(RtpPacket packet, voe::Channel::PacketArrival arrival);
    void onRtcp(const RtcpPacket& packet);
    void tick(int64_t nowMs);
    // The sender's wall time of the audio now playing out, at `nowMs`. The audio clock runs on
    // through a silence: when nothing has come to play since (a sender that stopped sending audio,
    // muted), the last audio played is taken as having gone on playing, so that pictures keep the
    // delay they had rather than wait for audio that does not come.
    std::optional<int64_t> playoutWallMs(int64_t nowMs) const {
        const auto playout = channel_->playout();
        if (!playout) return std::nullopt;
        std::lock_guard lock(mu_);
        const auto wall = side_.mapping.wallMs(playout->rtpTimestamp, kOpusClockRate);
        if (!wall) return std::nullopt;
        return *wall + std::max<int64_t>(0, nowMs - playout->sinceMs);
    }
    // Whether audio is about to play: nothing has played yet, and a packet arrived within
    // kAudioArrivingMs of `nowMs`.
    bool aboutToPlay(int64_t nowMs) const {
        if (channel_->playout()) return false;
        std::lock_guard lock(mu_);
        return lastPacketMs_ && nowMs - *lastPacketMs_ <= kAudioArrivingMs;
    }

private:
    const Config config_;
    const std::shared_ptr<voe::Channel> channel_;
    std::atomic<bool> started_{false};
    mutable std::mutex mu_;  // the worker changes, GetStats reads
    ReceiveSide side_;
    int64_t bytes_ = 0;
    std::optional<int64_t> lastPacketMs_;
};

}  // namespace webrtc
