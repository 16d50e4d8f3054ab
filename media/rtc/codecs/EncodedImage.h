// What an encoder produces and a decoder consumes: one access unit (all NAL units of one picture)
// with its description, the fragmentation header that locates each NAL unit in it, and the
// codec-specific record handed along with it.
#pragma once

#include "media/rtc/codecs/VideoCodec.h"
#include "media/rtc/video/VideoRotation.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {

enum FrameType {
    kEmptyFrame,
    kVideoFrameKey,
    kVideoFrameDelta,
};

// The bytes are not owned: an encoder points into its own output buffer (valid during the
// callback), a receiver into its assembled frame.
struct EncodedImage {
    const uint8_t* buffer = nullptr;
    size_t length = 0;
    uint32_t encodedWidth = 0;
    uint32_t encodedHeight = 0;
    uint32_t timestamp = 0;  // RTP timestamp, 90 kHz
    int64_t captureTimeMs = 0;
    FrameType frameType = kVideoFrameDelta;
    VideoRotation rotation = kVideoRotation_0;
    bool completeFrame = false;
    int qp = -1;
};

// One entry per NAL unit of an encoded image: its offset and length in the image's buffer (start
// code excluded), its payload type (the NAL unit type for H.264) and time difference.
struct RTPFragmentationHeader {
    std::vector<size_t> fragmentationOffset;
    std::vector<size_t> fragmentationLength;
    std::vector<uint8_t> fragmentationPlType;
    std::vector<uint8_t> fragmentationTimeDiff;

    size_t size() const { return fragmentationOffset.size(); }
    void clear() {
        fragmentationOffset.clear();
        fragmentationLength.clear();
        fragmentationPlType.clear();
        fragmentationTimeDiff.clear();
    }
    void add(size_t offset, size_t length, uint8_t plType, uint8_t timeDiff = 0) {
        fragmentationOffset.push_back(offset);
        fragmentationLength.push_back(length);
        fragmentationPlType.push_back(plType);
        fragmentationTimeDiff.push_back(timeDiff);
    }
};

// H.264 packetization mode 1: single NAL units, STAP-A and FU-A.
struct CodecSpecificInfoH264 {
    uint8_t packetizationMode = 1;
};

struct CodecSpecificInfo {
    VideoCodecType codecType = kVideoCodecH264;
    CodecSpecificInfoH264 H264;
};

}  // namespace webrtc
