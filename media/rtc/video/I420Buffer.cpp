/*
 * Allocates the three planes of a picture as one aligned block and fills it by copying, rotating
 * or scaling through libyuv. The static functions go through Create(), which validates size and
 * strides and returns null on failure, so a buffer that reaches a caller has memory behind it. The
 * remaining methods write into an existing buffer and keep its size.
 */
#include "media/rtc/video/I420Buffer.h"

#include <cstdlib>
#include <cstring>
#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>
#include <libyuv/scale.h>

namespace webrtc {

namespace {

constexpr int kBufferAlignment = 64;

int alignedStride(int width) {
    // Rounds up to a multiple of 64, so each row starts aligned: 640 stays 640, 641 becomes 704.
    return (width + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
}

bool validSize(int width, int height) {
    return width > 0 && height > 0 && width <= I420Buffer::kMaxDimension &&
           height <= I420Buffer::kMaxDimension;
}

}  // namespace

void I420Buffer::FreeDeleter::operator()(uint8_t* p) const {
    // Memory from std::aligned_alloc has to go back through free; delete would be undefined
    // behaviour.
    std::free(p);
}

I420Buffer::I420Buffer(int width, int height, int strideY, int strideU, int strideV)
    : width_(width), height_(height), strideY_(strideY), strideU_(strideU), strideV_(strideV) {
    const size_t bytes = size_t(strideY) * height + size_t(strideU + strideV) * ((height + 1) / 2);
    // std::aligned_alloc expects a size that is a multiple of the alignment: strides 5, 3 and 3
    // with height 3 need 15 + 6 × 2 = 27 bytes, rounded to 64. The contents start out
    // uninitialised.
    const size_t rounded = (bytes + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    data_.reset(static_cast<uint8_t*>(std::aligned_alloc(kBufferAlignment, rounded)));
}

std::shared_ptr<I420Buffer> I420Buffer::Create(int width, int height) {
    // Checked before the stride arithmetic, which could overflow int for a huge width.
    if (!validSize(width, height)) return nullptr;
    const int chroma = alignedStride((width + 1) / 2);
    return Create(width, height, alignedStride(width), chroma, chroma);
}

std::shared_ptr<I420Buffer> I420Buffer::Create(int width, int height, int strideY, int strideU, int strideV) {
    if (!validSize(width, height)) return nullptr;
    const int chromaWidth = (width + 1) / 2;
    // A stride shorter than its row would make rows overlap; a longer one only adds padding.
    if (strideY < width || strideU < chromaWidth || strideV < chromaWidth) return nullptr;
    std::shared_ptr<I420Buffer> buffer(new I420Buffer(width, height, strideY, strideU, strideV));
    // The constructor cannot report a failed allocation, so it shows up here as null data_.
    if (!buffer->data_) return nullptr;
    return buffer;
}

std::shared_ptr<I420Buffer> I420Buffer::Copy(const VideoFrameBuffer& source) {
    return Copy(source.width(), source.height(), source.dataY(), source.strideY(), source.dataU(),
                source.strideU(), source.dataV(), source.strideV());
}

std::shared_ptr<I420Buffer> I420Buffer::Copy(int width, int height, const uint8_t* dataY, int strideY,
                                             const uint8_t* dataU, int strideU, const uint8_t* dataV,
                                             int strideV) {
    auto buffer = Create(width, height);
    // When a plane is missing, the buffer just made is released on return.
    if (!buffer || !dataY || !dataU || !dataV) return nullptr;
    libyuv::I420Copy(dataY, strideY, dataU, strideU, dataV, strideV, buffer->mutableDataY(),
                     buffer->strideY(), buffer->mutableDataU(), buffer->strideU(), buffer->mutableDataV(),
                     buffer->strideV(), width, height);
    return buffer;
}

std::shared_ptr<I420Buffer> I420Buffer::Rotate(const VideoFrameBuffer& source, VideoRotation rotation) {
    const bool swap = rotation == kVideoRotation_90 || rotation == kVideoRotation_270;
    // A quarter turn swaps the sides, so 640 × 480 becomes 480 × 640; libyuv still gets the
    // source's own size below.
    auto buffer = swap ? Create(source.height(), source.width()) : Create(source.width(), source.height());
    if (!buffer) return nullptr;
    libyuv::I420Rotate(source.dataY(), source.strideY(), source.dataU(), source.strideU(), source.dataV(),
                       source.strideV(), buffer->mutableDataY(), buffer->strideY(), buffer->mutableDataU(),
                       buffer->strideU(), buffer->mutableDataV(), buffer->strideV(), source.width(),
                       source.height(), static_cast<libyuv::RotationMode>(rotation));
    return buffer;
}

void I420Buffer::initializeData() {
    // Clears the padding as well. Zero chroma is not neutral, so the picture would show green;
    // setBlack() gives real black.
    std::memset(data_.get(), 0, size_t(strideY_) * height_ + size_t(strideU_ + strideV_) * chromaHeight());
}

void I420Buffer::setBlack() {
    // 128 is the neutral value of U and V, which leaves a picture without colour.
    libyuv::I420Rect(mutableDataY(), strideY_, mutableDataU(), strideU_, mutableDataV(), strideV_, 0, 0,
                     width_, height_, 0, 128, 128);
}

void I420Buffer::scaleFrom(const VideoFrameBuffer& source) {
    // The whole source is stretched to this buffer's size, so the aspect ratio changes if the two
    // differ.
    cropAndScaleFrom(source, 0, 0, source.width(), source.height());
}

bool I420Buffer::cropAndScaleFrom(const VideoFrameBuffer& source, int offsetX, int offsetY, int cropWidth,
                                  int cropHeight) {
    // One chroma sample covers 2 × 2 pixels, so an odd offset would shift colour against luma.
    // Offset 5 becomes 4, which is chroma column 2; -1 becomes -2 and is still refused below. The
    // crop size is not adjusted.
    offsetX &= ~1;
    offsetY &= ~1;
    if (offsetX < 0 || offsetY < 0 || cropWidth <= 0 || cropHeight <= 0 ||
        offsetX + cropWidth > source.width() || offsetY + cropHeight > source.height()) {
        return false;
    }
    const uint8_t* y = source.dataY() + source.strideY() * offsetY + offsetX;
    const uint8_t* u = source.dataU() + source.strideU() * (offsetY / 2) + offsetX / 2;
    const uint8_t* v = source.dataV() + source.strideV() * (offsetY / 2) + offsetX / 2;
    // The box filter averages source pixels when shrinking, which reduces aliasing.
    libyuv::I420Scale(y, source.strideY(), u, source.strideU(), v, source.strideV(), cropWidth, cropHeight,
                      mutableDataY(), strideY_, mutableDataU(), strideU_, mutableDataV(), strideV_, width_,
                      height_, libyuv::kFilterBox);
    return true;
}

}  // namespace webrtc
