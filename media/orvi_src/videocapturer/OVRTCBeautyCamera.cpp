/*
 * Runs camera frames through an optional skin filter into a raw BGRA output, then converts each
 * one to I420 for the local preview and the capturer. initWithVideo builds the pipeline and
 * setFilter wires it; startPreview sets the running flags and queues the camera start. The
 * output's block then brings each new frame to processVideoRgbData, which drops it unless the
 * preview is running. captureMu_ guards the flags, the capturer pointer, the camera index and the
 * conversion buffers, and stays held while a frame is converted and delivered.
 */
#include "media/orvi_src/videocapturer/OVRTCBeautyCamera.h"

#include "media/rtc/video/I420Buffer.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/ui/Application.h"

#include <cmath>
#include <cstring>
#include <libyuv.h>

namespace {

// Monotonic seconds become whole microseconds, 1.5 s giving 1500000, so a change of the wall clock
// does not disturb frame times.
int64_t nowUs() {
    return std::llround(platform::Clock::shared().monotonic() * 1e6);
}

// The skin filter as the chain's first step, noting when each frame reached it: the frame's
// capture time as near as the camera shows it (the filter itself takes tens of milliseconds on
// the CPU, and the frame is delivered after it).
class CaptureTimedFilter final : public platform::CameraFilter {
public:
    // The time slot is shared with the camera object, so a filter the pipeline still holds can
    // write to it after that object is gone.
    CaptureTimedFilter(std::shared_ptr<platform::CameraFilter> filter,
                       std::shared_ptr<std::atomic<int64_t>> at)
        : filter_(std::move(filter)), at_(std::move(at)) {}
    void processFrame(const uint8_t* in, uint8_t* out, int width, int height, int stride) override {
        *at_ = nowUs();
        filter_->processFrame(in, out, width, height, stride);
    }

private:
    const std::shared_ptr<platform::CameraFilter> filter_;
    const std::shared_ptr<std::atomic<int64_t>> at_;
};

}  // namespace

// Returns null when the camera or the renderer cannot be created, or when a requested side exceeds
// kMaxDimension. The half-built object is then destroyed, which is why the destructor tolerates
// missing tokens and a missing camera.
std::shared_ptr<OVRTCBeautyCamera> OVRTCBeautyCamera::initWithVideo(webrtc::OVRTCVideoCapture* capturer,
                                                                    std::shared_ptr<platform::View> view,
                                                                    uint64_t cameraId, uint64_t width,
                                                                    uint64_t height, int fps) {
    std::shared_ptr<OVRTCBeautyCamera> self(new OVRTCBeautyCamera());
    self->capturer_ = capturer;
    // An id other than 1 falls back to 0, the front camera: 0 and 7 both select it.
    self->nCameraId_ = cameraId == 1 ? 1 : 0;
    const auto position =
        self->nCameraId_ == 1 ? platform::CameraPosition::Back : platform::CameraPosition::Front;
    self->camera_ = platform::PipelineCamera::create(platform::kCaptureSessionPreset1280x720, position);
    if (!self->camera_) return nullptr;
    self->camera_->setOutputImageOrientation(platform::CameraOrientation::Portrait);
    self->camera_->setHorizontallyMirrorFrontFacingCamera(true);
    self->camera_->setHorizontallyMirrorRearFacingCamera(false);
    self->camera_->setFrameRate(fps);
    self->nOutputWidth_ = width;
    self->nOutputHeight_ = height;
    self->preview_ = webrtc::CreateRenderer(std::move(view), 0, width, height, nullptr);
    // Compared as 64-bit values here, because processVideoRgbData later narrows both sides to int.
    if (!self->preview_ || width > uint64_t(webrtc::I420Buffer::kMaxDimension) ||
        height > uint64_t(webrtc::I420Buffer::kMaxDimension))
        return nullptr;
    // The raw output has the source size, not the requested one; scaling to the requested size
    // happens for each frame.
    self->output_ = std::make_shared<platform::CameraRawOutput>(int(self->nWidth_), int(self->nHeight_));

    auto& center = platform::NotificationCenter::defaultCenter();
    // The observers hold a weak pointer. A strong one would keep the camera alive, and the
    // destructor that removes the observers would not run.
    std::weak_ptr<OVRTCBeautyCamera> weak = self;
    self->resignToken_ = center.addObserverForName(platform::kApplicationWillResignActiveNotification, {},
                                                   nullptr, [weak](const platform::Notification&) {
                                                       if (auto camera = weak.lock())
                                                           camera->willEnterBackground();
                                                   });
    self->activeToken_ = center.addObserverForName(platform::kApplicationDidBecomeActiveNotification, {},
                                                   nullptr, [weak](const platform::Notification&) {
                                                       if (auto camera = weak.lock())
                                                           camera->willEnterForeground();
                                                   });
    // Comes last because setFilter needs output_ and calls weak_from_this, which works once a
    // shared_ptr owns the object.
    self->setFilter();
    return self;
}

OVRTCBeautyCamera::~OVRTCBeautyCamera() {
    auto& center = platform::NotificationCenter::defaultCenter();
    if (resignToken_) center.removeObserver(resignToken_);
    if (activeToken_) center.removeObserver(activeToken_);
    if (!camera_) return;
    camera_->removeAllTargets();
    // startPreview and stopPreview both leave the idle timer disabled, so it is given back here.
    platform::Application::shared().setIdleTimerDisabled(false);
    camera_->stopCameraCapture();
}

// Rebuilds the chain from nothing. With beauty off, filter stays null and camera frames reach the
// output unfiltered. It takes captureMu_ itself, through beautyFace() and again for filter_, so
// callers come in without the lock.
void OVRTCBeautyCamera::setFilter() {
    camera_->removeAllTargets();
    std::shared_ptr<SkinBeautyFilter> filter;
    if (beautyFace()) {
        filter = std::make_shared<SkinBeautyFilter>();
        // Two pixels of the 720 × 1280 frame.
        filter->setSingleStepXOffset(1.0f / 360, 1.0f / 640);
        filter->setBeautyLevel(2);
        // The chain gets the timing wrapper, while filter_ keeps the bare filter for callers of
        // filter().
        camera_->addFilter(std::make_shared<CaptureTimedFilter>(filter, filteredAtUs_));
    }
    {
        std::lock_guard lock(captureMu_);
        filter_ = filter;
    }
    camera_->setOutput(output_);
    std::weak_ptr<OVRTCBeautyCamera> weak = weak_from_this();
    // This object owns output_, which holds the block, so a strong capture would form a cycle and
    // keep the camera from being destroyed.
    output_->setNewFrameAvailableBlock([weak] {
        auto camera = weak.lock();
        if (!camera) return;
        camera->processVideoRgbData();
        // The camera may have been let go meanwhile: it never ends on its own processing thread
        // (its destruction stops that thread) and ends on the main thread, where its preview
        // leaves the view tree.
        platform::releaseOnMain(std::move(camera));
    });
}

void OVRTCBeautyCamera::startPreview() {
    std::lock_guard lock(captureMu_);
    if (isRunning_) return;
    if (!isPreviewing_) {
        isPreviewing_ = true;
        platform::Application::shared().setIdleTimerDisabled(true);
        // Captures the pipeline camera rather than this, so the task stays valid if this object is
        // destroyed before the main queue runs it.
        platform::DispatchQueue::main()->async([camera = camera_] { camera->startCameraCapture(); });
    }
    isRunning_ = true;
}

// Clearing isRunning_ under captureMu_ waits for a frame in progress on another thread and makes
// later ones drop out, even while the queued camera stop is still pending.
void OVRTCBeautyCamera::stopPreview() {
    std::lock_guard lock(captureMu_);
    if (!isRunning_) return;
    if (isPreviewing_) {
        isPreviewing_ = false;
        // Stays disabled, as the camera has always left it.
        platform::Application::shared().setIdleTimerDisabled(true);
        platform::DispatchQueue::main()->async([camera = camera_] { camera->stopCameraCapture(); });
    }
    isRunning_ = false;
}

void OVRTCBeautyCamera::rotateCamera() {
    camera_->rotateCamera();
    std::lock_guard lock(captureMu_);
    // The index must follow the physical camera, since processVideoRgbData uses it to decide
    // whether to mirror the delivered frame.
    nCameraId_ = nCameraId_ == 0 ? 1 : 0;
}

bool OVRTCBeautyCamera::isFrontFacingCameraPresent() const {
    return camera_->isFrontFacingCameraPresent();
}

void OVRTCBeautyCamera::setFrameRate(int fps) {
    camera_->setFrameRate(fps);
}

int OVRTCBeautyCamera::frameRate() const {
    return camera_->frameRate();
}

// Ignored unless the preview is running, and for angles other than the four listed: 45 leaves the
// orientation unchanged.
void OVRTCBeautyCamera::setOutputOrientation(int degrees) {
    if (!isRunning()) return;
    switch (degrees) {
        case 0:
            camera_->setOutputImageOrientation(platform::CameraOrientation::Portrait);
            break;
        case 90:
            camera_->setOutputImageOrientation(platform::CameraOrientation::LandscapeRight);
            break;
        case 180:
            camera_->setOutputImageOrientation(platform::CameraOrientation::PortraitUpsideDown);
            break;
        case 270:
            camera_->setOutputImageOrientation(platform::CameraOrientation::LandscapeLeft);
            break;
        default:
            break;
    }
}

// An unchanged value returns early and spares a rebuild of the chain. The inner scope releases
// captureMu_ before setFilter takes it again.
void OVRTCBeautyCamera::setBeautyFace(bool on) {
    {
        std::lock_guard lock(captureMu_);
        if (beautyFace_ == on) return;
        beautyFace_ = on;
    }
    setFilter();
}

void OVRTCBeautyCamera::willEnterBackground() {
    platform::Application::shared().setIdleTimerDisabled(false);
    // A pause, not a stop: isRunning_ and isPreviewing_ keep their values, so frames flow again
    // after the resume without another startPreview.
    camera_->pauseCameraCapture();
    // The platform finishes its pending GPU work here; the CPU pipeline has none.
}

void OVRTCBeautyCamera::willEnterForeground() {
    camera_->resumeCameraCapture();
    platform::Application::shared().setIdleTimerDisabled(true);
}

// Waits for a delivery in progress on another thread; later frames go to the preview alone.
void OVRTCBeautyCamera::detachCapturer() {
    std::lock_guard lock(captureMu_);
    capturer_ = nullptr;
}

void OVRTCBeautyCamera::processVideoRgbData() {
    // Captured when the filter took the frame, or (no filter) just now.
    const int64_t filteredAt = filteredAtUs_->exchange(0);
    // The exchange above resets the slot to zero, so one stamp serves one frame and an unfiltered
    // frame falls through to the current time.
    const int64_t capturedUs = filteredAt > 0 ? filteredAt : nowUs();
    std::lock_guard lock(captureMu_);
    if (!isRunning_) return;
    output_->lockFramebufferForReading();
    const uint8_t* bgra = output_->rawBytesForImage();
    // From the framebuffer lock onwards each exit has to unlock it, including this one for a
    // missing image.
    if (!bgra) return output_->unlockFramebufferAfterReading();

    const int w = int(nOutputWidth_), h = int(nOutputHeight_);
    // Chroma sides round up so that odd sizes keep their last column and row: a width of 361 gives
    // 181.
    const int chromaW = (w + 1) / 2, chromaH = (h + 1) / 2;
    const size_t ySize = size_t(w) * size_t(h), chromaSize = size_t(chromaW) * size_t(chromaH);
    // One buffer holds the three planes: 720 × 1280 needs 921600 + 2 × 230400 = 1382400 bytes. It
    // is sized on the first frame and reused, which relies on the output size staying fixed.
    if (i420_.empty()) i420_.resize(ySize + 2 * chromaSize);
    uint8_t* y = i420_.data();
    uint8_t* u = y + ySize;
    uint8_t* v = u + chromaSize;
    const int srcW = int(nWidth_), srcH = int(nHeight_);
    if (w == srcW && h == srcH) {
        // libyuv's ARGB means B, G, R, A in memory order, so the BGRA image goes in as it is.
        libyuv::ARGBToI420(bgra, srcW * 4, y, w, u, chromaW, v, chromaW, w, h);
    } else {
        if (scaled_.empty()) scaled_.resize(size_t(w) * size_t(h) * 4);
        // Width and height scale independently, so a different aspect ratio stretches the picture.
        // kFilterNone picks single source pixels without blending.
        libyuv::ARGBScale(bgra, srcW * 4, srcW, srcH, scaled_.data(), w * 4, w, h, libyuv::kFilterNone);
        libyuv::ARGBToI420(scaled_.data(), w * 4, y, w, u, chromaW, v, chromaW, w, h);
    }

    // Each frame gets its own buffer because i420_ is overwritten by the next one, while a
    // receiver may still hold a reference to this frame.
    auto copy = webrtc::I420Buffer::Create(w, h, w, chromaW, chromaW);
    libyuv::I420Copy(y, w, u, chromaW, v, chromaW, copy->mutableDataY(), w, copy->mutableDataU(), chromaW,
                     copy->mutableDataV(), chromaW, w, h);
    const webrtc::VideoFrame frame(copy, webrtc::kVideoRotation_0, capturedUs);
    preview_->OnFrame(frame);
    if (capturer_) {
        // initWithVideo has the front camera mirrored and the rear one not. The preview shows that
        // image as it is; for the capturer, the front picture is flipped back, and the rear one
        // needs no change.
        if (nCameraId_ == 1) {
            capturer_->DeliverFrame(frame);
        } else {
            auto mirrored = webrtc::I420Buffer::Create(w, h, w, chromaW, chromaW);
            libyuv::I420Mirror(y, w, u, chromaW, v, chromaW, mirrored->mutableDataY(), w,
                               mirrored->mutableDataU(), chromaW, mirrored->mutableDataV(), chromaW, w, h);
            capturer_->DeliverFrame(webrtc::VideoFrame(mirrored, webrtc::kVideoRotation_0, capturedUs));
        }
    }
    output_->unlockFramebufferAfterReading();
}

bool OVRTCBeautyCamera::isRunning() const {
    std::lock_guard lock(captureMu_);
    return isRunning_;
}

bool OVRTCBeautyCamera::isPreviewing() const {
    std::lock_guard lock(captureMu_);
    return isPreviewing_;
}

bool OVRTCBeautyCamera::beautyFace() const {
    std::lock_guard lock(captureMu_);
    return beautyFace_;
}

uint64_t OVRTCBeautyCamera::cameraId() const {
    std::lock_guard lock(captureMu_);
    return nCameraId_;
}

// Zero until the first frame has been converted.
size_t OVRTCBeautyCamera::i420BufferSize() const {
    std::lock_guard lock(captureMu_);
    return i420_.size();
}

// Null while beauty is off.
std::shared_ptr<SkinBeautyFilter> OVRTCBeautyCamera::filter() const {
    std::lock_guard lock(captureMu_);
    return filter_;
}

// The cast is unchecked and relies on the type CreateRenderer made. The pointer is borrowed from
// preview_, so it must not be used after the camera is gone.
webrtc::OVRTCOpenGLRenderer* OVRTCBeautyCamera::localPreview() const {
    return static_cast<webrtc::OVRTCOpenGLRenderer*>(preview_.get());
}
