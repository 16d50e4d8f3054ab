// The camera source of a published stream. The camera it drives (an OVRTCBeautyCamera) lives in
// one process-wide slot, so there is one camera at a time: creating a capturer puts its new
// camera into the slot, releasing the one that was there. A capturer being destroyed empties the
// slot only when the slot still holds its own camera, so a stream that makes its new capturer
// before it destroys the old one keeps the new camera (see media/README.md, "Camera slot").
#pragma once

#include "media/orvi_src/videocapturer/OVRTCVideoCapture.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <mutex>

class OVRTCBeautyCamera;

namespace webrtc {

class OVRTCVcmCapturer : public OVRTCVideoCapture {
public:
    // A capturer with its camera in the slot; none when the camera cannot be made (no camera at
    // that position, no view, a zero size).
    static std::unique_ptr<OVRTCVcmCapturer> Create(int cameraId, std::shared_ptr<platform::View> view,
                                                    uint64_t width, uint64_t height, int fps);
    ~OVRTCVcmCapturer() override;

    // At most one sink: a different sink while one is set is refused (logged).
    void AddOrUpdateSink(rtc::VideoSinkInterface<VideoFrame>* sink,
                         const rtc::VideoSinkWants& wants) override;
    void RemoveSink(rtc::VideoSinkInterface<VideoFrame>* sink) override;
    // These act on the camera in the slot; without one they do nothing (IsRunning answers true,
    // IsFrontFacingCameraPresent false).
    void Start() override;
    void Stop() override;
    bool IsRunning() override;
    void SwitchCamera() override;
    bool IsFrontFacingCameraPresent() override;
    int SetOutputOrientation(int degrees) override;  // 0
    bool EnableOrientation(bool enable) override;    // true, no effect
    void Reserved(int value) override;
    void DeliverFrame(const VideoFrame& frame) override;

    // The camera in the process-wide slot, or none.
    static std::shared_ptr<OVRTCBeautyCamera> SlotCamera();

private:
    OVRTCVcmCapturer() = default;

    std::mutex sinkMu_;
    rtc::VideoSinkInterface<VideoFrame>* sink_ = nullptr;
    std::weak_ptr<OVRTCBeautyCamera> camera_;  // the camera this capturer made
};

}  // namespace webrtc
