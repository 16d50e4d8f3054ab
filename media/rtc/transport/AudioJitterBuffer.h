// Holds received Opus packets long enough to ride out network jitter and hands them to the
// decoder one by one, in order. Playback starts once `targetDelayMs` of audio is buffered; from
// then on each pull() gives the next packet, or says it is missing — lost (a later packet is
// already here), or not yet arrived — so the decoder runs its packet loss concealment for that
// long (the following packet, when present, is passed along for Opus in-band FEC). A missing
// packet that is only late keeps its place: it is played when it comes. When nothing has come for
// `maxConcealMs` (the sender stopped sending: a muted microphone), the pulls say Empty instead, so
// the stream falls silent rather than concealing on for ever; the next packet that comes then
// starts the playout anew, whatever its numbering (a republished sender starts afresh). Packets arriving
// after their turn are refused; when more than `maxDelayMs` piles up, the oldest are dropped back to the
// target. Sequence numbers and timestamps wrap freely. Not thread-safe.
//
// Adaptive playout: each packet's arrival less its RTP time gives its delay on the way; over the
// last `windowMs` of arrivals the delay a packet needs to be in time is the earliest one's plus
// the `jitterPercentile` of the others' lateness (or, when that is more, the lateness of a second
// stall within `peakHoldMs`: the latest packet that arrived `peakSpacingMs` or more apart from the
// latest of all), plus one packet, the target kept within
// [`minDelayMs`, `maxDelayMs`]. `excessMs(playAt)` says how much later than that the next packet
// will play; the player shrinks by that much where nobody hears it (see voe::Channel). The delay
// grows at once on a late burst: a packet not yet here when its turn comes is concealed and keeps
// its place, so it plays that much later, as everything after it.
#pragma once

#include "media/rtc/rtp/RtpPacket.h"
#include "media/rtc/rtp/SequenceNumber.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace webrtc {

struct AudioJitterBufferConfig {
    int targetDelayMs = 60;  // buffered before playback starts
    int maxDelayMs = 400;    // ceiling: buffered audio is cut back above it, and the target stays under it
    int maxConcealMs = 200;  // concealment of nothing buffered, before the stream plays silence
    int minDelayMs = 20;     // floor of the adaptive target
    int windowMs = 2000;     // arrivals the jitter is measured over
    int jitterPercentile = 95;
    // Lateness seen twice within this long counts too, so that a stall every few seconds (a
    // loaded machine) is ridden out instead of concealed, grown into and shrunk away each time.
    int peakHoldMs = 0;
    // Late packets that arrived within this long of the latest one are that one stall's burst
    // (everything held up comes at once), not a second stall.
    int peakSpacingMs = 0;
};

struct AudioPull {
    enum class Kind {
        Empty,    // still buffering before playback: play nothing (or silence)
        Packet,   // decode `payload`
        Missing,  // run PLC for `samples48k` (or decode FEC from `nextPayload` when not empty)
    };
    Kind kind = Kind::Empty;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> nextPayload;
    uint32_t rtpTimestamp = 0;
    int samples48k = 0;
};

class AudioJitterBuffer {
public:
    struct Stats {
        uint64_t packetsRefused = 0;    // malformed, duplicate or after their turn
        uint64_t packetsDropped = 0;    // too much buffered
        uint64_t packetsConcealed = 0;  // lost: a later packet was played instead
        uint64_t underruns = 0;         // nothing buffered when the decoder asked
        uint64_t clockJumps = 0;        // timestamps moved back in line with their numbers
    };

    explicit AudioJitterBuffer(AudioJitterBufferConfig config = {});

    // False when the packet was refused (empty or malformed payload, duplicate, too late).
    // `arrivalMs` on the rtcNowMs scale (the first form reads it).
    bool insert(const RtpPacket& packet);
    bool insert(const RtpPacket& packet, int64_t arrivalMs);
    AudioPull pull();

    // Audio buffered ahead of the next pull, in ms.
    int bufferedMs() const;
    // The measured jitter plus one packet, within the floor and the ceiling (ms).
    int targetMs() const;
    // How much later than the target the next packet plays when it plays at `playAtMs` (ms,
    // negative when it plays early; 0 while nothing plays, nothing is here or nothing was measured).
    int excessMs(int64_t playAtMs) const;
    bool playing() const { return next_.has_value(); }
    const Stats& stats() const { return stats_; }

private:
    struct Entry {
        std::vector<uint8_t> payload;
        int64_t timestamp;  // unwrapped, on the buffer's time line
        uint32_t rtpTimestamp;
        int samples;
    };
    struct Position {
        int64_t seq;
        int64_t timestamp;
    };

    // Concealed past maxConcealMs with nothing buffered: the sender stopped.
    bool silent() const;
    void measure(int64_t timestamp, int64_t arrivalMs);

    AudioJitterBufferConfig config_;
    SequenceNumberUnwrapper seqUnwrapper_;
    TimestampUnwrapper tsUnwrapper_;
    std::map<int64_t, Entry> packets_;
    std::optional<Position> next_;  // the packet due at the next pull, once playing
    int lastSamples_ = 960;
    int64_t tsOffset_ = 0;         // the buffer's time line less the sender's, after clock jumps
    int64_t underrunSamples_ = 0;  // concealed since the last packet played, with nothing buffered
    Stats stats_;
    // Arrival and delay on the way (arrival less RTP time, ms) of the packets in the window.
    std::deque<std::pair<int64_t, int64_t>> delays_;
    int64_t earliestMs_ = 0;  // the least delay in the window
    int jitterMs_ = 0;        // the percentile's delay less the least
};

}  // namespace webrtc
