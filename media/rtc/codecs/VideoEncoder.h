// The video encoder interface the send stream drives, and the callback that receives its output.
// An encoder is used from one thread (the stream's encoder thread) and takes no locks.
#pragma once

#include "media/rtc/codecs/EncodedImage.h"
#include "media/rtc/codecs/VideoCodec.h"
#include "media/rtc/video/VideoFrame.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace webrtc {

class EncodedImageCallback {
public:
    struct Result {
        enum Error { OK, ERROR_SEND_FAILED };
        Error error = OK;
        uint32_t frameId = 0;  // the RTP timestamp the image went out with
    };
    virtual ~EncodedImageCallback() = default;
    // Called on the encoder's thread for every encoded picture; `encodedImage.buffer` is valid only
    // during the call.
    virtual Result OnEncodedImage(const EncodedImage& encodedImage,
                                  const CodecSpecificInfo* codecSpecificInfo,
                                  const RTPFragmentationHeader* fragmentation) = 0;
};

class VideoEncoder {
public:
    enum EncoderType {
        kH264,
        kVp8,
        kVp9,
        kUnsupportedCodec,
    };

    // The factory: an H.264 encoder (x264 when useX264 is non-zero, else OpenH264), owned by the
    // caller; null for the types not built in (VP8, VP9, unsupported). `live` is not used.
    static std::unique_ptr<VideoEncoder> Create(EncoderType type, int useX264, bool live);

    virtual ~VideoEncoder() = default;

    // Result codes: WEBRTC_VIDEO_CODEC_OK, _ERROR, _ERR_PARAMETER, _UNINITIALIZED (VideoCodec.h).
    virtual int32_t InitEncode(const VideoCodec* codecSettings, int32_t numberOfCores,
                               size_t maxPayloadSize) = 0;
    virtual int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* callback) = 0;
    virtual int32_t Release() = 0;
    // `frameTypes`: the requested type is its first element; none (or null) means delta.
    virtual int32_t Encode(const VideoFrame& frame, const CodecSpecificInfo* codecSpecificInfo,
                           const std::vector<FrameType>* frameTypes) = 0;
    virtual int32_t SetChannelParameters(uint32_t packetLoss, int64_t rtt) = 0;
    // Bitrate in kbit/s, frame rate in frames per second.
    virtual int32_t SetRates(uint32_t bitrate, uint32_t framerate) = 0;

    virtual int32_t SetPeriodicKeyFrames(bool) { return -1; }
    virtual bool SupportsNativeHandle() const { return false; }
    virtual const char* ImplementationName() const { return "unknown"; }
    virtual void OnDroppedFrame() {}
};

}  // namespace webrtc
