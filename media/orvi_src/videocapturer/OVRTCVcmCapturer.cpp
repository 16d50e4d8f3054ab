/*
 * Controls one process-wide camera for the engine and passes its frames to a single sink. Create
 * makes the camera, keeps only a weak reference to it and puts the strong one into the slot. The
 * control calls act on whichever camera the slot holds at that moment, even one made by another
 * capturer, while frames arrive through DeliverFrame. The slot and the sink have separate mutexes.
 */
#include "media/orvi_src/videocapturer/OVRTCVcmCapturer.h"

#include "media/orvi_src/videocapturer/OVRTCBeautyCamera.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"

namespace webrtc {

namespace {

struct Slot {
    std::mutex mu;
    std::shared_ptr<OVRTCBeautyCamera> camera;
};

Slot& slot() {
    static Slot s;
    return s;
}

}  // namespace

// Returns a copy of the shared pointer, so the camera stays alive for the caller even if the slot
// is refilled meanwhile, and is used with the lock released.
std::shared_ptr<OVRTCBeautyCamera> OVRTCVcmCapturer::SlotCamera() {
    std::lock_guard lock(slot().mu);
    return slot().camera;
}

std::unique_ptr<OVRTCVcmCapturer> OVRTCVcmCapturer::Create(int cameraId, std::shared_ptr<platform::View> view,
                                                           uint64_t width, uint64_t height, int fps) {
    std::unique_ptr<OVRTCVcmCapturer> capturer(new OVRTCVcmCapturer());
    auto camera = OVRTCBeautyCamera::initWithVideo(capturer.get(), std::move(view), uint64_t(cameraId), width,
                                                   height, fps);
    if (!camera) {
        platform::logWarn("camera", "no camera {} at {}x{}", cameraId, width, height);
        return nullptr;
    }
    // Must come before the exchange below, which moves camera into the slot and leaves the local
    // pointer empty.
    capturer->camera_ = camera;
    std::shared_ptr<OVRTCBeautyCamera> previous;
    {
        std::lock_guard lock(slot().mu);
        previous = std::exchange(slot().camera, std::move(camera));
    }
    platform::releaseOnMain(std::move(previous));  // outside the slot's lock, where its preview is
    return capturer;
}

OVRTCVcmCapturer::~OVRTCVcmCapturer() {
    auto own = camera_.lock();
    if (!own) return;
    // The camera can outlive this capturer and holds a plain pointer to it, so that link is cut
    // first.
    own->detachCapturer();
    std::shared_ptr<OVRTCBeautyCamera> released;
    {
        std::lock_guard lock(slot().mu);
        if (slot().camera == own) released = std::move(slot().camera);
    }
    // The engine may end its capturer on a worker: the camera, with its preview view, ends on the
    // main thread, outside the slot's lock.
    platform::releaseOnMain(std::move(released));
    platform::releaseOnMain(std::move(own));
}

void OVRTCVcmCapturer::AddOrUpdateSink(rtc::VideoSinkInterface<VideoFrame>* sink,
                                       const rtc::VideoSinkWants&) {
    std::lock_guard lock(sinkMu_);
    // A null sink is refused too while one is set; clearing goes through RemoveSink.
    if (sink_ && sink_ != sink) {
        platform::logWarn("camera", "a second sink for one capturer refused");
        return;
    }
    sink_ = sink;
}

void OVRTCVcmCapturer::RemoveSink(rtc::VideoSinkInterface<VideoFrame>* sink) {
    std::lock_guard lock(sinkMu_);
    if (sink_ == sink) sink_ = nullptr;
}

void OVRTCVcmCapturer::Start() {
    if (auto camera = SlotCamera()) camera->startPreview();
}

void OVRTCVcmCapturer::Stop() {
    if (auto camera = SlotCamera()) camera->stopPreview();
}

bool OVRTCVcmCapturer::IsRunning() {
    auto camera = SlotCamera();
    return camera ? camera->isRunning() : true;
}

void OVRTCVcmCapturer::SwitchCamera() {
    if (auto camera = SlotCamera()) camera->rotateCamera();
}

bool OVRTCVcmCapturer::IsFrontFacingCameraPresent() {
    auto camera = SlotCamera();
    return camera ? camera->isFrontFacingCameraPresent() : false;
}

int OVRTCVcmCapturer::SetOutputOrientation(int degrees) {
    if (auto camera = SlotCamera()) camera->setOutputOrientation(degrees);
    return 0;
}

bool OVRTCVcmCapturer::EnableOrientation(bool) {
    return true;
}

void OVRTCVcmCapturer::Reserved(int) {}

void OVRTCVcmCapturer::DeliverFrame(const VideoFrame& frame) {
    // The lock is held through OnFrame, so RemoveSink waits for a frame in progress; OnFrame must
    // not add or remove sinks here itself.
    std::lock_guard lock(sinkMu_);
    if (sink_) sink_->OnFrame(frame);
}

}  // namespace webrtc
