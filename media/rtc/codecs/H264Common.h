// Pieces both H.264 encoders and the decoder share: settings checks, start codes, the output
// buffer with its fragmentation header, and fitting an input frame to the configured size. NAL
// unit types and Annex B splitting are the RTP layer's (`nal`, rtp/H264Nal.h).
#pragma once

#include "media/rtc/codecs/EncodedImage.h"
#include "media/rtc/codecs/VideoCodec.h"
#include "media/rtc/codecs/VideoEncoder.h"
#include "media/rtc/rtp/H264Nal.h"
#include "media/rtc/video/I420Buffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace webrtc::h264 {

// 4 when `data` begins 00 00 00 01, 3 when it begins 00 00 01, else 0.
size_t startCodeLength(const uint8_t* data, size_t size);

// The checks of InitEncode shared by both encoders: settings present, frame rate above 0, a
// maximum bitrate (when set) not below the start bitrate, a picture size, at least one core.
// WEBRTC_VIDEO_CODEC_OK or WEBRTC_VIDEO_CODEC_ERR_PARAMETER.
int32_t checkEncoderSettings(const VideoCodec* codecSettings, int32_t numberOfCores);

// The first requested type, or delta when none is given.
FrameType requestedFrameType(const std::vector<FrameType>* frameTypes);

// The picture an encoder configured for width × height encodes from `frame`: the frame itself
// when it has that size, else the frame scaled into `scratch` (made or remade at that size).
const VideoFrameBuffer& fitToSize(const VideoFrameBuffer& frame, int width, int height,
                                  std::shared_ptr<I420Buffer>& scratch);

// Bytes of one I420 picture: width × height + 2 × ⌈width/2⌉ × ⌈height/2⌉.
size_t i420Size(int width, int height);

// An encoder's output for one picture: NAL units without start codes, back to back, with one
// fragmentation entry each. Sized for one I420 picture up front; grows when a picture's NAL
// units need more (headers and SEI on a tiny picture, or noise at a high rate).
class EncodedOutput {
public:
    void reserve(size_t bytes);
    void clear();
    // Appends one NAL unit as the encoder wrote it (start code, if any, dropped).
    void appendNalu(const uint8_t* nalu, size_t size);

    // Hands the picture to `callback` as an encoded image of `frame` (its RTP timestamp, capture
    // time and rotation) at the configured size.
    void deliver(EncodedImageCallback& callback, const VideoFrame& frame, const VideoCodec& codec,
                 FrameType type, int qp = -1) const;

    const uint8_t* data() const { return buffer_.data(); }
    size_t size() const { return buffer_.size(); }
    size_t capacity() const { return buffer_.capacity(); }
    const RTPFragmentationHeader& fragmentation() const { return fragmentation_; }

private:
    std::vector<uint8_t> buffer_;
    RTPFragmentationHeader fragmentation_;
};

// The NAL units of `image` as an Annex B stream with 4-byte start codes into `out`: the image
// as it is when it already starts with a start code, else assembled from `fragmentation`.
// False when neither applies (no start code and no fragmentation header).
bool toAnnexB(const EncodedImage& image, const RTPFragmentationHeader* fragmentation,
              std::vector<uint8_t>& out);

}  // namespace webrtc::h264
