// Planar I420 picture data as frames carry it: read-only planes with their strides. I420Buffer
// owns its planes; a decoder may hand out buffers that keep its own picture alive instead.
#pragma once

#include <cstdint>

namespace webrtc {

class VideoFrameBuffer {
public:
    virtual ~VideoFrameBuffer() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual const uint8_t* dataY() const = 0;
    virtual const uint8_t* dataU() const = 0;
    virtual const uint8_t* dataV() const = 0;
    virtual int strideY() const = 0;
    virtual int strideU() const = 0;
    virtual int strideV() const = 0;

    // The chroma planes are half the size, rounded up.
    int chromaWidth() const { return (width() + 1) / 2; }
    int chromaHeight() const { return (height() + 1) / 2; }
};

}  // namespace webrtc
