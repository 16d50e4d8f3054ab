// Codec settings an encoder or decoder is initialised with, and the result codes of the video
// codec interfaces.
#pragma once

#include <cstdint>
#include <string>

namespace webrtc {

// Result codes of VideoEncoder and VideoDecoder operations.
constexpr int32_t WEBRTC_VIDEO_CODEC_NO_OUTPUT = 1;  // accepted; nothing to hand on yet
constexpr int32_t WEBRTC_VIDEO_CODEC_OK = 0;
constexpr int32_t WEBRTC_VIDEO_CODEC_ERROR = -1;
constexpr int32_t WEBRTC_VIDEO_CODEC_MEMORY = -3;
constexpr int32_t WEBRTC_VIDEO_CODEC_ERR_PARAMETER = -4;
constexpr int32_t WEBRTC_VIDEO_CODEC_UNINITIALIZED = -7;

enum VideoCodecType {
    kVideoCodecVP8,
    kVideoCodecVP9,
    kVideoCodecH264,
    kVideoCodecUnknown,
};

// Bitrates in kbit/s, as the engine passes them.
struct VideoCodec {
    VideoCodecType codecType = kVideoCodecH264;
    std::string plName = "H264";
    uint8_t plType = 127;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t startBitrate = 0;
    uint32_t maxBitrate = 0;
    uint32_t minBitrate = 0;
    uint32_t targetBitrate = 0;
    uint32_t maxFramerate = 0;
    uint32_t qpMax = 52;
};

}  // namespace webrtc
