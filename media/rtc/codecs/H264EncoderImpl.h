// The OpenH264-based H.264 encoder: real-time camera mode, bitrate rate control under the maximum
// bitrate, one slice per picture (the packetizer fragments), CAVLC (constrained baseline), a key
// frame at least every three seconds. Every key-frame request forces an IDR.
//
// Its output has the form of the x264 encoder's: NAL units without start codes, one fragmentation
// entry each. Frames of another size than configured are scaled to the configured size.
#pragma once

#include "media/rtc/codecs/H264Common.h"
#include "media/rtc/codecs/VideoEncoder.h"

#include <cstdint>
#include <memory>

class ISVCEncoder;

namespace webrtc {

class H264EncoderImpl : public VideoEncoder {
public:
    H264EncoderImpl() = default;
    ~H264EncoderImpl() override;

    int32_t InitEncode(const VideoCodec* codecSettings, int32_t numberOfCores,
                       size_t maxPayloadSize) override;
    int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* callback) override;
    int32_t Release() override;
    int32_t Encode(const VideoFrame& frame, const CodecSpecificInfo* codecSpecificInfo,
                   const std::vector<FrameType>* frameTypes) override;
    int32_t SetChannelParameters(uint32_t packetLoss, int64_t rtt) override;
    int32_t SetRates(uint32_t bitrate, uint32_t framerate) override;
    const char* ImplementationName() const override { return "OpenH264"; }

    // The target bitrate (kbit/s) and frame rate last given to OpenH264.
    uint32_t targetBitrate() const { return targetBitrate_; }
    uint32_t framerate() const { return framerate_; }

    H264EncoderImpl(const H264EncoderImpl&) = delete;
    H264EncoderImpl& operator=(const H264EncoderImpl&) = delete;

private:
    VideoCodec codec_;
    ISVCEncoder* encoder_ = nullptr;
    h264::EncodedOutput output_;
    EncodedImageCallback* callback_ = nullptr;
    uint32_t targetBitrate_ = 0;
    uint32_t framerate_ = 0;
    std::shared_ptr<I420Buffer> scaled_;
};

}  // namespace webrtc
