/*
 * Picks the encoder class behind the VideoEncoder interface.
 */
#include "media/rtc/codecs/H264Encoder.h"

#include "media/rtc/codecs/H264EncoderImpl.h"
#include "media/rtc/codecs/X264EncoderImpl.h"

namespace webrtc {

bool H264Encoder::IsSupported() {
    return true;
}

std::unique_ptr<VideoEncoder> H264Encoder::Create(int useX264, bool) {
    if (useX264 != 0) return std::make_unique<X264EncoderImpl>();
    return std::make_unique<H264EncoderImpl>();
}

// Any value other than 1 becomes 0 here, so 2 gives OpenH264, whereas passing 2 to
// H264Encoder::Create directly gives x264.
std::unique_ptr<VideoEncoder> CreateStreamEncoder(int useX264, bool live) {
    return VideoEncoder::Create(VideoEncoder::kH264, useX264 == 1 ? 1 : 0, live);
}

}  // namespace webrtc
