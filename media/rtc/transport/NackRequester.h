// The receiver's side of NACK: notes the sequence numbers that never arrived and says which to
// ask for. A missing number is asked for as soon as the gap shows, then again once per round
// trip, until it arrives, has been asked for `maxRetries` times, or is older than the sender's
// history. A gap too large to ask for clears the list and asks for a key frame instead.
#pragma once

#include "media/rtc/rtp/SequenceNumber.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace webrtc {

struct NackRequesterConfig {
    int historyMs = 1000;  // the sender's history: asking later is pointless
    int maxRetries = 10;
    int64_t initialRttMs = 100;
    size_t maxMissing = 1000;  // larger gaps are not asked for
};

class NackRequester {
public:
    explicit NackRequester(NackRequesterConfig config = {});

    // Every received packet's sequence number, retransmissions included.
    void onPacket(uint16_t sequenceNumber);
    // The numbers to put in a NACK now (oldest first); call after onPacket and on a timer.
    std::vector<uint16_t> process();
    void setRtt(int64_t rttMs) { rttMs_ = rttMs; }

    // True once after the missing list overflowed: the stream should send a PLI.
    bool takeKeyFrameRequest();
    size_t missingCount() const { return missing_.size(); }

private:
    struct Missing {
        int64_t firstSeenMs;
        int64_t lastSentMs = -1;
        int retries = 0;
    };

    NackRequesterConfig config_;
    int64_t rttMs_;
    SequenceNumberUnwrapper unwrapper_;
    std::optional<int64_t> newest_;
    std::map<int64_t, Missing> missing_;
    bool keyFrameRequest_ = false;
};

}  // namespace webrtc
