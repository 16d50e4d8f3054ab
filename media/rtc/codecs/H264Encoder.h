// The encoder choice. The factory gives x264 for any non-zero useX264; a send stream chooses
// with its setting through CreateStreamEncoder, where only useX264 = 1 selects x264.
#pragma once

#include "media/rtc/codecs/VideoEncoder.h"

#include <memory>

namespace webrtc {

class H264Encoder {
public:
    // Always true in this build.
    static bool IsSupported();
    // A new X264EncoderImpl when useX264 is non-zero, else the OpenH264-based H264EncoderImpl.
    // `live` is not used.
    static std::unique_ptr<VideoEncoder> Create(int useX264, bool live);
};

// The send stream's encoder for its codec setting: H.264, x264 when useX264 is exactly 1.
std::unique_ptr<VideoEncoder> CreateStreamEncoder(int useX264, bool live);

}  // namespace webrtc
