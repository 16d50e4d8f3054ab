/*
 * Turns decoded video frames into RGBA images and posts them to the main run loop as the view's
 * layer contents. Rotation and conversion run on the calling thread; the mutex guards the two
 * sizes shared between threads.
 */
#include "media/OVRTCVideoView.h"

#include "media/rtc/video/FrameConversion.h"
#include "media/rtc/video/I420Buffer.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Image.h"

#include <memory>

namespace webrtc {

OVRTCVideoView::OVRTCVideoView(const platform::Rect& frame) {
    // The geometry is the main thread's; pictures come on other threads and read this copy.
    observeBounds([this](const platform::Rect&, const platform::Rect& bounds) {
        std::lock_guard lock(mu_);
        shown_ = bounds.size;
    });
    // Comes after the observer is registered, so that this first size can reach shown_ too.
    setFrame(frame);
}

platform::Size OVRTCVideoView::shownSize() const {
    std::lock_guard lock(mu_);
    return shown_;
}

void OVRTCVideoView::setSize(platform::Size size) {
    std::lock_guard lock(mu_);
    size_ = size;
}

platform::Size OVRTCVideoView::reportedSize() const {
    std::lock_guard lock(mu_);
    return size_;
}

void OVRTCVideoView::renderFrame(const VideoFrame& frame) {
    if (frame.empty()) return;
    std::shared_ptr<const VideoFrameBuffer> upright = frame.buffer();
    if (frame.rotation() != kVideoRotation_0) upright = I420Buffer::Rotate(*frame.buffer(), frame.rotation());
    if (!upright) return;
    const int w = upright->width(), h = upright->height();
    // Four bytes per pixel without row padding: 320 x 180 needs 230400 bytes in rows of 1280.
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    // libyuv's ABGR is R, G, B, A in memory.
    if (ConvertFromI420(*upright, VideoType::kABGR, w * 4, rgba.data(), rgba.size()) < 0) return;
    ++framesRendered_;
    auto image = platform::Image::fromPixels(w, h, std::move(rgba));
    // The weak pointer keeps a queued picture from prolonging the view's life.
    platform::RunLoop::main().post([weak = weak_from_this(), image] {
        if (auto view = weak.lock()) view->layer().contents = image;
    });
}

}  // namespace webrtc
