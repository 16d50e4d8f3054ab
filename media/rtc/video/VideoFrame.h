// One video picture as it travels from a source through the encoder, or from the decoder to a
// renderer: a shared read-only buffer, its rotation and its times (RTP timestamp on the 90 kHz
// clock, capture or render time in microseconds, NTP time of capture when known).
#pragma once

#include "media/rtc/video/VideoFrameBuffer.h"
#include "media/rtc/video/VideoRotation.h"

#include <cstdint>
#include <memory>

namespace webrtc {

class VideoFrame {
public:
    VideoFrame() = default;
    VideoFrame(std::shared_ptr<const VideoFrameBuffer> buffer, VideoRotation rotation, int64_t timestampUs)
        : buffer_(std::move(buffer)), timestampUs_(timestampUs), rotation_(rotation) {}
    VideoFrame(std::shared_ptr<const VideoFrameBuffer> buffer, uint32_t timestampRtp, int64_t renderTimeMs,
               VideoRotation rotation)
        : buffer_(std::move(buffer)),
          timestampRtp_(timestampRtp),
          timestampUs_(renderTimeMs * 1000),
          rotation_(rotation) {}

    // 0 × 0 without a buffer.
    int width() const { return buffer_ ? buffer_->width() : 0; }
    int height() const { return buffer_ ? buffer_->height() : 0; }
    // Pixel count.
    uint32_t size() const { return uint32_t(width()) * uint32_t(height()); }
    bool empty() const { return size() == 0; }

    const std::shared_ptr<const VideoFrameBuffer>& buffer() const { return buffer_; }

    uint32_t timestamp() const { return timestampRtp_; }
    void setTimestamp(uint32_t timestampRtp) { timestampRtp_ = timestampRtp; }
    int64_t timestampUs() const { return timestampUs_; }
    void setTimestampUs(int64_t timestampUs) { timestampUs_ = timestampUs; }
    int64_t renderTimeMs() const { return timestampUs_ / 1000; }
    int64_t ntpTimeMs() const { return ntpTimeMs_; }
    void setNtpTimeMs(int64_t ntpTimeMs) { ntpTimeMs_ = ntpTimeMs; }

    VideoRotation rotation() const { return rotation_; }
    void setRotation(VideoRotation rotation) { rotation_ = rotation; }

private:
    std::shared_ptr<const VideoFrameBuffer> buffer_;
    uint32_t timestampRtp_ = 0;
    int64_t timestampUs_ = 0;
    int64_t ntpTimeMs_ = 0;
    VideoRotation rotation_ = kVideoRotation_0;
};

}  // namespace webrtc
