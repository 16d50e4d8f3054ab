/*
 * Turns encoder output into start-code-free images and turns such images back into Annex B for the
 * decoder. For each picture an encoder calls clear, then appendNalu per NAL unit, then deliver;
 * the fragmentation entries are offsets into the byte buffer, so the two must be filled and
 * cleared together. toAnnexB reverses this on the receiving side by putting a start code before
 * each located fragment.
 */
#include "media/rtc/codecs/H264Common.h"

namespace webrtc::h264 {

// The size tests come before the byte reads, so a buffer shorter than three bytes, or null with
// size 0, yields 0 without being read.
size_t startCodeLength(const uint8_t* data, size_t size) {
    if (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1) return 4;
    if (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) return 3;
    return 0;
}

// Both encoders use maxFramerate to derive their key-frame interval, and a maxBitrate of 0 means
// no limit, so the start bitrate is then not compared.
int32_t checkEncoderSettings(const VideoCodec* codec, int32_t numberOfCores) {
    if (!codec || codec->maxFramerate == 0) return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
    if (codec->maxBitrate > 0 && codec->startBitrate > codec->maxBitrate)
        return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
    if (codec->width < 1 || codec->height < 1) return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
    if (numberOfCores < 1) return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
    return WEBRTC_VIDEO_CODEC_OK;
}

FrameType requestedFrameType(const std::vector<FrameType>* frameTypes) {
    return frameTypes && !frameTypes->empty() ? frameTypes->front() : kVideoFrameDelta;
}

// The result aliases either `frame` or `scratch`, so it lasts only as long as that picture.
// Scratch is kept between calls and overwritten by the next one that scales; it is reallocated
// only when the target size changes.
const VideoFrameBuffer& fitToSize(const VideoFrameBuffer& frame, int width, int height,
                                  std::shared_ptr<I420Buffer>& scratch) {
    if (frame.width() == width && frame.height() == height) return frame;
    if (!scratch || scratch->width() != width || scratch->height() != height) {
        scratch = I420Buffer::Create(width, height);
    }
    scratch->scaleFrom(frame);
    return *scratch;
}

size_t i420Size(int width, int height) {
    // The rounding up gives odd sizes a full last chroma column and row: 5x3 needs 15 + 2 * 3 * 2
    // = 27 bytes.
    return size_t(width) * height + 2 * size_t((width + 1) / 2) * ((height + 1) / 2);
}

void EncodedOutput::reserve(size_t bytes) {
    buffer_.reserve(bytes);
}

void EncodedOutput::clear() {
    // Clearing a vector keeps its capacity, so pictures after the first reuse the reserved memory.
    buffer_.clear();
    fragmentation_.clear();
}

void EncodedOutput::appendNalu(const uint8_t* nalu, size_t size) {
    const size_t skip = startCodeLength(nalu, size);
    // Drops an empty unit or a bare start code, which also guarantees that nalu[skip], the NAL
    // header byte, exists below.
    if (size <= skip) return;
    // Taken before the insert, so it is where this unit will begin. Ten bytes starting 00 00 00 01
    // add six bytes to the buffer and an entry of length 6.
    const size_t offset = buffer_.size();
    buffer_.insert(buffer_.end(), nalu + skip, nalu + size);
    fragmentation_.add(offset, size - skip, nal::nalType(nalu[skip]));
}

// The image points into buffer_ and fragmentation_ without copying. The size comes from the codec
// settings, not the frame, because the frame may have been scaled before encoding. A qp of -1
// means the encoder did not report one.
void EncodedOutput::deliver(EncodedImageCallback& callback, const VideoFrame& frame, const VideoCodec& codec,
                            FrameType type, int qp) const {
    EncodedImage image;
    image.buffer = buffer_.data();
    image.length = buffer_.size();
    image.timestamp = frame.timestamp();
    image.captureTimeMs = frame.timestampUs() / 1000;
    image.encodedWidth = codec.width;
    image.encodedHeight = codec.height;
    image.rotation = frame.rotation();
    image.frameType = type;
    image.completeFrame = true;
    image.qp = qp;
    const CodecSpecificInfo info;
    callback.OnEncodedImage(image, &info, &fragmentation_);
}

bool toAnnexB(const EncodedImage& image, const RTPFragmentationHeader* fragmentation,
              std::vector<uint8_t>& out) {
    out.clear();
    if (startCodeLength(image.buffer, image.length) > 0) {
        out.assign(image.buffer, image.buffer + image.length);
        return true;
    }
    if (!fragmentation || fragmentation->size() == 0) return false;
    for (size_t i = 0; i < fragmentation->size(); ++i) {
        const size_t offset = fragmentation->fragmentationOffset[i];
        const size_t length = fragmentation->fragmentationLength[i];
        // Comparing against the remaining bytes avoids overflow in offset + length. With an image
        // of 100 bytes, offset 90 and length 20 fail because 20 > 10. On failure `out` may already
        // hold earlier fragments, so callers must not use it.
        if (offset > image.length || length > image.length - offset || length == 0) return false;
        nal::appendAnnexB(out, std::span(image.buffer + offset, length));
    }
    return true;
}

}  // namespace webrtc::h264
