/*
 * Holds frames in a map sorted by first sequence number and releases them from its head. insert()
 * only stores or rejects; pop() makes the decisions, and also starts and ends the gap timer, so it
 * has to be called again as time passes even when no frame arrives. While waitingForKeyFrame_ is
 * set, only a key frame gets out.
 */
#include "media/rtc/transport/VideoJitterBuffer.h"

#include "media/rtc/rtp/RtcClock.h"
#include "platform/core/Log.h"

namespace webrtc {

VideoJitterBuffer::VideoJitterBuffer(VideoJitterBufferConfig config) : config_(config) {}

void VideoJitterBuffer::requestKeyFrame() {
    if (!keyFrameRequest_) platform::logDebug("rtp", "video frames undecodable: key frame requested");
    keyFrameRequest_ = true;
}

void VideoJitterBuffer::insert(EncodedVideoFrame frame) {
    if ((lastReleased_ && frame.lastSequenceNumber <= *lastReleased_) ||
        frames_.count(frame.firstSequenceNumber)) {
        ++stats_.framesDropped;
        return;
    }
    frames_.insert_or_assign(frame.firstSequenceNumber, std::move(frame));
    if (frames_.size() > config_.maxFrames) {
        // The frame just added is counted and dropped too. lastReleased_ stays, so frames older
        // than the last one handed out are still refused.
        stats_.framesDropped += frames_.size();
        frames_.clear();
        gapSinceMs_.reset();
        waitingForKeyFrame_ = true;
        requestKeyFrame();
    }
}

std::vector<EncodedVideoFrame> VideoJitterBuffer::pop() {
    std::vector<EncodedVideoFrame> out;
    const int64_t now = rtcNowMs();
    while (!frames_.empty()) {
        auto head = frames_.begin();
        EncodedVideoFrame& f = head->second;
        bool release = false;
        if (lastReleased_ && f.lastSequenceNumber <= *lastReleased_) {
            ++stats_.framesDropped;  // overlaps what was handed out
        } else if (f.keyFrame) {
            release = true;
        } else if (waitingForKeyFrame_) {
            ++stats_.framesDropped;
            requestKeyFrame();
        } else if (f.firstSequenceNumber == *lastReleased_ + 1) {
            release = true;
        } else {
            if (!gapSinceMs_) gapSinceMs_ = now;
            // With 10 released last and a head starting at 13, packets 11 and 12 are missing; the
            // timer runs from the first pop() that saw the gap.
            if (now - *gapSinceMs_ < config_.maxWaitMs) break;  // give NACK its time
            platform::logDebug("rtp", "gap of {} packets before frame {} given up",
                               f.firstSequenceNumber - *lastReleased_ - 1, f.rtpTimestamp);
            ++stats_.gapsGivenUp;
            gapSinceMs_.reset();
            waitingForKeyFrame_ = true;
            // The head is not a key frame, so the next turn drops it and raises the key frame
            // request.
            continue;  // the head is dropped on the next turn
        }
        if (release) {
            lastReleased_ = f.lastSequenceNumber;
            waitingForKeyFrame_ = false;
            gapSinceMs_.reset();
            ++stats_.framesReleased;
            out.push_back(std::move(f));
        }
        frames_.erase(head);
    }
    return out;
}

std::optional<int64_t> VideoJitterBuffer::nextDeadlineMs() const {
    if (!gapSinceMs_) return std::nullopt;
    return *gapSinceMs_ + config_.maxWaitMs;
}

bool VideoJitterBuffer::takeKeyFrameRequest() {
    const bool r = keyFrameRequest_;
    keyFrameRequest_ = false;
    return r;
}

}  // namespace webrtc
