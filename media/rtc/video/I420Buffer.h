// An owned I420 picture: Y plane, then U and V planes of ⌈w/2⌉ × ⌈h/2⌉, rows 64-byte aligned
// unless explicit strides are given. Creation refuses sizes outside 1..kMaxDimension and strides
// narrower than their plane (nullptr).
#pragma once

#include "media/rtc/video/VideoFrameBuffer.h"
#include "media/rtc/video/VideoRotation.h"

#include <cstdint>
#include <memory>

namespace webrtc {

class I420Buffer : public VideoFrameBuffer {
public:
    static constexpr int kMaxDimension = 8192;

    static std::shared_ptr<I420Buffer> Create(int width, int height);
    static std::shared_ptr<I420Buffer> Create(int width, int height, int strideY, int strideU, int strideV);
    // A deep copy of `source`.
    static std::shared_ptr<I420Buffer> Copy(const VideoFrameBuffer& source);
    static std::shared_ptr<I420Buffer> Copy(int width, int height, const uint8_t* dataY, int strideY,
                                            const uint8_t* dataU, int strideU, const uint8_t* dataV,
                                            int strideV);
    // A copy turned clockwise by `rotation`; 90 and 270 swap width and height.
    static std::shared_ptr<I420Buffer> Rotate(const VideoFrameBuffer& source, VideoRotation rotation);

    int width() const override { return width_; }
    int height() const override { return height_; }
    const uint8_t* dataY() const override { return data_.get(); }
    const uint8_t* dataU() const override { return data_.get() + strideY_ * height_; }
    const uint8_t* dataV() const override { return dataU() + strideU_ * chromaHeight(); }
    int strideY() const override { return strideY_; }
    int strideU() const override { return strideU_; }
    int strideV() const override { return strideV_; }

    uint8_t* mutableDataY() { return const_cast<uint8_t*>(dataY()); }
    uint8_t* mutableDataU() { return const_cast<uint8_t*>(dataU()); }
    uint8_t* mutableDataV() { return const_cast<uint8_t*>(dataV()); }

    // Every byte 0 (also the padding), so equal pictures compare equal byte for byte.
    void initializeData();
    // Black: Y 0, U and V 128.
    void setBlack();
    // Fills this buffer with `source` scaled to this buffer's size (box filter).
    void scaleFrom(const VideoFrameBuffer& source);
    // The same with the rectangle (offsetX, offsetY, cropWidth, cropHeight) of `source`; offsets
    // are rounded down to even so the chroma planes stay aligned with luma. A rectangle outside
    // the source is refused (false) and leaves the buffer unchanged.
    bool cropAndScaleFrom(const VideoFrameBuffer& source, int offsetX, int offsetY, int cropWidth,
                          int cropHeight);

    I420Buffer(const I420Buffer&) = delete;
    I420Buffer& operator=(const I420Buffer&) = delete;

private:
    struct FreeDeleter {
        void operator()(uint8_t* p) const;
    };
    I420Buffer(int width, int height, int strideY, int strideU, int strideV);

    int width_;
    int height_;
    int strideY_;
    int strideU_;
    int strideV_;
    std::unique_ptr<uint8_t, FreeDeleter> data_;
};

}  // namespace webrtc
