/*
 * Checks sizes and formats, then leaves the pixel work to libyuv. Both converters map the type to
 * a libyuv code and compare the caller's buffer with CalcBufferSize() before any pixel is touched,
 * since a raw pointer carries no length of its own. The comparison functions add up squared errors
 * over the three planes and turn the mean into decibels.
 */
#include "media/rtc/video/FrameConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <libyuv/compare.h>
#include <libyuv/convert.h>
#include <libyuv/convert_from.h>
#include <libyuv/planar_functions.h>
#include <libyuv/video_common.h>

namespace webrtc {

namespace {

// Returns 0 for a type without a code, which the callers treat as unsupported.
uint32_t fourcc(VideoType type) {
    switch (type) {
        case VideoType::kI420:
            return libyuv::FOURCC_I420;
        case VideoType::kYV12:
            return libyuv::FOURCC_YV12;
        case VideoType::kNV12:
            return libyuv::FOURCC_NV12;
        case VideoType::kNV21:
            return libyuv::FOURCC_NV21;
        case VideoType::kYUY2:
            return libyuv::FOURCC_YUY2;
        case VideoType::kUYVY:
            return libyuv::FOURCC_UYVY;
        case VideoType::kRGB24:
            // This is libyuv's own RGB24 order: B, G, R in memory.
            return libyuv::FOURCC_24BG;
        case VideoType::kARGB:
            return libyuv::FOURCC_ARGB;
        case VideoType::kBGRA:
            return libyuv::FOURCC_BGRA;
        case VideoType::kABGR:
            return libyuv::FOURCC_ABGR;
        case VideoType::kUnknown:
            break;
    }
    return 0;
}

// Bytes per row of a packed type, 0 for planar ones.
int packedBytesPerPixel(VideoType type) {
    // The result is per pixel, not per row; for YUY2 and UYVY it is the average of 4 bytes over
    // two pixels. Callers also use 0 as the test for a type that is not packed.
    switch (type) {
        case VideoType::kYUY2:
        case VideoType::kUYVY:
            return 2;
        case VideoType::kRGB24:
            return 3;
        case VideoType::kARGB:
        case VideoType::kBGRA:
        case VideoType::kABGR:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

size_t CalcBufferSize(VideoType type, int width, int height) {
    if (width <= 0 || height <= 0 || fourcc(type) == 0) return 0;
    const size_t w = size_t(width);
    const size_t h = size_t(height);
    if (const int bpp = packedBytesPerPixel(type)) {
        // YUY2 and UYVY carry a pair of pixels in 4 bytes.
        return (bpp == 2 ? (w + 1) / 2 * 4 : w * bpp) * h;
    }
    // The four planar types take the same space, whether U and V are separate or interleaved.
    // Chroma rounds up: 5 × 3 needs 15 + 2 × 3 × 2 = 27 bytes.
    return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
}

int ConvertToI420(VideoType srcType, const uint8_t* sample, size_t sampleSize, int cropX, int cropY,
                  int srcWidth, int srcHeight, VideoRotation rotation, I420Buffer& dst) {
    const uint32_t code = fourcc(srcType);
    if (code == 0 || !sample || cropX < 0 || cropY < 0) return -1;
    // The sign of srcHeight only gives the row order, so the size is worked out from its absolute
    // value. A zero size yields 0 bytes and passes this test, but the rectangle check below then
    // refuses it.
    if (sampleSize < CalcBufferSize(srcType, srcWidth, std::abs(srcHeight))) return -1;
    const bool swap = rotation == kVideoRotation_90 || rotation == kVideoRotation_270;
    // The rectangle is measured before turning: a 480 × 640 dst at 90 degrees reads 640 × 480 from
    // the source.
    const int cropWidth = swap ? dst.height() : dst.width();
    const int cropHeight = swap ? dst.width() : dst.height();
    if (cropX + cropWidth > srcWidth || cropY + cropHeight > std::abs(srcHeight)) return -1;
    // libyuv's rotation modes are the plain degrees 0, 90, 180 and 270, so the cast below needs
    // VideoRotation to use the same values.
    const int result = libyuv::ConvertToI420(sample, sampleSize, dst.mutableDataY(), dst.strideY(),
                                             dst.mutableDataU(), dst.strideU(), dst.mutableDataV(),
                                             dst.strideV(), cropX, cropY, srcWidth, srcHeight, cropWidth,
                                             cropHeight, static_cast<libyuv::RotationMode>(rotation), code);
    return result == 0 ? 0 : -1;
}

int ConvertFromI420(const VideoFrameBuffer& src, VideoType dstType, int dstStride, uint8_t* dst,
                    size_t dstCapacity) {
    const uint32_t code = fourcc(dstType);
    if (code == 0 || !dst) return -1;
    // The size without padding, which is what dstStride 0 asks for.
    size_t needed = CalcBufferSize(dstType, src.width(), src.height());
    if (dstStride > 0 && packedBytesPerPixel(dstType) > 0) needed = size_t(dstStride) * src.height();
    if (dstCapacity < needed) return -1;
    const int result =
        libyuv::ConvertFromI420(src.dataY(), src.strideY(), src.dataU(), src.strideU(), src.dataV(),
                                src.strideV(), dst, dstStride, src.width(), src.height(), code);
    return result == 0 ? 0 : -1;
}

int ExtractBuffer(const VideoFrameBuffer& src, size_t size, uint8_t* out) {
    const size_t needed = CalcBufferSize(VideoType::kI420, src.width(), src.height());
    if (!out || needed == 0 || size < needed) return -1;
    const int cw = src.chromaWidth();
    const int ch = src.chromaHeight();
    // For 4 × 2 pixels, U starts at byte 8, V at 10, and the total is 12. The strides passed below
    // equal the plane widths, which drops any padding the source rows have.
    uint8_t* u = out + size_t(src.width()) * src.height();
    uint8_t* v = u + size_t(cw) * ch;
    libyuv::I420Copy(src.dataY(), src.strideY(), src.dataU(), src.strideU(), src.dataV(), src.strideV(), out,
                     src.width(), u, cw, v, cw, src.width(), src.height());
    return int(needed);
}

std::shared_ptr<I420Buffer> MirrorI420(const VideoFrameBuffer& src) {
    // The result is a new buffer and src is left as it was; a size that Create() refuses gives
    // null.
    auto out = I420Buffer::Create(src.width(), src.height());
    if (!out) return nullptr;
    libyuv::I420Mirror(src.dataY(), src.strideY(), src.dataU(), src.strideU(), src.dataV(), src.strideV(),
                       out->mutableDataY(), out->strideY(), out->mutableDataU(), out->strideU(),
                       out->mutableDataV(), out->strideV(), src.width(), src.height());
    return out;
}

double I420PSNR(const VideoFrameBuffer& reference, const VideoFrameBuffer& test) {
    // -1 cannot be mistaken for a result: the largest possible mean error, 255 squared, gives 0
    // dB.
    if (reference.width() != test.width() || reference.height() != test.height()) return -1;
    const int w = reference.width();
    const int h = reference.height();
    const uint64_t sse =
        libyuv::ComputeSumSquareErrorPlane(reference.dataY(), reference.strideY(), test.dataY(),
                                           test.strideY(), w, h) +
        libyuv::ComputeSumSquareErrorPlane(reference.dataU(), reference.strideU(), test.dataU(),
                                           test.strideU(), reference.chromaWidth(),
                                           reference.chromaHeight()) +
        libyuv::ComputeSumSquareErrorPlane(reference.dataV(), reference.strideV(), test.dataV(),
                                           test.strideV(), reference.chromaWidth(), reference.chromaHeight());
    constexpr double kPerfect = 48.0;
    // Returned early because a zero error would divide by zero below.
    if (sse == 0) return kPerfect;
    // Every sample weighs the same, so with even sizes luma makes up two thirds of the result.
    const double samples = double(w) * h + 2.0 * reference.chromaWidth() * reference.chromaHeight();
    const double mse = double(sse) / samples;
    // A mean squared error of 65.025 gives 10 × log10(1000) = 30 dB. An error of 1 would give
    // 48.13 and is cut to 48, the same as identical pictures.
    return std::min(kPerfect, 10.0 * std::log10(255.0 * 255.0 / mse));
}

double I420PSNR(const VideoFrame& reference, const VideoFrame& test) {
    // Checked first because the buffers are dereferenced in the call below.
    if (!reference.buffer() || !test.buffer()) return -1;
    return I420PSNR(*reference.buffer(), *test.buffer());
}

}  // namespace webrtc
