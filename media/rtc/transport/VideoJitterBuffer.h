// Puts assembled video frames back in stream order and hands them to the decoder only when they
// can be decoded: the first frame must be a key frame, and each later frame must follow the one
// before without a missing packet in between (first sequence number = previous last + 1). When
// a gap stays open for `maxWaitMs` (time for NACK to fill it), the frames behind it are dropped
// until the next key frame, and a key frame request is raised; a key frame is handed out at once,
// whatever is missing before it. Time from rtcNowMs(). Not thread-safe.
#pragma once

#include "media/rtc/rtp/EncodedVideoFrame.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace webrtc {

struct VideoJitterBufferConfig {
    int maxWaitMs = 200;     // how long a gap may hold back the frames behind it
    size_t maxFrames = 300;  // more waiting frames than this: start again from a key frame
};

class VideoJitterBuffer {
public:
    struct Stats {
        uint64_t framesReleased = 0;
        uint64_t framesDropped =
            0;  // undecodable (behind a gap given up on, before the first key frame) or late
        uint64_t gapsGivenUp = 0;
    };

    explicit VideoJitterBuffer(VideoJitterBufferConfig config = {});

    void insert(EncodedVideoFrame frame);
    // The frames that can be decoded now, in order.
    std::vector<EncodedVideoFrame> pop();
    // When pop() should be called again at the latest while a gap holds frames back.
    std::optional<int64_t> nextDeadlineMs() const;

    // True once per raised request: the stream should send a PLI.
    bool takeKeyFrameRequest();
    // Frames waiting; whether a gap is holding them back ("packets missing").
    size_t waitingFrames() const { return frames_.size(); }
    bool missingFrames() const { return gapSinceMs_.has_value(); }
    const Stats& stats() const { return stats_; }

private:
    void requestKeyFrame();

    VideoJitterBufferConfig config_;
    std::map<int64_t, EncodedVideoFrame> frames_;  // by first sequence number
    std::optional<int64_t> lastReleased_;          // last sequence number of the last frame handed out
    bool waitingForKeyFrame_ = true;
    std::optional<int64_t> gapSinceMs_;
    bool keyFrameRequest_ = false;
    Stats stats_;
};

}  // namespace webrtc
