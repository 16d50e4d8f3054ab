// The view that shows a video stream: a platform::View whose layer's contents is the latest
// picture, turned upright by its rotation. Pictures may arrive on any thread; the contents
// changes on the main thread.
#pragma once

#include "media/rtc/video/VideoFrame.h"
#include "platform/ui/View.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace webrtc {

class OVRTCVideoView : public platform::View {
public:
    explicit OVRTCVideoView(const platform::Rect& frame);
    std::string className() const override { return "OVRTCVideoView"; }

    // The size the renderer reported for the pictures to come (thread-safe).
    void setSize(platform::Size size);
    platform::Size reportedSize() const;
    // Shows a picture (thread-safe): rotated upright, converted to RGBA, set as contents on main.
    void renderFrame(const VideoFrame& frame);
    uint64_t framesRendered() const { return framesRendered_; }
    // The view's size as the main thread last set it, for the thread that renders (thread-safe).
    platform::Size shownSize() const;

private:
    mutable std::mutex mu_;
    platform::Size size_;
    platform::Size shown_;
    std::atomic<uint64_t> framesRendered_{0};
};

}  // namespace webrtc
