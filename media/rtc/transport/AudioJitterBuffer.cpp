#include "media/rtc/transport/AudioJitterBuffer.h"

#include "media/rtc/rtp/OpusRtp.h"
#include "media/rtc/rtp/RtpConstants.h"

namespace webrtc {

AudioJitterBuffer::AudioJitterBuffer(AudioJitterBufferConfig config) : config_(config) {}

int AudioJitterBuffer::bufferedMs() const {
    if (packets_.empty()) return 0;
    const auto& back = packets_.rbegin()->second;
    const int64_t from = next_ ? next_->timestamp : packets_.begin()->second.timestamp;
    const int64_t samples = back.timestamp + back.samples - from;
    return samples <= 0 ? 0 : static_cast<int>(samples * 1000 / kOpusClockRate);
}

bool AudioJitterBuffer::silent() const {
    return next_ && packets_.empty() &&
           underrunSamples_ >= int64_t(config_.maxConcealMs) * kOpusClockRate / 1000;
}

bool AudioJitterBuffer::insert(const RtpPacket& packet) {
    const auto opus = depacketizeOpus(packet);
    if (opus && silent()) {
        // The sender had stopped and sends again: after a pause, or republished with its sequence
        // numbers and timestamps started afresh. Its first packet starts the playout anew, as at
        // the start; otherwise a numbering behind the old one would be refused for ever.
        next_.reset();
        seqUnwrapper_ = {};
        tsUnwrapper_ = {};
        underrunSamples_ = 0;
    }
    const int64_t seq = seqUnwrapper_.peek(packet.sequenceNumber());
    if (!opus || packets_.count(seq) != 0 || (next_ && seq < next_->seq)) {
        ++stats_.packetsRefused;
        return false;
    }
    seqUnwrapper_.unwrap(packet.sequenceNumber());
    packets_[seq] = Entry{
        {opus->data.begin(), opus->data.end()}, tsUnwrapper_.unwrap(packet.timestamp()), opus->samples48k};
    if (bufferedMs() > config_.maxDelayMs) {
        // Too far behind: drop the oldest down to the target and carry on from there.
        while (packets_.size() > 1 && bufferedMs() > config_.targetDelayMs) {
            packets_.erase(packets_.begin());
            ++stats_.packetsDropped;
            if (next_) next_ = Position{packets_.begin()->first, packets_.begin()->second.timestamp};
        }
    }
    return true;
}

AudioPull AudioJitterBuffer::pull() {
    AudioPull out;
    if (!next_) {
        if (packets_.empty() || bufferedMs() < config_.targetDelayMs) return out;
        next_ = Position{packets_.begin()->first, packets_.begin()->second.timestamp};
    }
    auto it = packets_.find(next_->seq);
    if (it != packets_.end()) {
        out.kind = AudioPull::Kind::Packet;
        out.payload = std::move(it->second.payload);
        out.rtpTimestamp = static_cast<uint32_t>(it->second.timestamp);
        out.samples48k = it->second.samples;
        lastSamples_ = it->second.samples;
        underrunSamples_ = 0;
        next_ = Position{next_->seq + 1, it->second.timestamp + it->second.samples};
        packets_.erase(it);
        return out;
    }
    out.rtpTimestamp = static_cast<uint32_t>(next_->timestamp);
    if (packets_.empty()) {
        // Nothing here: conceal, but keep the place for the packet in case it is only late. A
        // sender that stopped sending is not concealed for ever: past maxConcealMs, silence.
        ++stats_.underruns;
        if (silent()) return out;
        out.kind = AudioPull::Kind::Missing;
        out.samples48k = lastSamples_;
        underrunSamples_ += lastSamples_;
        return out;
    }
    out.kind = AudioPull::Kind::Missing;
    // Lost: a later packet is here. Spread the time up to it over the packets missing.
    const auto& [laterSeq, later] = *packets_.begin();
    const int64_t span = (later.timestamp - next_->timestamp) / (laterSeq - next_->seq);
    out.samples48k = span > 0 && span <= kOpusClockRate * 120 / 1000 ? static_cast<int>(span) : lastSamples_;
    if (laterSeq == next_->seq + 1) out.nextPayload = later.payload;
    ++stats_.packetsConcealed;
    next_ = Position{next_->seq + 1, next_->timestamp + out.samples48k};
    return out;
}

}  // namespace webrtc
