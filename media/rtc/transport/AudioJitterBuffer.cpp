#include "media/rtc/transport/AudioJitterBuffer.h"

#include "media/rtc/rtp/OpusRtp.h"
#include "media/rtc/rtp/RtcClock.h"
#include "media/rtc/rtp/RtpConstants.h"

#include <algorithm>
#include <cstdlib>

namespace webrtc {

namespace {
constexpr int64_t msOf(int64_t samples48k) {
    return samples48k * 1000 / kOpusClockRate;
}
}  // namespace

AudioJitterBuffer::AudioJitterBuffer(AudioJitterBufferConfig config) : config_(config) {
    config_.maxDelayMs = std::max(config_.maxDelayMs, config_.minDelayMs);
}

int AudioJitterBuffer::bufferedMs() const {
    if (packets_.empty()) return 0;
    const auto& back = packets_.rbegin()->second;
    const int64_t from = next_ ? next_->timestamp : packets_.begin()->second.timestamp;
    const int64_t samples = back.timestamp + back.samples - from;
    return samples <= 0 ? 0 : static_cast<int>(msOf(samples));
}

int AudioJitterBuffer::targetMs() const {
    return std::clamp(jitterMs_ + int(msOf(lastSamples_)), config_.minDelayMs, config_.maxDelayMs);
}

int AudioJitterBuffer::excessMs(int64_t playAtMs) const {
    // Waiting for a late packet is not excess: its concealment is what grows the delay.
    if (!next_ || delays_.empty() || packets_.empty()) return 0;
    const int64_t delay = playAtMs - msOf(next_->timestamp);
    return int(std::clamp<int64_t>(delay - earliestMs_ - targetMs(), -3600000, 3600000));
}

bool AudioJitterBuffer::silent() const {
    return next_ && packets_.empty() &&
           underrunSamples_ >= int64_t(config_.maxConcealMs) * kOpusClockRate / 1000;
}

void AudioJitterBuffer::measure(int64_t timestamp, int64_t arrivalMs) {
    delays_.emplace_back(arrivalMs, arrivalMs - msOf(timestamp));
    const int64_t keepMs = std::max(config_.windowMs, config_.peakHoldMs);
    while (delays_.front().first < arrivalMs - keepMs) delays_.pop_front();
    // The percentile over the window …
    std::vector<int64_t> recent;
    recent.reserve(delays_.size());
    earliestMs_ = delays_.front().second;
    for (const auto& [at, delay] : delays_) {
        earliestMs_ = std::min(earliestMs_, delay);
        if (at >= arrivalMs - config_.windowMs) recent.push_back(delay);
    }
    std::sort(recent.begin(), recent.end());
    const size_t at = std::min(recent.size() - 1, recent.size() * size_t(config_.jitterPercentile) / 100);
    int64_t jitter = recent[at] - earliestMs_;
    // … or a peak that came back within the hold: the latest packet of a second stall, one that
    // arrived apart from the latest of all (the packets a stall held up arrive together).
    if (config_.peakHoldMs > 0 && delays_.size() >= 2) {
        const auto top = std::max_element(delays_.begin(), delays_.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
        std::optional<int64_t> second;
        for (auto it = delays_.begin(); it != delays_.end(); ++it) {
            if (it == top || std::abs(it->first - top->first) < config_.peakSpacingMs) continue;
            if (!second || it->second > *second) second = it->second;
        }
        if (second) jitter = std::max(jitter, *second - earliestMs_);
    }
    jitterMs_ = int(std::min<int64_t>(jitter, config_.maxDelayMs));
}

bool AudioJitterBuffer::insert(const RtpPacket& packet) {
    return insert(packet, rtcNowMs());
}

bool AudioJitterBuffer::insert(const RtpPacket& packet, int64_t arrivalMs) {
    const auto opus = depacketizeOpus(packet);
    if (opus && silent()) {
        // The sender had stopped and sends again: after a pause, or republished with its sequence
        // numbers and timestamps started afresh. Its first packet starts the playout anew, as at
        // the start; otherwise a numbering behind the old one would be refused for ever.
        next_.reset();
        seqUnwrapper_ = {};
        tsUnwrapper_ = {};
        tsOffset_ = 0;
        underrunSamples_ = 0;
        delays_.clear();
    }
    const int64_t seq = seqUnwrapper_.peek(packet.sequenceNumber());
    if (!opus || packets_.count(seq) != 0) {
        ++stats_.packetsRefused;
        return false;
    }
    // The buffer's own time line: the sender's clock may jump (a reset capture clock) while its
    // numbering goes on. A timestamp further than the ceiling from where its number puts it is
    // taken as such a jump and moved back in line, so the delays, the span of what is buffered
    // and the concealment stay those of the packets' order.
    int64_t timestamp = tsUnwrapper_.peek(packet.timestamp()) + tsOffset_;
    std::optional<Position> near;
    if (!packets_.empty())
        near = Position{packets_.rbegin()->first, packets_.rbegin()->second.timestamp};
    else if (next_)
        near = next_;
    if (near) {
        const int64_t expected = near->timestamp + (seq - near->seq) * lastSamples_;
        if (std::abs(timestamp - expected) > int64_t(config_.maxDelayMs) * kOpusClockRate / 1000) {
            tsOffset_ += expected - timestamp;
            timestamp = expected;
            ++stats_.clockJumps;
        }
    }
    // A late packet still tells how late packets come, so it is measured before it is refused.
    measure(timestamp, arrivalMs);
    if (next_ && seq < next_->seq) {
        ++stats_.packetsRefused;
        return false;
    }
    seqUnwrapper_.unwrap(packet.sequenceNumber());
    tsUnwrapper_.unwrap(packet.timestamp());
    packets_[seq] =
        Entry{{opus->data.begin(), opus->data.end()}, timestamp, packet.timestamp(), opus->samples48k};
    if (bufferedMs() > config_.maxDelayMs) {
        // Too far behind: drop the oldest down to the target and carry on from there.
        const int backTo = next_ ? std::min(config_.targetDelayMs, targetMs()) : config_.targetDelayMs;
        while (packets_.size() > 1 && bufferedMs() > backTo) {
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
        out.rtpTimestamp = it->second.rtpTimestamp;
        out.samples48k = it->second.samples;
        lastSamples_ = it->second.samples;
        underrunSamples_ = 0;
        next_ = Position{next_->seq + 1, it->second.timestamp + it->second.samples};
        packets_.erase(it);
        return out;
    }
    out.rtpTimestamp = static_cast<uint32_t>(next_->timestamp - tsOffset_);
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
    if (msOf(int64_t(laterSeq - next_->seq - 1) * out.samples48k) > config_.maxDelayMs) {
        // A gap longer than the ceiling (a numbering that leapt ahead): conceal this once and go on
        // from the packet that is here, rather than a packet's worth at a time for the whole gap.
        next_ = Position{laterSeq, later.timestamp};
        return out;
    }
    next_ = Position{next_->seq + 1, next_->timestamp + out.samples48k};
    return out;
}

}  // namespace webrtc
