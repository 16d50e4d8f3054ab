// FFmpeg's H.264 decoder behind the decoder interface: refusals, both input forms, recovery from
// garbage and from lost pictures at the next key frame, and a change of picture size.
#include "media/rtc/codecs/H264Decoder.h"

#include "media/rtc/codecs/H264EncoderImpl.h"
#include "media/rtc/tests/CodecTestSupport.h"
#include "media/rtc/video/FrameConversion.h"
#include "platform/av/FfmpegLibraries.h"
#include "platform/tests/av/MappedFfmpegLibraries.h"

#include <gtest/gtest.h>

using namespace webrtc;

namespace {

using orvi::test::CollectingDecoderCallback;
using orvi::test::CollectingEncoderCallback;
using orvi::test::EncodedPicture;

// `count` pictures of the test scene at width × height; key frames where `keyAt` says.
std::vector<EncodedPicture> encodeScene(int width, int height, int count, std::vector<int> keyAt = {}) {
    // Uses the OpenH264 class directly, so preparing test pictures doesn't involve FFmpeg; the
    // loading tests at the end depend on that.
    H264EncoderImpl encoder;
    CollectingEncoderCallback encoded;
    const VideoCodec codec = orvi::test::codecSettings(width, height);
    EXPECT_EQ(encoder.InitEncode(&codec, 1, 1200), WEBRTC_VIDEO_CODEC_OK);
    encoder.RegisterEncodeCompleteCallback(&encoded);
    const std::vector<FrameType> key{kVideoFrameKey};
    for (int i = 0; i < count; ++i) {
        // Without a forced key frame the frame types are null and the encoder decides for itself.
        // Picture 0 is a key frame without being listed in `keyAt`.
        const bool forceKey = std::find(keyAt.begin(), keyAt.end(), i) != keyAt.end();
        encoder.Encode(orvi::test::frameAt(orvi::test::patternBuffer(width, height, i), i), nullptr,
                       forceKey ? &key : nullptr);
    }
    // The move is needed because a member of a local isn't moved implicitly. A copy would give
    // every picture new `bytes` while its image.buffer still pointed at the old ones, which are
    // freed on return; moving the vector leaves the elements where they are.
    return std::move(encoded.pictures);
}

// The picture as an Annex B stream with the given start-code length.
std::vector<uint8_t> annexB(const EncodedPicture& picture, size_t startCode) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < picture.fragmentation.size(); ++i) {
        // A start code is zeros followed by a 1, so 3 gives 00 00 01 and 4 gives 00 00 00 01.
        // `startCode` must be at least 1, or the unsigned subtraction wraps.
        out.insert(out.end(), startCode - 1, 0);
        out.push_back(1);
        const auto* nalu = picture.bytes.data() + picture.fragmentation.fragmentationOffset[i];
        out.insert(out.end(), nalu, nalu + picture.fragmentation.fragmentationLength[i]);
    }
    return out;
}

// Holds a decoder that is already started and has its callback, so that each test can feed it
// pictures at once and look at decoded_.frames.
class H264DecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(decoder_.InitDecode(nullptr, 1), WEBRTC_VIDEO_CODEC_OK);
        decoder_.RegisterDecodeCompleteCallback(&decoded_);
    }
    // The encoders' form: the units lie back to back without start codes and the fragmentation
    // header locates them.
    int32_t decode(const EncodedPicture& picture) {
        return decoder_.Decode(picture.image, false, &picture.fragmentation, nullptr, 0);
    }
    // The Annex B form: without a fragmentation header the start codes are all that marks the
    // units. The image only borrows `bytes`, which may be a temporary that is gone after the call.
    int32_t decodeBytes(const std::vector<uint8_t>& bytes, uint32_t timestamp = 0) {
        EncodedImage image;
        image.buffer = bytes.data();
        image.length = bytes.size();
        image.timestamp = timestamp;
        return decoder_.Decode(image, false, nullptr, nullptr, 0);
    }

    H264Decoder decoder_;
    CollectingDecoderCallback decoded_;
};

TEST_F(H264DecoderTest, RefusesEmptyInputAndCallsBeforeItIsReady) {
    const auto pictures = encodeScene(64, 48, 1);
    // The first attempt has neither buffer nor length; the second has a buffer but still a length
    // of 0. Both must be refused.
    EncodedImage empty;
    EXPECT_EQ(decoder_.Decode(empty, false, nullptr, nullptr, 0), WEBRTC_VIDEO_CODEC_ERR_PARAMETER);
    const uint8_t byte = 0x65;
    empty.buffer = &byte;
    EXPECT_EQ(decoder_.Decode(empty, false, nullptr, nullptr, 0), WEBRTC_VIDEO_CODEC_ERR_PARAMETER);
    // Without start codes the NAL units cannot be found unless a fragmentation header locates them.
    EXPECT_EQ(decoder_.Decode(pictures[0].image, false, nullptr, nullptr, 0),
              WEBRTC_VIDEO_CODEC_ERR_PARAMETER);
    RTPFragmentationHeader outside;
    // The fragment claims one byte more than the image holds, so it has to be refused before it is
    // read.
    outside.add(0, pictures[0].bytes.size() + 1, nal::kIdr);
    EXPECT_EQ(decoder_.Decode(pictures[0].image, false, &outside, nullptr, 0),
              WEBRTC_VIDEO_CODEC_ERR_PARAMETER);

    H264Decoder fresh;
    // A missing InitDecode and a missing callback give the same error, so they are checked one
    // after the other on a decoder of its own; the fixture's has both.
    EXPECT_EQ(fresh.Decode(pictures[0].image, false, &pictures[0].fragmentation, nullptr, 0),
              WEBRTC_VIDEO_CODEC_UNINITIALIZED);
    ASSERT_EQ(fresh.InitDecode(nullptr, 1), WEBRTC_VIDEO_CODEC_OK);
    EXPECT_EQ(fresh.Decode(pictures[0].image, false, &pictures[0].fragmentation, nullptr, 0),
              WEBRTC_VIDEO_CODEC_UNINITIALIZED);  // no callback
    VideoCodec vp8;
    vp8.codecType = kVideoCodecVP8;
    EXPECT_EQ(fresh.InitDecode(&vp8, 1), WEBRTC_VIDEO_CODEC_ERR_PARAMETER);
    // None of the refusals may have handed a picture to the callback.
    EXPECT_TRUE(decoded_.frames.empty());
}

// Annex B with 3- or 4-byte start codes and the encoders' form (fragmentation header) decode to
// the same picture, carrying the image's timestamp and rotation.
TEST_F(H264DecoderTest, AcceptsBothInputFormsAndKeepsTimestampAndRotation) {
    const auto pictures = encodeScene(96, 64, 2);
    // The copy's image.buffer still points into pictures[0].bytes, which is fine here because
    // `pictures` outlives it.
    EncodedPicture rotated = pictures[0];
    rotated.image.rotation = kVideoRotation_270;
    rotated.image.timestamp = 4242;
    ASSERT_EQ(decode(rotated), WEBRTC_VIDEO_CODEC_OK);
    // The same decoder now gets the other form, so the two may be mixed within one stream.
    ASSERT_EQ(decodeBytes(annexB(pictures[1], 3), 7), WEBRTC_VIDEO_CODEC_OK);
    ASSERT_EQ(decoded_.frames.size(), 2u);
    EXPECT_EQ(decoded_.frames[0].timestamp(), 4242u);
    EXPECT_EQ(decoded_.frames[0].rotation(), kVideoRotation_270);
    EXPECT_EQ(decoded_.frames[1].timestamp(), 7u);

    // Decoding restarts from picture 0 in a second decoder, because picture 1 can't be relied on
    // to decode without it.
    H264Decoder other;
    CollectingDecoderCallback otherDecoded;
    other.InitDecode(nullptr, 1);
    other.RegisterDecodeCompleteCallback(&otherDecoded);
    for (const auto& picture : pictures) {
        const auto bytes = annexB(picture, 4);
        EncodedImage image = picture.image;
        image.buffer = bytes.data();
        image.length = bytes.size();
        ASSERT_EQ(other.Decode(image, false, nullptr, nullptr, 0), WEBRTC_VIDEO_CODEC_OK);
    }
    ASSERT_EQ(otherDecoded.frames.size(), 2u);
    // Picture 1 went in with 3-byte codes in one decoder and 4-byte codes in the other; the pixels
    // must not differ.
    EXPECT_DOUBLE_EQ(I420PSNR(*decoded_.frames[1].buffer(), *otherDecoded.frames[1].buffer()), 48.0);
}

TEST_F(H264DecoderTest, ParameterSetsAloneGiveNoPicture) {
    const auto pictures = encodeScene(64, 48, 1);
    const auto& key = pictures[0];
    EncodedPicture parameterSets;
    for (size_t i = 0; i < key.fragmentation.size(); ++i) {
        const uint8_t type = key.fragmentation.fragmentationPlType[i];
        if (type != nal::kSps && type != nal::kPps) continue;
        const auto* nalu = key.bytes.data() + key.fragmentation.fragmentationOffset[i];
        // The offset is the number of bytes gathered so far, so add() has to come before the unit
        // is appended.
        parameterSets.fragmentation.add(parameterSets.bytes.size(), key.fragmentation.fragmentationLength[i],
                                        type);
        parameterSets.bytes.insert(parameterSets.bytes.end(), nalu,
                                   nalu + key.fragmentation.fragmentationLength[i]);
    }
    // Set only after the loop, because each insert may move the bytes to another place.
    parameterSets.image.buffer = parameterSets.bytes.data();
    parameterSets.image.length = parameterSets.bytes.size();
    ASSERT_EQ(parameterSets.fragmentation.size(), 2u);
    // Parameter sets are valid input that yields no picture, so the result is neither OK nor an
    // error. The key frame that follows must still decode.
    EXPECT_EQ(decode(parameterSets), WEBRTC_VIDEO_CODEC_NO_OUTPUT);
    EXPECT_EQ(decode(key), WEBRTC_VIDEO_CODEC_OK);
}

// Garbage and a truncated picture are refused or give nothing; the next key frame decodes
// cleanly, and so does a key frame after lost pictures.
TEST_F(H264DecoderTest, RecoversAtTheNextKeyFrame) {
    // Picture 8 is forced to be a key frame so that decoding can resume there after the gap.
    const auto pictures = encodeScene(160, 120, 12, {8});
    ASSERT_TRUE(pictures[8].isKey());

    // 0x65 has NAL type 5 in its low five bits, so the data passes for an IDR slice and reaches
    // the decoder as one. The bytes after it follow a fixed formula, 11, 48, 85 and so on, which
    // makes every run the same.
    std::vector<uint8_t> garbage{0, 0, 0, 1, 0x65};
    for (int i = 0; i < 200; ++i) garbage.push_back(uint8_t(i * 37 + 11));
    EXPECT_NE(decodeBytes(garbage), WEBRTC_VIDEO_CODEC_OK);
    auto truncated = annexB(pictures[0], 4);
    truncated.resize(truncated.size() / 3);
    // The result isn't checked, because a third of a picture may give an error or a damaged frame.
    // Whatever came out is cleared next, so that the later count covers intact pictures only.
    decodeBytes(truncated);
    decoded_.frames.clear();

    // Picture 0 is a key frame, so it also has to clear away what the bad input left in the
    // decoder.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(decode(pictures[i]), WEBRTC_VIDEO_CODEC_OK);
    // Pictures 4 to 7 are lost.
    for (int i = 8; i < 12; ++i) ASSERT_EQ(decode(pictures[i]), WEBRTC_VIDEO_CODEC_OK) << i;
    ASSERT_EQ(decoded_.frames.size(), 8u);
    for (size_t n = 4; n < 8; ++n) {
        // With 4 to 7 missing, frames 4 to 7 of the output are pictures 8 to 11, hence the shift
        // by 4. The score shows that they don't draw on the lost ones.
        const int index = int(n) + 4;
        EXPECT_GT(I420PSNR(*orvi::test::patternBuffer(160, 120, index), *decoded_.frames[n].buffer()), 30.0)
            << index;
    }
}

TEST_F(H264DecoderTest, FollowsAChangeOfPictureSize) {
    const auto small = encodeScene(64, 48, 2);
    const auto large = encodeScene(176, 144, 2);
    // Both streams go through one decoder with no InitDecode between them. Each comes from its own
    // encoder and so opens with a key frame and parameter sets that state its size. Frames 0 and 1
    // are the small ones, 2 and 3 the large.
    for (const auto* stream : {&small, &large}) {
        for (const auto& picture : *stream) ASSERT_EQ(decode(picture), WEBRTC_VIDEO_CODEC_OK);
    }
    ASSERT_EQ(decoded_.frames.size(), 4u);
    EXPECT_EQ(decoded_.frames[1].width(), 64);
    EXPECT_EQ(decoded_.frames[2].width(), 176);
    EXPECT_EQ(decoded_.frames[3].height(), 144);
}

// libavcodec is loaded by the first decoder, not at the program's start (each test runs in a
// process of its own).
class H264DecoderLoadingTest : public ::testing::Test {
protected:
    // InitDecode's result; the decoder hands its pictures to decoded_.
    int32_t start() {
        const int32_t started = decoder_.InitDecode(nullptr, 1);
        // Registered even when InitDecode failed, so that a later refusal to decode is due to the
        // failed start and not to a missing callback.
        decoder_.RegisterDecodeCompleteCallback(&decoded_);
        return started;
    }
    int32_t decodeFirst() {
        return decoder_.Decode(pictures_[0].image, false, &pictures_[0].fragmentation, nullptr, 0);
    }

    const std::vector<EncodedPicture> pictures_ = encodeScene(64, 48, 1);  // OpenH264, not FFmpeg
    H264Decoder decoder_;
    CollectingDecoderCallback decoded_;
};

TEST_F(H264DecoderLoadingTest, FfmpegIsMappedOnceADecoderStarts) {
    // The pictures have already been encoded and decoder_ constructed by now, so this also shows
    // that neither of them loads FFmpeg.
    EXPECT_EQ(orvi::test::mappedFfmpegLibraries(), std::set<std::string>{});
    ASSERT_EQ(start(), WEBRTC_VIDEO_CODEC_OK);
    EXPECT_EQ(decodeFirst(), WEBRTC_VIDEO_CODEC_OK);
    EXPECT_EQ(decoded_.frames.size(), 1u);
    EXPECT_EQ(orvi::test::mappedFfmpegLibraries(), orvi::test::kAllFfmpegLibraries);
}

TEST_F(H264DecoderLoadingTest, WithoutLibavcodecTheDecoderFailsToStart) {
    // Has to come before start(), since the first decoder to start is what loads the library. The
    // name is one that can't be found.
    ASSERT_TRUE(platform::setFfmpegLibraryFile("libavcodec", "libavcodec.so.0-missing"));
    EXPECT_EQ(start(), WEBRTC_VIDEO_CODEC_ERROR);
    EXPECT_EQ(decodeFirst(), WEBRTC_VIDEO_CODEC_UNINITIALIZED);
    // Release must succeed even though the decoder never started.
    EXPECT_EQ(decoder_.Release(), WEBRTC_VIDEO_CODEC_OK);
    // Asserted first because the next line dereferences it. The message has to name the file that
    // was tried.
    ASSERT_TRUE(platform::ffmpegLoadFailure());
    EXPECT_NE(platform::ffmpegLoadFailure()->find("libavcodec.so.0-missing"), std::string::npos);
}

}  // namespace
