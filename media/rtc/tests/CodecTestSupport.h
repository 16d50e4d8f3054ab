// Shared by the codec tests and the codec benchmark: synthetic pictures, and callbacks that keep
// what an encoder or decoder hands out.
#pragma once

#include "media/rtc/call/Call.h"
#include "media/rtc/codecs/H264Common.h"
#include "media/rtc/codecs/VideoDecoder.h"
#include "media/rtc/codecs/VideoEncoder.h"
#include "media/rtc/rtp/EncodedVideoFrame.h"
#include "media/rtc/video/I420Buffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orvi::test {

// An encoder configuration's stream factory that answers one fixed stream, whatever the source.
struct FixedStreamFactory : webrtc::VideoEncoderConfig::VideoStreamFactoryInterface {
    explicit FixedStreamFactory(webrtc::VideoStream stream) : stream(stream) {}
    std::vector<webrtc::VideoStream> CreateEncoderStreams(int, int,
                                                          const webrtc::VideoEncoderConfig&) override {
        return {stream};
    }
    webrtc::VideoStream stream;
};

using webrtc::CodecSpecificInfo;
using webrtc::DecodedImageCallback;
using webrtc::EncodedImage;
using webrtc::EncodedImageCallback;
using webrtc::EncodedVideoFrame;
using webrtc::I420Buffer;
using webrtc::RTPFragmentationHeader;
using webrtc::VideoCodec;
using webrtc::VideoFrame;

// Picture `index` of a moving scene: a drifting colour gradient, a bright box crossing it and a
// fine checker texture — enough motion and detail for an encoder to work on, the same bytes on
// every call.
inline std::shared_ptr<I420Buffer> patternBuffer(int width, int height, int index) {
    auto buffer = I420Buffer::Create(width, height);
    const int boxSize = std::max(4, width / 6);
    const int boxX = (index * 7) % std::max(1, width - boxSize);
    const int boxY = (index * 3) % std::max(1, height - boxSize);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = buffer->mutableDataY() + y * buffer->strideY();
        for (int x = 0; x < width; ++x) {
            int value = (x + y + index * 2) % 200 + 20;
            if (((x / 4) + (y / 4)) % 2 == 0) value += 16;
            if (x >= boxX && x < boxX + boxSize && y >= boxY && y < boxY + boxSize) value = 235;
            row[x] = uint8_t(value);
        }
    }
    for (int y = 0; y < buffer->chromaHeight(); ++y) {
        uint8_t* u = buffer->mutableDataU() + y * buffer->strideU();
        uint8_t* v = buffer->mutableDataV() + y * buffer->strideV();
        for (int x = 0; x < buffer->chromaWidth(); ++x) {
            u[x] = uint8_t(64 + (x * 2 + index) % 128);
            v[x] = uint8_t(64 + (y * 2 + index) % 128);
        }
    }
    return buffer;
}

// A 30 fps frame with the RTP timestamp and capture time of picture `index`.
inline VideoFrame frameAt(std::shared_ptr<I420Buffer> buffer, int index, int fps = 30) {
    VideoFrame frame(std::move(buffer), webrtc::kVideoRotation_0, int64_t(index) * 1000000 / fps);
    frame.setTimestamp(uint32_t(index * (90000 / fps)));
    return frame;
}

inline VideoCodec codecSettings(int width, int height, uint32_t maxFramerate = 30, uint32_t startKbps = 500,
                                uint32_t maxKbps = 1500) {
    VideoCodec codec;
    codec.width = uint16_t(width);
    codec.height = uint16_t(height);
    codec.maxFramerate = maxFramerate;
    codec.startBitrate = startKbps;
    codec.targetBitrate = startKbps;
    codec.maxBitrate = maxKbps;
    codec.minBitrate = 50;
    return codec;
}

// One encoded picture as the callback saw it, with its bytes copied.
struct EncodedPicture {
    std::vector<uint8_t> bytes;
    RTPFragmentationHeader fragmentation;
    EncodedImage image;  // buffer points into `bytes`

    // The NAL unit types in order.
    std::vector<uint8_t> naluTypes() const {
        std::vector<uint8_t> types;
        for (size_t i = 0; i < fragmentation.size(); ++i)
            types.push_back(fragmentation.fragmentationPlType[i]);
        return types;
    }
    bool isKey() const { return image.frameType == webrtc::kVideoFrameKey; }
};

// The encoded image of a frame the receiving side assembled (Annex B).
inline EncodedImage imageOf(const EncodedVideoFrame& frame) {
    EncodedImage image;
    image.buffer = frame.data.data();
    image.length = frame.data.size();
    image.timestamp = frame.rtpTimestamp;
    image.frameType = frame.keyFrame ? webrtc::kVideoFrameKey : webrtc::kVideoFrameDelta;
    image.completeFrame = true;
    return image;
}

class CollectingEncoderCallback : public EncodedImageCallback {
public:
    Result OnEncodedImage(const EncodedImage& image, const CodecSpecificInfo*,
                          const RTPFragmentationHeader* fragmentation) override {
        EncodedPicture picture;
        picture.bytes.assign(image.buffer, image.buffer + image.length);
        if (fragmentation) picture.fragmentation = *fragmentation;
        picture.image = image;
        pictures.push_back(std::move(picture));
        pictures.back().image.buffer = pictures.back().bytes.data();
        return {Result::OK, image.timestamp};
    }
    size_t totalBytes() const {
        size_t sum = 0;
        for (const auto& p : pictures) sum += p.bytes.size();
        return sum;
    }
    std::vector<EncodedPicture> pictures;
};

class CollectingDecoderCallback : public DecodedImageCallback {
public:
    int32_t Decoded(VideoFrame& frame, std::optional<uint8_t>) override {
        frames.push_back(frame);
        return 0;
    }
    std::vector<VideoFrame> frames;
};

}  // namespace orvi::test
