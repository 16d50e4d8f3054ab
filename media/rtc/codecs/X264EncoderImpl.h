// The x264-based H.264 encoder: preset "faster", tune "zerolatency", baseline profile, constant
// rate factor under a VBV cap at the maximum bitrate, a key frame at least every three seconds and
// parameter sets before each one. Key-frame requests force an IDR at most once every 2 seconds.
//
// Frames of another size than configured are scaled to the configured size; the output buffer
// grows when a picture's NAL units exceed one I420 picture.
#pragma once

#include "media/rtc/codecs/H264Common.h"
#include "media/rtc/codecs/VideoEncoder.h"

#include <cstdint>
#include <memory>

extern "C" {
#include <x264.h>
}

namespace webrtc {

class X264EncoderImpl : public VideoEncoder {
public:
    X264EncoderImpl() = default;
    ~X264EncoderImpl() override;

    int32_t InitEncode(const VideoCodec* codecSettings, int32_t numberOfCores,
                       size_t maxPayloadSize) override;
    int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* callback) override;
    int32_t Release() override;
    int32_t Encode(const VideoFrame& frame, const CodecSpecificInfo* codecSpecificInfo,
                   const std::vector<FrameType>* frameTypes) override;
    int32_t SetChannelParameters(uint32_t packetLoss, int64_t rtt) override;
    int32_t SetRates(uint32_t bitrate, uint32_t framerate) override;

    // Current x264 settings, for inspection.
    const x264_param_t& parameters() const { return params_; }
    // The next picture's timestamp (90 kHz units, from 0 at InitEncode).
    int64_t pictureTimestamp() const { return pictureTimestamp_; }
    bool initialized() const { return initialized_; }

    X264EncoderImpl(const X264EncoderImpl&) = delete;
    X264EncoderImpl& operator=(const X264EncoderImpl&) = delete;

private:
    VideoCodec codec_;
    x264_param_t params_{};
    x264_t* encoder_ = nullptr;
    x264_picture_t inputPicture_{};
    bool inputAllocated_ = false;
    x264_picture_t outputPicture_{};
    x264_nal_t* nals_ = nullptr;
    int nalCount_ = 0;
    h264::EncodedOutput output_;
    EncodedImageCallback* callback_ = nullptr;
    int64_t pictureTimestamp_ = 0;
    uint32_t framerate_ = 0;
    int64_t lastForcedIdrSeconds_ = 0;
    bool initialized_ = false;
    std::shared_ptr<I420Buffer> scaled_;
};

}  // namespace webrtc
