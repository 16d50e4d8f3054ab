// Rendering of engine video into a view of the room screens: the renderer places an OVRTCVideoView
// filling its parent (resizing with it) and hands it every frame, reporting the view's size when
// the parent resized it and the picture's upright size when that changes.
#pragma once

#include "media/OVRTCVideoView.h"
#include "media/rtc/video/VideoFrame.h"
#include "media/rtc/video/VideoSinkInterface.h"

#include <cstdint>
#include <memory>

class OVVideoRendererObserver;

namespace webrtc {

class OVRTCRenderer : public rtc::VideoSinkInterface<VideoFrame> {
public:
    ~OVRTCRenderer() override = default;
};

class OVRTCOpenGLRenderer : public OVRTCRenderer {
public:
    // Width and height must be above 0.
    OVRTCOpenGLRenderer(uint64_t width, uint64_t height);
    ~OVRTCOpenGLRenderer() override;

    // Places the video view in `parent`; false when there is no parent.
    bool Init(std::shared_ptr<platform::View> parent, int32_t channel, OVVideoRendererObserver* callback);
    void OnFrame(const VideoFrame& frame) override;

    uint64_t width() const { return width_; }
    uint64_t height() const { return height_; }
    const std::shared_ptr<OVRTCVideoView>& videoView() const { return videoView_; }

private:
    uint64_t width_;
    uint64_t height_;
    OVVideoRendererObserver* callback_ = nullptr;  // kept for the engine; rendering does not use it
    int32_t channel_ = 0;
    std::shared_ptr<OVRTCVideoView> videoView_;
    std::shared_ptr<platform::View> parent_;
    platform::Size lastFrameSize_;  // the upright picture size last reported
};

// A renderer of that size on `parent`; none for a zero width or height or without a parent.
std::unique_ptr<OVRTCRenderer> CreateRenderer(std::shared_ptr<platform::View> parent, int32_t channel,
                                              uint64_t width, uint64_t height,
                                              OVVideoRendererObserver* callback);

}  // namespace webrtc
