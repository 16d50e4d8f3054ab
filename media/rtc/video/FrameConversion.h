// Conversion of raw pictures to and from I420 through libyuv, and picture comparison.
//
// Packed RGB types are named after libyuv's word order: kARGB is B, G, R, A in memory (what
// platforms call BGRA), kABGR is R, G, B, A in memory, kBGRA is A, R, G, B in memory.
#pragma once

#include "media/rtc/video/I420Buffer.h"
#include "media/rtc/video/VideoFrame.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace webrtc {

enum class VideoType {
    kUnknown,
    kI420,
    kYV12,
    kNV12,
    kNV21,
    kYUY2,
    kUYVY,
    kRGB24,
    kARGB,
    kBGRA,
    kABGR,
};

// Bytes of one width × height picture of `type` laid out without padding; 0 for an unknown type
// or a non-positive size.
size_t CalcBufferSize(VideoType type, int width, int height);

// Converts the rectangle at (cropX, cropY) of the raw picture `sample` (sampleSize bytes,
// srcWidth × srcHeight; a negative srcHeight means bottom-up rows) into `dst`, turned clockwise by
// `rotation`. The rectangle has dst's size, width and height swapped for 90 and 270. Returns 0, or
// -1 when the sample is short, the rectangle does not fit or the type is unknown.
int ConvertToI420(VideoType srcType, const uint8_t* sample, size_t sampleSize, int cropX, int cropY,
                  int srcWidth, int srcHeight, VideoRotation rotation, I420Buffer& dst);

// Writes `src` as `dstType` into `dst` (dstCapacity bytes, rows dstStride bytes apart; 0 = packed).
// Returns 0, or -1 when the type is unknown or dst is too small.
int ConvertFromI420(const VideoFrameBuffer& src, VideoType dstType, int dstStride, uint8_t* dst,
                    size_t dstCapacity);

// Copies the three planes without padding (Y, then U, then V) into `out`: the contiguous form the
// engine hands to listeners. Returns the bytes written, or -1 when `size` is too small.
int ExtractBuffer(const VideoFrameBuffer& src, size_t size, uint8_t* out);

// The picture mirrored left to right (a front camera's selfie view).
std::shared_ptr<I420Buffer> MirrorI420(const VideoFrameBuffer& src);

// Peak signal-to-noise ratio of `test` against `reference` over all three planes, in dB; 48 for
// identical pictures (the conventional cap), -1 when the sizes differ or a buffer is missing.
double I420PSNR(const VideoFrameBuffer& reference, const VideoFrameBuffer& test);
double I420PSNR(const VideoFrame& reference, const VideoFrame& test);

}  // namespace webrtc
