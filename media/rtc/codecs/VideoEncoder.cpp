/*
 * Forwards H.264 requests to H264Encoder and returns null for other types, so callers must check
 * the result.
 */
#include "media/rtc/codecs/VideoEncoder.h"

#include "media/rtc/codecs/H264Encoder.h"

namespace webrtc {

std::unique_ptr<VideoEncoder> VideoEncoder::Create(EncoderType type, int useX264, bool live) {
    if (type == kH264 && H264Encoder::IsSupported()) return H264Encoder::Create(useX264, live);
    return nullptr;
}

}  // namespace webrtc
