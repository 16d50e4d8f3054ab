// The H.264 decoder: FFmpeg's libavcodec, one thread, no frame delay. It takes Annex B access
// units, or NAL units without start codes located by a fragmentation header (as the encoders
// produce them), and hands every picture to the callback with the image's RTP timestamp and
// rotation. Corrupt input answers WEBRTC_VIDEO_CODEC_ERROR and the next key frame recovers.
#pragma once

#include "media/rtc/codecs/VideoDecoder.h"

#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace webrtc {

class H264Decoder : public VideoDecoder {
public:
    static std::unique_ptr<H264Decoder> Create();

    H264Decoder();
    ~H264Decoder() override;

    int32_t InitDecode(const VideoCodec* codecSettings, int32_t numberOfCores) override;
    int32_t Decode(const EncodedImage& inputImage, bool missingFrames,
                   const RTPFragmentationHeader* fragmentation, const CodecSpecificInfo* codecSpecificInfo,
                   int64_t renderTimeMs) override;
    int32_t RegisterDecodeCompleteCallback(DecodedImageCallback* callback) override;
    int32_t Release() override;
    const char* ImplementationName() const override { return "FFmpeg"; }

    H264Decoder(const H264Decoder&) = delete;
    H264Decoder& operator=(const H264Decoder&) = delete;

private:
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<uint8_t> input_;
    DecodedImageCallback* callback_ = nullptr;
};

}  // namespace webrtc
