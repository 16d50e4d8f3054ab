// The receiver's side of NACK: notes the sequence numbers that never arrived and says which to
// ask for. A missing number is asked for as soon as the gap shows, then again once per round
// trip, until it arrives, has been asked for `maxRetries` times, or is older than the sender's
// history. A gap too large to ask for clears the list and asks for a key frame instead.
//
// The round trip starts at `initialRttMs` and is learnt from the requests themselves: a number
// asked for once that then arrives took one round trip since the request (numbers asked for
// more than once are not sampled, since the answer could be to any of the requests). A receiver
// has no other measure of it, and without one a retransmission that was itself lost would be
// asked for again only after the initial guess, too late for the frame waiting on it.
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
    // Floor of the learnt round trip: on a link of a few milliseconds, ten requests still span
    // the 200 ms a video frame waits for them.
    int64_t minRttMs = 20;
    size_t maxMissing = 1000;  // larger gaps are not asked for
    // Off keeps `initialRttMs` (or what setRtt gives). An original that was only reordered and
    // arrives just after its request looks like a quick answer; on a jittery link that happens
    // often enough to pull the round trip to the floor, and every gap is then asked for many
    // times over.
    bool learnRtt = true;
};

class NackRequester {
public:
    explicit NackRequester(NackRequesterConfig config = {});

    // Every received packet's sequence number, retransmissions included.
    void onPacket(uint16_t sequenceNumber);
    // The numbers to put in a NACK now (oldest first); call after onPacket and on a timer.
    std::vector<uint16_t> process();
    void setRtt(int64_t rttMs) { rttMs_ = rttMs; }
    int64_t rttMs() const { return rttMs_; }

    // True once after the missing list overflowed: the stream should send a PLI.
    bool takeKeyFrameRequest();
    size_t missingCount() const { return missing_.size(); }

private:
    void sampleRtt(int64_t sampleMs);

    struct Missing {
        int64_t firstSeenMs;
        int64_t lastSentMs = -1;
        int retries = 0;
    };

    NackRequesterConfig config_;
    int64_t rttMs_;
    bool sampled_ = false;  // the first sample replaces the initial guess
    SequenceNumberUnwrapper unwrapper_;
    std::optional<int64_t> newest_;
    std::map<int64_t, Missing> missing_;
    bool keyFrameRequest_ = false;
};

}  // namespace webrtc
