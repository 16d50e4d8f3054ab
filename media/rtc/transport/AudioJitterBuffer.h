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
#pragma once

#include "media/rtc/rtp/RtpPacket.h"
#include "media/rtc/rtp/SequenceNumber.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace webrtc {

struct AudioJitterBufferConfig {
    int targetDelayMs = 60;
    int maxDelayMs = 400;
    int maxConcealMs = 200;  // concealment of nothing buffered, before the stream plays silence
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
    };

    explicit AudioJitterBuffer(AudioJitterBufferConfig config = {});

    // False when the packet was refused (empty or malformed payload, duplicate, too late).
    bool insert(const RtpPacket& packet);
    AudioPull pull();

    // Audio buffered ahead of the next pull, in ms.
    int bufferedMs() const;
    bool playing() const { return next_.has_value(); }
    const Stats& stats() const { return stats_; }

private:
    struct Entry {
        std::vector<uint8_t> payload;
        int64_t timestamp;  // unwrapped
        int samples;
    };
    struct Position {
        int64_t seq;
        int64_t timestamp;
    };

    // Concealed past maxConcealMs with nothing buffered: the sender stopped.
    bool silent() const;

    AudioJitterBufferConfig config_;
    SequenceNumberUnwrapper seqUnwrapper_;
    TimestampUnwrapper tsUnwrapper_;
    std::map<int64_t, Entry> packets_;
    std::optional<Position> next_;  // the packet due at the next pull, once playing
    int lastSamples_ = 960;
    int64_t underrunSamples_ = 0;  // concealed since the last packet played, with nothing buffered
    Stats stats_;
};

}  // namespace webrtc
