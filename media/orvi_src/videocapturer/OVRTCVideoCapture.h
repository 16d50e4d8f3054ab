// The engine's camera source: what an engine stream starts, stops, switches and orients, and the
// frames it hands to the video send stream (its one sink).
#pragma once

#include "media/rtc/video/VideoFrame.h"
#include "media/rtc/video/VideoSourceInterface.h"

namespace webrtc {

class OVRTCVideoCapture : public rtc::VideoSourceInterface<VideoFrame> {
public:
    ~OVRTCVideoCapture() override = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() = 0;
    virtual void SwitchCamera() = 0;
    virtual bool IsFrontFacingCameraPresent() = 0;
    virtual int SetOutputOrientation(int degrees) = 0;
    virtual bool EnableOrientation(bool enable) = 0;
    virtual void Reserved(int value) = 0;
    virtual void DeliverFrame(const VideoFrame& frame) = 0;
};

}  // namespace webrtc
