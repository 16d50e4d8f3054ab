/*
 * Shows engine pictures in a view placed inside a parent view. CreateRenderer() checks the size,
 * builds the renderer and returns it only if Init() succeeded; OnFrame() relies on that, because
 * it uses the video view without a null test. For each picture OnFrame() first compares the view's
 * size, then the picture's upright size, and passes on whichever changed before it draws.
 */
#include "media/OVRTCRenderer.h"

#include "platform/core/Log.h"

namespace webrtc {

OVRTCOpenGLRenderer::OVRTCOpenGLRenderer(uint64_t width, uint64_t height) : width_(width), height_(height) {}

OVRTCOpenGLRenderer::~OVRTCOpenGLRenderer() {
    callback_ = nullptr;
    // There is no view when Init() was refused for lack of a parent.
    if (videoView_) videoView_->removeFromSuperview();
}

bool OVRTCOpenGLRenderer::Init(std::shared_ptr<platform::View> parent, int32_t channel,
                               OVVideoRendererObserver* callback) {
    if (!parent) return false;
    parent_ = std::move(parent);
    videoView_ = std::make_shared<OVRTCVideoView>(parent_->bounds());
    videoView_->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                    platform::AutoresizingFlexibleHeight);
    parent_->addSubview(videoView_);
    const platform::Rect frame = videoView_->frame();
    // The view's real size replaces the one given to the constructor.
    width_ = uint64_t(frame.size.width);
    height_ = uint64_t(frame.size.height);
    videoView_->setSize({double(width_), double(height_)});
    callback_ = callback;
    channel_ = channel;
    return true;
}

void OVRTCOpenGLRenderer::OnFrame(const VideoFrame& frame) {
    // Pictures arrive on the capture or decoding thread: the view's size is read from its copy.
    const platform::Size shown = videoView_->shownSize();
    // Compared in whole units, so a change from 320.2 to 320.7 does not count as a resize.
    if (uint64_t(shown.width) != width_ || uint64_t(shown.height) != height_) {
        width_ = uint64_t(shown.width);
        height_ = uint64_t(shown.height);
        videoView_->setSize({double(width_), double(height_)});
    }
    // A quarter turn swaps the sides: a 1280x720 frame rotated by 90 is displayed as 720x1280.
    const bool sideways = frame.rotation() == kVideoRotation_90 || frame.rotation() == kVideoRotation_270;
    const platform::Size displayed = sideways ? platform::Size{double(frame.height()), double(frame.width())}
                                              : platform::Size{double(frame.width()), double(frame.height())};
    if (displayed.width != lastFrameSize_.width || displayed.height != lastFrameSize_.height) {
        lastFrameSize_ = displayed;
        videoView_->setSize(displayed);
    }
    VideoFrame wrapped(frame.buffer(), frame.rotation(), frame.timestampUs());
    videoView_->renderFrame(wrapped);
}

std::unique_ptr<OVRTCRenderer> CreateRenderer(std::shared_ptr<platform::View> parent, int32_t channel,
                                              uint64_t width, uint64_t height,
                                              OVVideoRendererObserver* callback) {
    // Tested here because the constructor accepts zero without complaint.
    if (width == 0 || height == 0) {
        platform::logWarn("Renderer", "renderer of {}x{} refused (width > 0, height > 0)", width, height);
        return nullptr;
    }
    auto renderer = std::make_unique<OVRTCOpenGLRenderer>(width, height);
    if (!renderer->Init(std::move(parent), channel, callback)) return nullptr;
    return renderer;
}

}  // namespace webrtc
