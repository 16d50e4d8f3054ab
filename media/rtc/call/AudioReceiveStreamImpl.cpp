/*
 * Feeds arriving packets to the receive statistics and the voice channel, and sends on each tick
 * whatever RTCP the receive side has ready.
 */
#include "media/rtc/call/AudioReceiveStreamImpl.h"

namespace webrtc {

void AudioReceiveStreamImpl::onRtp(RtpPacket packet, voe::Channel::PacketArrival arrival) {
    {
        std::lock_guard lock(mu_);
        bytes_ += int64_t(packet.size());
        lastPacketMs_ = rtcNowMs();
        side_.onRtp(packet);
    }
    // A stopped stream still counts its packets; they just don't reach the channel.
    if (started_) channel_->InsertPacket(packet, arrival);
}

void AudioReceiveStreamImpl::onRtcp(const RtcpPacket& packet) {
    if (const auto* report = std::get_if<SenderReport>(&packet)) {
        std::lock_guard lock(mu_);
        side_.onSenderReport(*report);
    }
}

void AudioReceiveStreamImpl::tick(int64_t nowMs) {
    std::vector<RtcpPacket> out;
    std::lock_guard lock(mu_);
    side_.collect(nowMs, out);
    side_.send(config_.rtcp_send_transport, std::move(out));
}

}  // namespace webrtc
