// I420 buffers and frames, and their conversion, scaling, rotation and comparison through libyuv.
#include "media/rtc/tests/CodecTestSupport.h"
#include "media/rtc/video/FrameConversion.h"
#include "media/rtc/video/I420Buffer.h"
#include "media/rtc/video/VideoFrame.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace webrtc;

namespace {

// Rows are strideY() bytes apart, which may be more than the width, so the offset must use the
// stride. Nothing checks x and y; callers keep them inside the picture.
uint8_t yAt(const VideoFrameBuffer& b, int x, int y) {
    return b.dataY()[y * b.strideY() + x];
}

TEST(CodecFrameTest, BufferCreationRefusesBadSizesAndNarrowStrides) {
    EXPECT_EQ(I420Buffer::Create(0, 10), nullptr);
    EXPECT_EQ(I420Buffer::Create(10, -1), nullptr);
    EXPECT_EQ(I420Buffer::Create(I420Buffer::kMaxDimension + 1, 10), nullptr);
    // The luma stride of 15 is one byte short of a 16-wide row, while both chroma strides are
    // sufficient, so the luma check alone has to refuse it.
    EXPECT_EQ(I420Buffer::Create(16, 16, 15, 8, 8), nullptr);
    EXPECT_EQ(I420Buffer::Create(15, 15, 15, 7, 8), nullptr);  // chroma of 15 is 8 wide

    // Odd sizes round up when halved, so that the last column and row still have chroma: (15 + 1)
    // / 2 = 8 wide and (9 + 1) / 2 = 5 high.
    auto odd = I420Buffer::Create(15, 9);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->chromaWidth(), 8);
    EXPECT_EQ(odd->chromaHeight(), 5);
    EXPECT_GE(odd->strideU(), 8);
}

TEST(CodecFrameTest, CopyIsDeepAndFrameReportsItsBuffer) {
    auto source = orvi::test::patternBuffer(64, 48, 3);
    auto copy = I420Buffer::Copy(*source);
    ASSERT_NE(copy, nullptr);
    // 48.0 is the score expected of two equal pictures, here and in the other lossless checks
    // below.
    EXPECT_DOUBLE_EQ(I420PSNR(*source, *copy), 48.0);
    // Blackening the source afterwards shows that the copy has planes of its own; with shared
    // memory both would turn black and still score 48.
    source->setBlack();
    EXPECT_LT(I420PSNR(*source, *copy), 20.0);

    VideoFrame frame(copy, 1234u, 56, kVideoRotation_90);
    EXPECT_EQ(frame.width(), 64);
    EXPECT_EQ(frame.height(), 48);
    // size() counts luma pixels, 3072 here, not the 4608 bytes that the three planes take.
    EXPECT_EQ(frame.size(), 64u * 48u);
    EXPECT_EQ(frame.timestamp(), 1234u);
    EXPECT_EQ(frame.renderTimeMs(), 56);
    EXPECT_EQ(frame.rotation(), kVideoRotation_90);
    EXPECT_TRUE(VideoFrame().empty());
}

TEST(CodecFrameTest, RotationTurnsClockwise) {
    // A 4 × 2 picture whose luma values are 10 × row + column.
    auto source = I420Buffer::Create(4, 2);
    // Only luma is written, giving the rows 0 1 2 3 and 10 11 12 13. Chroma stays as Create leaves
    // it, which doesn't disturb the final comparison because rotation only moves samples.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) source->mutableDataY()[y * source->strideY() + x] = uint8_t(10 * y + x);

    // The left column read upwards becomes the top row, 10 0, and the right column becomes the
    // bottom row, 13 3. Width and height change places.
    auto r90 = I420Buffer::Rotate(*source, kVideoRotation_90);
    ASSERT_EQ(r90->width(), 2);
    ASSERT_EQ(r90->height(), 4);
    // Turned clockwise, the bottom-left source pixel lands top-left.
    EXPECT_EQ(yAt(*r90, 0, 0), 10);
    EXPECT_EQ(yAt(*r90, 1, 0), 0);
    EXPECT_EQ(yAt(*r90, 0, 3), 13);

    auto r180 = I420Buffer::Rotate(*source, kVideoRotation_180);
    EXPECT_EQ(yAt(*r180, 0, 0), 13);
    auto r270 = I420Buffer::Rotate(*source, kVideoRotation_270);
    // Three quarter turns clockwise equal one anticlockwise, so the right column read downwards, 3
    // 13, becomes the top row.
    EXPECT_EQ(yAt(*r270, 0, 0), 3);
    // 90 + 180 + 90 makes a full turn, so the source must come back unchanged.
    auto back = I420Buffer::Rotate(*I420Buffer::Rotate(*r90, kVideoRotation_180), kVideoRotation_90);
    EXPECT_DOUBLE_EQ(I420PSNR(*source, *back), 48.0);
}

TEST(CodecFrameTest, ScalingKeepsThePictureAndRefusesARectangleOutside) {
    auto source = orvi::test::patternBuffer(320, 240, 5);
    auto down = I420Buffer::Create(160, 120);
    down->scaleFrom(*source);
    auto up = I420Buffer::Create(320, 240);
    up->scaleFrom(*down);
    // Halving the size loses the fine checker for good, so the bound is low and asks only that the
    // picture stays recognisable.
    EXPECT_GT(I420PSNR(*source, *up), 20.0);

    auto crop = I420Buffer::Create(100, 100);
    // Black luma is 0 and the pattern's luma is never below 20, so a 0 found after the refused
    // call can't have come from the source.
    crop->setBlack();
    // Columns 300 to 399 would be needed, but the source ends at 319.
    EXPECT_FALSE(crop->cropAndScaleFrom(*source, 300, 0, 100, 100));
    EXPECT_EQ(yAt(*crop, 50, 50), 0);  // unchanged
    // Chroma has half the resolution, so an odd offset would fall between two chroma samples; 11
    // becomes 10. The rectangle is as large as the target, so nothing is scaled and samples can be
    // compared exactly.
    EXPECT_TRUE(crop->cropAndScaleFrom(*source, 11, 10, 100, 100));
    EXPECT_EQ(yAt(*crop, 0, 0), yAt(*source, 10, 10));  // offset rounded down to even
}

TEST(CodecFrameTest, ExtractBufferWritesThePlanesBackToBack) {
    auto source = orvi::test::patternBuffer(320, 180, 1);
    // 320 × 180 = 57600 bytes of luma and two chroma planes of 160 × 90 = 14400 make 86400.
    std::vector<uint8_t> out(CalcBufferSize(VideoType::kI420, 320, 180));
    ASSERT_EQ(out.size(), 86400u);
    EXPECT_EQ(ExtractBuffer(*source, out.size() - 1, out.data()), -1);
    ASSERT_EQ(ExtractBuffer(*source, out.size(), out.data()), 86400);
    // The output rows are packed at 320 and 160 bytes with no padding, while the source is read
    // through its strides. U begins at 57600 and V at 57600 + 14400 = 72000.
    EXPECT_EQ(out[320 * 5 + 7], yAt(*source, 7, 5));
    EXPECT_EQ(out[57600 + 160 * 2 + 3], source->dataU()[2 * source->strideU() + 3]);
    EXPECT_EQ(out[57600 + 14400 + 160 * 4 + 9], source->dataV()[4 * source->strideV() + 9]);
}

// Every raw type goes to its form and back with little loss; a short sample is refused.
TEST(CodecFrameTest, ConversionRoundTripsEveryType) {
    // The bound follows from what a format does to the samples. The 4:2:0 types only rearrange
    // them and must be exact, YUY2 and UYVY resample chroma, and the RGB types also round in the
    // colour conversion.
    struct Case {
        VideoType type;
        double minPsnr;
    };
    const Case cases[] = {
        {VideoType::kI420, 48}, {VideoType::kYV12, 48}, {VideoType::kNV12, 48},  {VideoType::kNV21, 48},
        {VideoType::kYUY2, 35}, {VideoType::kUYVY, 35}, {VideoType::kRGB24, 25}, {VideoType::kARGB, 25},
        {VideoType::kBGRA, 25}, {VideoType::kABGR, 25},
    };
    auto source = orvi::test::patternBuffer(64, 48, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        const size_t size = CalcBufferSize(c.type, 64, 48);
        ASSERT_GT(size, 0u);
        std::vector<uint8_t> raw(size);
        // One byte too few is refused in both directions, which pins the size check to the exact
        // value CalcBufferSize gives.
        ASSERT_EQ(ConvertFromI420(*source, c.type, 0, raw.data(), raw.size() - 1), -1);
        ASSERT_EQ(ConvertFromI420(*source, c.type, 0, raw.data(), raw.size()), 0);
        auto back = I420Buffer::Create(64, 48);
        EXPECT_EQ(ConvertToI420(c.type, raw.data(), raw.size() - 1, 0, 0, 64, 48, kVideoRotation_0, *back),
                  -1);
        ASSERT_EQ(ConvertToI420(c.type, raw.data(), raw.size(), 0, 0, 64, 48, kVideoRotation_0, *back), 0);
        EXPECT_GE(I420PSNR(*source, *back), c.minPsnr);
    }
    EXPECT_EQ(CalcBufferSize(VideoType::kUnknown, 64, 48), 0u);

    // The byte orders are told apart: red written as ARGB and read as ABGR comes back blue.
    auto red = I420Buffer::Create(16, 16);
    // Each fill covers whole strides, padding included, over 16 luma rows and 8 chroma rows. The
    // values 82, 90 and 240 are pure red in limited-range BT.601.
    std::fill_n(red->mutableDataY(), red->strideY() * 16, uint8_t(82));
    std::fill_n(red->mutableDataU(), red->strideU() * 8, uint8_t(90));
    std::fill_n(red->mutableDataV(), red->strideV() * 8, uint8_t(240));
    std::vector<uint8_t> argb(CalcBufferSize(VideoType::kARGB, 16, 16));
    ASSERT_EQ(ConvertFromI420(*red, VideoType::kARGB, 0, argb.data(), argb.size()), 0);
    EXPECT_GT(argb[2], 230);  // B, G, R, A in memory
    EXPECT_LT(argb[0], 20);
    auto asRed = I420Buffer::Create(16, 16);
    auto asBlue = I420Buffer::Create(16, 16);
    ASSERT_EQ(
        ConvertToI420(VideoType::kARGB, argb.data(), argb.size(), 0, 0, 16, 16, kVideoRotation_0, *asRed), 0);
    ASSERT_EQ(
        ConvertToI420(VideoType::kABGR, argb.data(), argb.size(), 0, 0, 16, 16, kVideoRotation_0, *asBlue),
        0);
    // V is high for red and U is high for blue, so these two samples show whether the red and blue
    // bytes were swapped on reading.
    EXPECT_NEAR(asRed->dataV()[0], 240, 3);
    EXPECT_GT(asBlue->dataU()[0], 200);
}

TEST(CodecFrameTest, ConversionCropsAndRotates) {
    auto source = orvi::test::patternBuffer(64, 48, 4);
    std::vector<uint8_t> raw(CalcBufferSize(VideoType::kI420, 64, 48));
    ASSERT_EQ(ExtractBuffer(*source, raw.size(), raw.data()), int(raw.size()));

    auto rotated = I420Buffer::Create(32, 48);  // a 48 × 32 rectangle turned by 90
    // The target's size sets the rectangle, with its sides exchanged for the quarter turn: 32 × 48
    // takes 48 × 32 from (8, 8), ending at column 56 and row 40, inside 64 × 48.
    ASSERT_EQ(
        ConvertToI420(VideoType::kI420, raw.data(), raw.size(), 8, 8, 64, 48, kVideoRotation_90, *rotated),
        0);
    auto cropped = I420Buffer::Create(48, 32);
    // Cropping and then rotating in two separate steps gives the reference for the combined call.
    ASSERT_TRUE(cropped->cropAndScaleFrom(*source, 8, 8, 48, 32));
    EXPECT_DOUBLE_EQ(I420PSNR(*I420Buffer::Rotate(*cropped, kVideoRotation_90), *rotated), 48.0);

    auto tooBig = I420Buffer::Create(64, 48);
    // A 64-wide target starting at column 2 would need 66 columns of a 64-wide picture.
    EXPECT_EQ(
        ConvertToI420(VideoType::kI420, raw.data(), raw.size(), 2, 0, 64, 48, kVideoRotation_0, *tooBig), -1);
}

TEST(CodecFrameTest, MirrorAndPsnr) {
    auto source = orvi::test::patternBuffer(32, 16, 0);
    auto mirrored = MirrorI420(*source);
    // Column x comes from column width - 1 - x, so 0 comes from 31.
    EXPECT_EQ(yAt(*mirrored, 0, 3), yAt(*source, 31, 3));
    EXPECT_DOUBLE_EQ(I420PSNR(*source, *MirrorI420(*mirrored)), 48.0);
    // A score of -1 means that no comparison was possible, either because the sizes differ or
    // because a frame has no buffer.
    EXPECT_EQ(I420PSNR(*source, *I420Buffer::Create(16, 16)), -1);
    EXPECT_EQ(I420PSNR(VideoFrame(), VideoFrame(source, kVideoRotation_0, 0)), -1);
}

}  // namespace
