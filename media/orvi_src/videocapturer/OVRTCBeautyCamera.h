// The camera object behind a capturer: runs the platform camera pipeline (camera → skin filter →
// raw BGRA output of 720 × 1280), scales every processed frame to the stream's size (nearest
// pixel, whole picture, no crop), converts it to I420, shows it in the local preview and delivers
// it to the capturer — the front camera's frame mirrored back, so the preview shows it mirrored
// and the stream does not. Each frame carries its capture time (timestampUs, on rtcNowMs's scale):
// when the skin filter took it, or when it came when there is no filter. The camera pauses while the
// application is inactive.
#pragma once

#include "media/OVRTCRenderer.h"
#include "media/orvi_src/videocapturer/OVRTCVideoCapture.h"
#include "media/orvi_src/videocapturer/SkinBeautyFilter.h"
#include "platform/av/CameraPipeline.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/View.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class OVRTCBeautyCamera : public std::enable_shared_from_this<OVRTCBeautyCamera> {
public:
    // Camera id 1: the back camera; any other: the front camera. None when the pipeline camera,
    // the preview (no view, a zero size) or the raw output cannot be made.
    static std::shared_ptr<OVRTCBeautyCamera> initWithVideo(webrtc::OVRTCVideoCapture* capturer,
                                                            std::shared_ptr<platform::View> view,
                                                            uint64_t cameraId, uint64_t width,
                                                            uint64_t height, int fps);
    ~OVRTCBeautyCamera();
    OVRTCBeautyCamera(const OVRTCBeautyCamera&) = delete;
    OVRTCBeautyCamera& operator=(const OVRTCBeautyCamera&) = delete;

    void startPreview();
    void stopPreview();
    void rotateCamera();
    bool isFrontFacingCameraPresent() const;
    void setFrameRate(int fps);
    int frameRate() const;
    // Only while running: 0, 90, 180, 270 degrees; other values are ignored.
    void setOutputOrientation(int degrees);
    void setBeautyFace(bool on);
    void processVideoRgbData();
    void willEnterBackground();
    void willEnterForeground();
    // The capturer is going away: frames are no longer delivered.
    void detachCapturer();

    bool isRunning() const;
    bool isPreviewing() const;
    bool beautyFace() const;
    uint64_t cameraId() const;
    uint64_t outputWidth() const { return nOutputWidth_; }
    uint64_t outputHeight() const { return nOutputHeight_; }
    // Bytes of the I420 buffer (0 before the first frame).
    size_t i420BufferSize() const;
    const std::shared_ptr<platform::PipelineCamera>& pipelineCamera() const { return camera_; }
    std::shared_ptr<SkinBeautyFilter> filter() const;
    webrtc::OVRTCOpenGLRenderer* localPreview() const;

private:
    OVRTCBeautyCamera() = default;
    void setFilter();

    webrtc::OVRTCVideoCapture* capturer_ = nullptr;  // guarded by captureMu_
    std::vector<uint8_t> i420_;
    std::vector<uint8_t> scaled_;
    mutable std::mutex captureMu_;
    std::unique_ptr<webrtc::OVRTCRenderer> preview_;
    bool beautyFace_ = true;
    bool isRunning_ = false;
    bool isPreviewing_ = false;
    uint64_t nWidth_ = 720;
    uint64_t nHeight_ = 1280;
    uint64_t nOutputWidth_ = 0;
    uint64_t nOutputHeight_ = 0;
    uint64_t nCameraId_ = 0;
    std::shared_ptr<platform::PipelineCamera> camera_;
    std::shared_ptr<SkinBeautyFilter> filter_;
    // When the filter took the frame now on its way (rtcNowMs's scale, µs; 0: no filter ran).
    const std::shared_ptr<std::atomic<int64_t>> filteredAtUs_ = std::make_shared<std::atomic<int64_t>>(0);
    std::shared_ptr<platform::CameraRawOutput> output_;
    platform::NotificationCenter::Token resignToken_ = 0;
    platform::NotificationCenter::Token activeToken_ = 0;
};
