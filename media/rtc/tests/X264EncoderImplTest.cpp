// The x264 encoder's own rules: the parameters it gives x264, the rate and frame-rate changes,
// the 90 kHz picture timestamp, at most one forced IDR per 2 s, an output buffer that cannot
// overflow, and a failed InitEncode that leaves it released.
#include "media/rtc/codecs/X264EncoderImpl.h"

#include "media/rtc/codecs/H264Decoder.h"
#include "media/rtc/tests/CodecTestSupport.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>

using namespace webrtc;

namespace {

using orvi::test::codecSettings;
using orvi::test::CollectingEncoderCallback;
using orvi::test::frameAt;
using orvi::test::patternBuffer;

class X264EncoderImplTest : public orvi::loopback::VirtualClockTest {
protected:
    int32_t init(const VideoCodec& codec) {
        encoder_.RegisterEncodeCompleteCallback(&encoded_);
        return encoder_.InitEncode(&codec, 1, 1200);
    }
    int32_t encode(int index, bool keyRequested = false) {
        const std::vector<FrameType> types{keyRequested ? kVideoFrameKey : kVideoFrameDelta};
        return encoder_.Encode(
            frameAt(patternBuffer(encoder_.parameters().i_width, encoder_.parameters().i_height, index),
                    index),
            nullptr, &types);
    }

    X264EncoderImpl encoder_;
    CollectingEncoderCallback encoded_;
};

TEST_F(X264EncoderImplTest, ParametersFollowTheCodecSettings) {
    ASSERT_EQ(init(codecSettings(320, 240, 15, 500, 800)), WEBRTC_VIDEO_CODEC_OK);
    const x264_param_t& p = encoder_.parameters();
    EXPECT_EQ(p.i_width, 320);
    EXPECT_EQ(p.i_height, 240);
    EXPECT_EQ(p.i_csp, X264_CSP_I420);
    EXPECT_EQ(p.i_fps_num, 15u);
    EXPECT_EQ(p.i_fps_den, 1u);
    EXPECT_EQ(p.i_keyint_max, 45);
    EXPECT_EQ(p.i_keyint_min, 15);
    EXPECT_EQ(p.b_repeat_headers, 1);
    EXPECT_EQ(p.rc.i_rc_method, X264_RC_CRF);
    EXPECT_EQ(p.rc.i_qp_min, 24);
    EXPECT_EQ(p.rc.i_qp_max, 40);
    EXPECT_EQ(p.rc.i_qp_step, 4);
    EXPECT_FLOAT_EQ(p.rc.f_rate_tolerance, 0.1f);
    EXPECT_EQ(p.rc.i_vbv_max_bitrate, 800);
    EXPECT_EQ(p.rc.i_vbv_buffer_size, 800);
    EXPECT_EQ(p.i_cqm_preset, X264_CQM_FLAT);
    EXPECT_EQ(p.i_bframe, 0);  // baseline and zero latency
    EXPECT_EQ(p.b_cabac, 0);
    EXPECT_EQ(p.analyse.b_transform_8x8, 0);
    EXPECT_EQ(p.rc.i_lookahead, 0);
    EXPECT_EQ(p.i_threads, 1);
    EXPECT_EQ(encoder_.pictureTimestamp(), 0);
}

TEST_F(X264EncoderImplTest, SetRatesCapsAtTheMaximumAndSetsTheFrameRate) {
    ASSERT_EQ(init(codecSettings(160, 120, 30, 300, 500)), WEBRTC_VIDEO_CODEC_OK);
    ASSERT_EQ(encoder_.SetRates(1500, 10), WEBRTC_VIDEO_CODEC_OK);
    EXPECT_EQ(encoder_.parameters().rc.i_vbv_max_bitrate, 500);
    EXPECT_EQ(encoder_.parameters().rc.i_vbv_buffer_size, 500);
    EXPECT_EQ(encoder_.parameters().i_fps_num, 10u);
    EXPECT_EQ(encoder_.parameters().i_keyint_max, 30);
    EXPECT_EQ(encoder_.parameters().i_keyint_min, 10);
    ASSERT_EQ(encoder_.SetRates(250, 0), WEBRTC_VIDEO_CODEC_OK);  // frame rate unknown: kept
    EXPECT_EQ(encoder_.parameters().rc.i_vbv_max_bitrate, 250);
    EXPECT_EQ(encoder_.parameters().i_fps_num, 10u);
}

TEST_F(X264EncoderImplTest, PictureTimestampStepsByTheFrameRate) {
    ASSERT_EQ(init(codecSettings(160, 120, 10)), WEBRTC_VIDEO_CODEC_OK);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(encode(i), WEBRTC_VIDEO_CODEC_OK);
    EXPECT_EQ(encoder_.pictureTimestamp(), 3 * 9000);
    ASSERT_EQ(encoder_.SetRates(300, 30), WEBRTC_VIDEO_CODEC_OK);
    ASSERT_EQ(encode(3), WEBRTC_VIDEO_CODEC_OK);
    EXPECT_EQ(encoder_.pictureTimestamp(), 3 * 9000 + 3000);
    ASSERT_EQ(init(codecSettings(160, 120, 10)), WEBRTC_VIDEO_CODEC_OK);  // a new InitEncode restarts it
    EXPECT_EQ(encoder_.pictureTimestamp(), 0);
}

// Key-frame requests (PLI) come in bursts under loss; an IDR is forced at most once per 2 s of
// wall time, whole seconds.
TEST_F(X264EncoderImplTest, AtMostOneForcedIdrEveryTwoSeconds) {
    ASSERT_EQ(init(codecSettings(160, 120, 30)), WEBRTC_VIDEO_CODEC_OK);
    int index = 0;
    auto requestKey = [&] {
        encode(index++, true);
        return encoded_.pictures.back().isKey();
    };
    encode(index++);  // the stream's first picture is an IDR anyway
    encode(index++);
    EXPECT_TRUE(requestKey());
    EXPECT_FALSE(requestKey());  // the same second
    advance(1.0);
    EXPECT_FALSE(requestKey());
    advance(1.0);
    EXPECT_TRUE(requestKey());
    EXPECT_FALSE(encoded_.pictures[1].isKey());
}

// A 16 × 16 picture is 384 bytes of I420, less than x264's first output (parameter sets and its
// SEI of settings). The output buffer grows instead of being written past its end.
TEST_F(X264EncoderImplTest, OutputLargerThanOnePictureFitsTheBuffer) {
    ASSERT_EQ(init(codecSettings(16, 16, 30)), WEBRTC_VIDEO_CODEC_OK);
    ASSERT_EQ(encode(0), WEBRTC_VIDEO_CODEC_OK);
    ASSERT_EQ(encoded_.pictures.size(), 1u);
    const auto& first = encoded_.pictures.front();
    EXPECT_GT(first.bytes.size(), h264::i420Size(16, 16));
    const auto types = first.naluTypes();
    EXPECT_NE(std::find(types.begin(), types.end(), nal::kSei), types.end());

    H264Decoder decoder;
    orvi::test::CollectingDecoderCallback decoded;
    decoder.InitDecode(nullptr, 1);
    decoder.RegisterDecodeCompleteCallback(&decoded);
    EXPECT_EQ(decoder.Decode(first.image, false, &first.fragmentation, nullptr, 0), WEBRTC_VIDEO_CODEC_OK);
    ASSERT_EQ(decoded.frames.size(), 1u);
    EXPECT_EQ(decoded.frames[0].width(), 16);
}

TEST_F(X264EncoderImplTest, FailedInitEncodeLeavesTheEncoderReleased) {
    ASSERT_EQ(init(codecSettings(160, 120)), WEBRTC_VIDEO_CODEC_OK);
    ASSERT_TRUE(encoder_.initialized());
    // x264 takes 4:2:0 pictures of even sizes only.
    EXPECT_EQ(init(codecSettings(161, 121)), WEBRTC_VIDEO_CODEC_ERROR);
    EXPECT_FALSE(encoder_.initialized());
    EXPECT_EQ(encoder_.Encode(frameAt(patternBuffer(160, 120, 0), 0), nullptr, nullptr),
              WEBRTC_VIDEO_CODEC_UNINITIALIZED);
    EXPECT_EQ(encoder_.SetRates(300, 30), WEBRTC_VIDEO_CODEC_UNINITIALIZED);
}

// A NAL unit is stored without its start code, 4 or 3 bytes, and its fragment is that much shorter.
TEST(X264OutputTest, StartCodesAreDroppedFromStoredNalUnits) {
    const std::vector<uint8_t> fourByte{0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1E};
    const std::vector<uint8_t> threeByte{0, 0, 1, 0x41, 0x9A, 0x02};
    const std::vector<uint8_t> none{0x68, 0xCE, 0x3C, 0x80};
    h264::EncodedOutput output;
    output.appendNalu(fourByte.data(), fourByte.size());
    output.appendNalu(threeByte.data(), threeByte.size());
    output.appendNalu(none.data(), none.size());
    const auto& f = output.fragmentation();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f.fragmentationOffset, (std::vector<size_t>{0, 4, 7}));
    EXPECT_EQ(f.fragmentationLength, (std::vector<size_t>{4, 3, 4}));
    EXPECT_EQ(f.fragmentationPlType, (std::vector<uint8_t>{nal::kSps, nal::kSlice, nal::kPps}));
    EXPECT_EQ(f.fragmentationTimeDiff, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(output.size(), 11u);
    EXPECT_EQ(output.data()[0], 0x67);
    EXPECT_EQ(output.data()[4], 0x41);
}

}  // namespace
