// The video decoder interface the receive stream drives, and the callback that receives its
// pictures. A decoder is used from one thread (the stream's decode thread) and takes no locks.
#pragma once

#include "media/rtc/codecs/EncodedImage.h"
#include "media/rtc/codecs/VideoCodec.h"
#include "media/rtc/video/VideoFrame.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace webrtc {

class DecodedImageCallback {
public:
    virtual ~DecodedImageCallback() = default;
    // One decoded picture, with the RTP timestamp and rotation of its encoded image; `qp` when the
    // decoder knows it.
    virtual int32_t Decoded(VideoFrame& decodedImage, std::optional<uint8_t> qp) = 0;
};

class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;

    // `codecSettings` may be null (the size comes from the stream).
    virtual int32_t InitDecode(const VideoCodec* codecSettings, int32_t numberOfCores) = 0;
    // `missingFrames`: frames before this one were lost. `fragmentation` may locate NAL units
    // stored without start codes. Returns WEBRTC_VIDEO_CODEC_OK when a picture went to the
    // callback, _NO_OUTPUT when the input held none (parameter sets only), _ERROR when it could
    // not be decoded, _ERR_PARAMETER for an empty image, _UNINITIALIZED before InitDecode or
    // without a callback.
    virtual int32_t Decode(const EncodedImage& inputImage, bool missingFrames,
                           const RTPFragmentationHeader* fragmentation,
                           const CodecSpecificInfo* codecSpecificInfo, int64_t renderTimeMs) = 0;
    virtual int32_t RegisterDecodeCompleteCallback(DecodedImageCallback* callback) = 0;
    virtual int32_t Release() = 0;
    virtual const char* ImplementationName() const { return "unknown"; }
};

}  // namespace webrtc
