// What both H.264 encoders promise their send stream, run against each: the settings checks,
// refusals before initialisation, key frames on request, frames of another size, rate control
// that follows SetRates, and a stream FFmpeg's decoder takes back to the source pictures. Also
// the encoder choice.
#include "media/rtc/codecs/H264Decoder.h"
#include "media/rtc/codecs/H264Encoder.h"
#include "media/rtc/codecs/H264EncoderImpl.h"
#include "media/rtc/codecs/X264EncoderImpl.h"
#include "media/rtc/tests/CodecTestSupport.h"
#include "media/rtc/video/FrameConversion.h"
#include "testing/Fixtures.h"

#include <functional>
#include <gtest/gtest.h>

using namespace webrtc;

namespace {

using orvi::test::codecSettings;
using orvi::test::CollectingDecoderCallback;
using orvi::test::CollectingEncoderCallback;
using orvi::test::frameAt;
using orvi::test::patternBuffer;

// One parameter of the suite. `name` becomes the end of the test's name, so it may hold only
// characters that GoogleTest accepts there; `useX264` goes to H264Encoder::Create.
struct EncoderKind {
    const char* name;
    int useX264;
};

// Gives each test a new encoder under a virtual clock and gathers its output in encoded_. Tests
// call init() to get a working encoder, or InitEncode themselves when the missing callback is the
// point.
class EncoderTest : public ::testing::TestWithParam<EncoderKind> {
protected:
    void SetUp() override {
        // x264 forces at most one IDR per 2 s of wall time; the clock is virtual so tests decide.
        clock_.emplace(1'700'000'000'000);
        // The encoder comes after the clock so that any time it reads is already virtual.
        encoder_ = H264Encoder::Create(GetParam().useX264, false);
    }
    void TearDown() override {
        // The encoder goes first, while the clock and encoded_ still exist. It was given the
        // address of encoded_, which is declared after it and would otherwise be destroyed before
        // it.
        encoder_.reset();
        clock_.reset();
    }

    // The callback is registered whether or not InitEncode succeeded, so callers must check the
    // result before they encode.
    int32_t init(const VideoCodec& codec) {
        const int32_t result = encoder_->InitEncode(&codec, 1, 1200);
        encoder_->RegisterEncodeCompleteCallback(&encoded_);
        return result;
    }

    // Decodes every picture collected so far; returns the decoded frames.
    std::vector<VideoFrame> decodeAll() {
        // Each call starts a new decoder and replays the stream from its first picture, which
        // therefore has to be a key frame.
        H264Decoder decoder;
        CollectingDecoderCallback decoded;
        EXPECT_EQ(decoder.InitDecode(nullptr, 1), WEBRTC_VIDEO_CODEC_OK);
        decoder.RegisterDecodeCompleteCallback(&decoded);
        for (const auto& picture : encoded_.pictures) {
            // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a
            // value. A failed picture is reported and the rest are still decoded.
            EXPECT_EQ(decoder.Decode(picture.image, false, &picture.fragmentation, nullptr, 0),
                      WEBRTC_VIDEO_CODEC_OK);
        }
        return decoded.frames;
    }

    std::optional<orvi::loopback::VirtualClockScope> clock_;
    std::unique_ptr<VideoEncoder> encoder_;
    CollectingEncoderCallback encoded_;
};

TEST_P(EncoderTest, InitEncodeChecksItsSettings) {
    struct Case {
        const char* what;
        // Receives the valid settings and the core count, and alters just what the case is about.
        std::function<void(VideoCodec&, int&)> change;
        int32_t expected;
    };
    const Case cases[] = {
        {"valid", [](VideoCodec&, int&) {}, WEBRTC_VIDEO_CODEC_OK},
        {"frame rate 0", [](VideoCodec& c, int&) { c.maxFramerate = 0; }, WEBRTC_VIDEO_CODEC_ERR_PARAMETER},
        {"max 800 below start 900",
         [](VideoCodec& c, int&) {
             // The start rate must not exceed the maximum: 900 is above 800.
             c.maxBitrate = 800;
             c.startBitrate = 900;
         },
         WEBRTC_VIDEO_CODEC_ERR_PARAMETER},
        {"no max, any start",
         [](VideoCodec& c, int&) {
             // A maximum of 0 means no limit, so it isn't compared with the start rate and 900
             // passes.
             c.maxBitrate = 0;
             c.startBitrate = 900;
         },
         WEBRTC_VIDEO_CODEC_OK},
        {"width 0", [](VideoCodec& c, int&) { c.width = 0; }, WEBRTC_VIDEO_CODEC_ERR_PARAMETER},
        {"height 0", [](VideoCodec& c, int&) { c.height = 0; }, WEBRTC_VIDEO_CODEC_ERR_PARAMETER},
        {"no cores", [](VideoCodec&, int& cores) { cores = 0; }, WEBRTC_VIDEO_CODEC_ERR_PARAMETER},
    };
    // All cases run on the same encoder, so InitEncode is also called again after successes and
    // after refusals. The settings are rebuilt each time to keep one case's change out of the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VideoCodec codec = codecSettings(160, 120);
        int cores = 1;
        c.change(codec, cores);
        EXPECT_EQ(encoder_->InitEncode(&codec, cores, 1200), c.expected);
    }
    EXPECT_EQ(encoder_->InitEncode(nullptr, 1, 1200), WEBRTC_VIDEO_CODEC_ERR_PARAMETER);
}

TEST_P(EncoderTest, RefusesCallsBeforeInitialisationEmptyFramesAndAMissingCallback) {
    const VideoFrame frame = frameAt(patternBuffer(160, 120, 0), 0);
    EXPECT_EQ(encoder_->Encode(frame, nullptr, nullptr), WEBRTC_VIDEO_CODEC_UNINITIALIZED);
    EXPECT_EQ(encoder_->SetRates(300, 30), WEBRTC_VIDEO_CODEC_UNINITIALIZED);

    const VideoCodec codec = codecSettings(160, 120);
    // InitEncode is called directly because init() would also register the callback, and the next
    // line needs it to be absent.
    ASSERT_EQ(encoder_->InitEncode(&codec, 1, 1200), WEBRTC_VIDEO_CODEC_OK);
    EXPECT_EQ(encoder_->Encode(frame, nullptr, nullptr), WEBRTC_VIDEO_CODEC_UNINITIALIZED);  // no callback
    encoder_->RegisterEncodeCompleteCallback(&encoded_);
    // A default VideoFrame has no buffer, so there is nothing to encode even though the encoder is
    // ready.
    EXPECT_EQ(encoder_->Encode(VideoFrame(), nullptr, nullptr), WEBRTC_VIDEO_CODEC_ERR_PARAMETER);
    EXPECT_EQ(encoder_->SetRates(0, 30), WEBRTC_VIDEO_CODEC_ERR_PARAMETER);
    EXPECT_EQ(encoder_->SetChannelParameters(5, 40), WEBRTC_VIDEO_CODEC_OK);
    EXPECT_EQ(encoder_->Encode(frame, nullptr, nullptr), WEBRTC_VIDEO_CODEC_OK);
    // Exactly one picture shows that none of the refused calls above delivered output, and that
    // they left the encoder usable.
    EXPECT_EQ(encoded_.pictures.size(), 1u);

    EXPECT_EQ(encoder_->Release(), WEBRTC_VIDEO_CODEC_OK);
    // Release takes the encoder back to its uninitialised state, although a callback was
    // registered before.
    EXPECT_EQ(encoder_->Encode(frame, nullptr, nullptr), WEBRTC_VIDEO_CODEC_UNINITIALIZED);
    ASSERT_EQ(init(codec), WEBRTC_VIDEO_CODEC_OK);  // usable again after a new InitEncode
    EXPECT_EQ(encoder_->Encode(frame, nullptr, nullptr), WEBRTC_VIDEO_CODEC_OK);
}

// The stream decodes back to the source: the first picture is a key frame with its parameter
// sets, each NAL unit is stored without its start code, and the images carry the frames' times.
TEST_P(EncoderTest, StreamDecodesBackToTheSource) {
    ASSERT_EQ(init(codecSettings(320, 240)), WEBRTC_VIDEO_CODEC_OK);
    constexpr int kFrames = 30;
    for (int i = 0; i < kFrames; ++i) {
        VideoFrame frame = frameAt(patternBuffer(320, 240, i), i);
        // Rotation is only carried along with the picture. Frame 5 is still encoded as 320 × 240
        // and is compared with the unturned pattern below; only its image's rotation field
        // differs.
        frame.setRotation(i == 5 ? kVideoRotation_90 : kVideoRotation_0);
        ASSERT_EQ(encoder_->Encode(frame, nullptr, nullptr), WEBRTC_VIDEO_CODEC_OK);
    }
    ASSERT_EQ(encoded_.pictures.size(), size_t(kFrames));

    const auto& first = encoded_.pictures.front();
    EXPECT_TRUE(first.isKey());
    // A decoder needs SPS and PPS before it can read the IDR slice, so the first picture has to
    // bring all three.
    const auto types = first.naluTypes();
    EXPECT_NE(std::find(types.begin(), types.end(), nal::kSps), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), nal::kPps), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), nal::kIdr), types.end());
    for (const auto& picture : encoded_.pictures) {
        // The fragments must cover the bytes without gap or overlap. If the first unit is 20 bytes
        // long, the second must begin at 20, and the end of the last must equal the buffer's size.
        size_t expectedOffset = 0;
        for (size_t n = 0; n < picture.fragmentation.size(); ++n) {
            const size_t offset = picture.fragmentation.fragmentationOffset[n];
            EXPECT_EQ(offset, expectedOffset);
            EXPECT_EQ(h264::startCodeLength(picture.bytes.data() + offset, picture.bytes.size() - offset),
                      0u);
            // The type in the fragmentation header must agree with the one in the unit's own first
            // byte.
            EXPECT_EQ(nal::nalType(picture.bytes[offset]), picture.fragmentation.fragmentationPlType[n]);
            expectedOffset = offset + picture.fragmentation.fragmentationLength[n];
        }
        EXPECT_EQ(expectedOffset, picture.bytes.size());
        EXPECT_EQ(picture.image.encodedWidth, 320u);
        EXPECT_EQ(picture.image.encodedHeight, 240u);
        EXPECT_TRUE(picture.image.completeFrame);
    }
    // At 30 fps one frame is 90000 / 30 = 3000 ticks, so picture 7 is at 21000. Its capture time
    // is 233333 µs, which gives 233 ms.
    EXPECT_EQ(encoded_.pictures[7].image.timestamp, 7u * 3000u);
    EXPECT_EQ(encoded_.pictures[7].image.captureTimeMs, 7 * 1000 / 30);
    EXPECT_EQ(encoded_.pictures[5].image.rotation, kVideoRotation_90);

    const auto decoded = decodeAll();
    ASSERT_EQ(decoded.size(), size_t(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(decoded[i].timestamp(), uint32_t(i * 3000));
        // patternBuffer yields the same bytes for the same index, so the source can be rebuilt
        // here instead of being kept. Comparing by index also catches pictures that come out in
        // the wrong order.
        EXPECT_GT(I420PSNR(*patternBuffer(320, 240, i), *decoded[i].buffer()), 30.0) << "frame " << i;
    }
}

TEST_P(EncoderTest, KeyFrameRequestForcesAnIdr) {
    ASSERT_EQ(init(codecSettings(160, 120)), WEBRTC_VIDEO_CODEC_OK);
    const std::vector<FrameType> key{kVideoFrameKey};
    const std::vector<FrameType> delta{kVideoFrameDelta};
    for (int i = 0; i < 10; ++i) {
        // Only picture 6 asks for a key frame; the others explicitly ask for a delta frame.
        encoder_->Encode(frameAt(patternBuffer(160, 120, i), i), nullptr, i == 6 ? &key : &delta);
    }
    ASSERT_EQ(encoded_.pictures.size(), 10u);
    // Picture 0 is left out because a new stream has to open with a key frame whatever was
    // requested.
    for (int i = 1; i < 10; ++i) EXPECT_EQ(encoded_.pictures[i].isKey(), i == 6) << "picture " << i;
    const auto types = encoded_.pictures[6].naluTypes();
    EXPECT_NE(std::find(types.begin(), types.end(), nal::kSps), types.end());  // decodable on its own
}

// The camera should deliver the configured size; when a frame differs it is scaled, not read out
// of bounds or refused, and the stream keeps its size.
TEST_P(EncoderTest, FrameOfAnotherSizeIsScaledToTheConfiguredSize) {
    ASSERT_EQ(init(codecSettings(320, 240)), WEBRTC_VIDEO_CODEC_OK);
    // Covers the configured size, one twice as large, one half as large, one with odd sides and
    // another shape, and then a return to the configured size.
    const std::pair<int, int> sizes[] = {{320, 240}, {640, 480}, {160, 120}, {333, 201}, {320, 240}};
    int index = 0;
    for (auto [w, h] : sizes) {
        // The scene stays at index 0 for every size; `index` only moves the timestamps on.
        ASSERT_EQ(encoder_->Encode(frameAt(patternBuffer(w, h, 0), index++), nullptr, nullptr),
                  WEBRTC_VIDEO_CODEC_OK);
    }
    const auto decoded = decodeAll();
    ASSERT_EQ(decoded.size(), std::size(sizes));
    auto expected = I420Buffer::Create(320, 240);
    // The reference for the second picture is the same 640 × 480 source scaled directly, so the
    // score measures coding loss and any difference in scaling.
    expected->scaleFrom(*patternBuffer(640, 480, 0));
    for (const auto& frame : decoded) {
        EXPECT_EQ(frame.width(), 320);
        EXPECT_EQ(frame.height(), 240);
    }
    EXPECT_GT(I420PSNR(*expected, *decoded[1].buffer()), 25.0);
}

// The output follows the rate set: high first, then low after SetRates lowers it (the scene
// would take about 1 Mbit/s left to itself).
TEST_P(EncoderTest, OutputFollowsTheRatesSet) {
    ASSERT_EQ(init(codecSettings(320, 240, 30, 1200, 2000)), WEBRTC_VIDEO_CODEC_OK);
    ASSERT_EQ(encoder_->SetRates(1200, 30), WEBRTC_VIDEO_CODEC_OK);
    // Encodes `count` pictures from `first` and returns the rate of what they added, taking 30
    // pictures as a second. For 60 pictures that add 300000 bytes: 2400 kbit over 2 s is 1200
    // kbit/s.
    auto kbpsOver = [&](int first, int count) {
        const size_t before = encoded_.totalBytes();
        for (int i = first; i < first + count; ++i) {
            encoder_->Encode(frameAt(patternBuffer(320, 240, i), i), nullptr, nullptr);
        }
        return double(encoded_.totalBytes() - before) * 8 / 1000 / (count / 30.0);
    };
    // The result is dropped because the opening key frame and the rate control's first adjustments
    // would distort it. The four runs use consecutive indices, 0 to 179, so the timestamps advance
    // evenly.
    kbpsOver(0, 30);  // settle
    const double high = kbpsOver(30, 60);
    ASSERT_EQ(encoder_->SetRates(200, 30), WEBRTC_VIDEO_CODEC_OK);
    kbpsOver(90, 30);  // settle
    const double low = kbpsOver(120, 60);
    // The set rates are six times apart, but a factor of three is enough, since rate control is
    // only approximate over two seconds. The upper bounds allow 60 % over the target: 320 and 1920
    // kbit/s.
    EXPECT_GT(high, 3 * low) << "high " << high << " low " << low;
    EXPECT_LT(low, 200 * 1.6) << "low " << low;
    EXPECT_LT(high, 1200 * 1.6) << "high " << high;
}

// The last argument makes the test names end in OpenH264 or x264 instead of an index.
INSTANTIATE_TEST_SUITE_P(BothEncoders, EncoderTest,
                         ::testing::Values(EncoderKind{"OpenH264", 0}, EncoderKind{"x264", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The factory gives x264 for any non-zero setting; a send stream passes its setting through
// CreateStreamEncoder, where only 1 selects x264.
TEST(EncoderChoiceTest, OnlyOneSelectsX264ForAStream) {
    struct Case {
        int useX264;
        bool factoryX264;
        bool streamX264;
    };
    // The values 2, -1 and 255 tell the two paths apart: the factory takes them as true, while a
    // stream falls back to OpenH264.
    const Case cases[] = {
        {0, false, false}, {1, true, true}, {2, true, false}, {-1, true, false}, {255, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.useX264);
        // `live` must not influence which encoder is chosen, so both values are tried.
        for (bool live : {false, true}) {
            auto fromFactory = VideoEncoder::Create(VideoEncoder::kH264, c.useX264, live);
            auto forStream = CreateStreamEncoder(c.useX264, live);
            ASSERT_NE(fromFactory, nullptr);
            ASSERT_NE(forStream, nullptr);
            // The factory returns the common interface, so the concrete class shows which encoder
            // was made. H264EncoderImpl is the OpenH264 one.
            EXPECT_EQ(dynamic_cast<X264EncoderImpl*>(fromFactory.get()) != nullptr, c.factoryX264);
            EXPECT_EQ(dynamic_cast<H264EncoderImpl*>(fromFactory.get()) != nullptr, !c.factoryX264);
            EXPECT_EQ(dynamic_cast<X264EncoderImpl*>(forStream.get()) != nullptr, c.streamX264);
        }
    }
    EXPECT_TRUE(H264Encoder::IsSupported());
    // Other codecs give null even with the x264 setting on, so callers have to check the pointer.
    for (auto type : {VideoEncoder::kVp8, VideoEncoder::kVp9, VideoEncoder::kUnsupportedCodec}) {
        EXPECT_EQ(VideoEncoder::Create(type, 1, false), nullptr);
    }
    // x264 keeps the interface's defaults.
    X264EncoderImpl x264;
    EXPECT_STREQ(x264.ImplementationName(), "unknown");
    EXPECT_EQ(x264.SetPeriodicKeyFrames(true), -1);
    EXPECT_FALSE(x264.SupportsNativeHandle());
}

}  // namespace
