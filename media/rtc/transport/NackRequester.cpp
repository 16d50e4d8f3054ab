/*
 * Turns arrivals into a list of missing sequence numbers and that list into NACK requests.
 * onPacket() unwraps each number, adds the ones it skipped to missing_ and takes late arrivals off
 * again; process() then walks the list, giving up on entries or picking those due. Both work on
 * missing_, keyed by unwrapped number, so the walk runs oldest first across a 16-bit wrap. The
 * round trip used as the retry interval is learnt when a requested number arrives.
 */
#include "media/rtc/transport/NackRequester.h"

#include "media/rtc/rtp/RtcClock.h"
#include "platform/core/Log.h"

#include <algorithm>

namespace webrtc {

NackRequester::NackRequester(NackRequesterConfig config) : config_(config), rttMs_(config.initialRttMs) {}

void NackRequester::onPacket(uint16_t sequenceNumber) {
    const int64_t seq = unwrapper_.unwrap(sequenceNumber);
    if (!newest_) {
        // The first packet only sets the starting point; nothing before it counts as missing.
        newest_ = seq;
        return;
    }
    if (seq <= *newest_) {
        // Recovered or reordered.
        if (auto it = missing_.find(seq); it != missing_.end()) {
            if (config_.learnRtt && it->second.retries == 1) sampleRtt(rtcNowMs() - it->second.lastSentMs);
            missing_.erase(it);
        }
        return;
    }
    const int64_t gap = seq - *newest_ - 1;
    if (missing_.size() + static_cast<size_t>(gap) > config_.maxMissing) {
        platform::logDebug("rtp", "{} packets missing: asking for a key frame instead",
                           missing_.size() + gap);
        // newest_ still moves on below, so the numbers in this gap are not asked for later.
        missing_.clear();
        keyFrameRequest_ = true;
    } else {
        const int64_t now = rtcNowMs();
        for (int64_t s = *newest_ + 1; s < seq; ++s) missing_.emplace(s, Missing{now});
    }
    newest_ = seq;
}

std::vector<uint16_t> NackRequester::process() {
    const int64_t now = rtcNowMs();
    std::vector<uint16_t> out;
    for (auto it = missing_.begin(); it != missing_.end();) {
        Missing& m = it->second;
        if (now - m.firstSeenMs > config_.historyMs || m.retries >= config_.maxRetries) {
            it = missing_.erase(it);
            continue;
        }
        // lastSentMs is -1 until the first request, so a new entry is due at once.
        if (m.lastSentMs < 0 || now - m.lastSentMs >= rttMs_) {
            out.push_back(static_cast<uint16_t>(it->first));
            m.lastSentMs = now;
            ++m.retries;
        }
        ++it;
    }
    return out;
}

// Smoothed as TCP does (7/8 old, 1/8 new), so a late original taken for a quick answer moves it
// little.
void NackRequester::sampleRtt(int64_t sampleMs) {
    if (!sampled_) {
        sampled_ = true;
        rttMs_ = sampleMs;
    } else {
        // With 100 ms held, a sample of 20 gives (700 + 20) / 8 = 90.
        rttMs_ = (7 * rttMs_ + sampleMs) / 8;
    }
    rttMs_ = std::max(rttMs_, config_.minRttMs);
}

bool NackRequester::takeKeyFrameRequest() {
    const bool r = keyFrameRequest_;
    keyFrameRequest_ = false;
    return r;
}

}  // namespace webrtc
