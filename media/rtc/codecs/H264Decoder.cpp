/*
 * Feeds H.264 access units to libavcodec and passes the resulting pictures to a registered
 * callback without copying their pixels. InitDecode allocates the context, a reusable frame and a
 * reusable packet, and Release frees all three. Decode rebuilds the input as Annex B in input_,
 * sends it as one packet, then drains the pictures libavcodec has ready. Both InitDecode and
 * RegisterDecodeCompleteCallback must have been called before Decode accepts input, in either
 * order, since Release leaves the callback registered.
 */
#include "media/rtc/codecs/H264Decoder.h"

#include "media/rtc/codecs/H264Common.h"
#include "platform/core/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}

#include <cstring>

namespace webrtc {

namespace {

constexpr char kH264DecoderTag[] = "h264-decoder";

// A decoded picture that keeps FFmpeg's reference to it alive instead of copying it.
class AVFrameBuffer : public VideoFrameBuffer {
public:
    // Takes ownership of `frame`; the destructor frees it, which drops the reference on the pixel
    // buffers. The accessors assume planar 4:2:0 with Y, U and V in planes 0 to 2, which Decode
    // checks before building one. Strides can exceed the width because libavcodec pads its rows.
    explicit AVFrameBuffer(AVFrame* frame) : frame_(frame) {}
    ~AVFrameBuffer() override { av_frame_free(&frame_); }
    int width() const override { return frame_->width; }
    int height() const override { return frame_->height; }
    const uint8_t* dataY() const override { return frame_->data[0]; }
    const uint8_t* dataU() const override { return frame_->data[1]; }
    const uint8_t* dataV() const override { return frame_->data[2]; }
    int strideY() const override { return frame_->linesize[0]; }
    int strideU() const override { return frame_->linesize[1]; }
    int strideV() const override { return frame_->linesize[2]; }

private:
    AVFrame* frame_;
};

// Whether an Annex B access unit holds a coded slice (NAL unit types 1 to 5).
bool hasPicture(const uint8_t* data, size_t size) {
    for (const auto nalu : nal::splitAnnexB(std::span(data, size))) {
        const uint8_t type = nal::nalType(nalu[0]);
        if (type >= nal::kSlice && type <= nal::kIdr) return true;
    }
    return false;
}

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

std::unique_ptr<H264Decoder> H264Decoder::Create() {
    return std::make_unique<H264Decoder>();
}

H264Decoder::H264Decoder() = default;

H264Decoder::~H264Decoder() {
    Release();
}

// The codec type is checked before Release, so settings for another codec leave a running decoder
// untouched. Past that point the old decoder is gone, even when opening the new one fails.
int32_t H264Decoder::InitDecode(const VideoCodec* codecSettings, int32_t) {
    if (codecSettings && codecSettings->codecType != kVideoCodecH264) return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
    if (const int32_t released = Release(); released < 0) return released;

    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return WEBRTC_VIDEO_CODEC_ERROR;
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!context_ || !frame_ || !packet_) {
        // Any of the three allocations may have succeeded; the FFmpeg free functions accept null
        // pointers, so Release handles every mix.
        Release();
        return WEBRTC_VIDEO_CODEC_MEMORY;
    }
    // Frame threading would hold pictures back by several packets, while Decode expects the
    // picture in the same call as its data.
    context_->thread_count = 1;
    // Lost packets make libavcodec complain on stderr for every concealed picture; its messages
    // are lowered to verbose and failures are logged here instead.
    context_->log_level_offset = AV_LOG_VERBOSE - AV_LOG_ERROR;
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // The size is only a starting hint; the sequence parameter set in the stream decides the real
    // one.
    if (codecSettings && codecSettings->width > 0 && codecSettings->height > 0) {
        context_->coded_width = codecSettings->width;
        context_->coded_height = codecSettings->height;
    }
    if (const int opened = avcodec_open2(context_, codec, nullptr); opened < 0) {
        platform::Log::shared().write(platform::LogLevel::Error, kH264DecoderTag,
                                      "cannot open libavcodec: " + avError(opened));
        Release();
        return WEBRTC_VIDEO_CODEC_ERROR;
    }
    return WEBRTC_VIDEO_CODEC_OK;
}

int32_t H264Decoder::RegisterDecodeCompleteCallback(DecodedImageCallback* callback) {
    callback_ = callback;
    return WEBRTC_VIDEO_CODEC_OK;
}

// The free functions also null the members, so repeated calls do no harm and Decode answers
// uninitialized afterwards.
int32_t H264Decoder::Release() {
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    input_ = {};
    return WEBRTC_VIDEO_CODEC_OK;
}

int32_t H264Decoder::Decode(const EncodedImage& inputImage, bool, const RTPFragmentationHeader* fragmentation,
                            const CodecSpecificInfo*, int64_t renderTimeMs) {
    if (!context_ || !callback_) return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
    if (!inputImage.buffer || inputImage.length == 0) return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
    // Writes into the member input_, reusing it from call to call; the packet below points into it
    // rather than owning a copy.
    if (!h264::toAnnexB(inputImage, fragmentation, input_)) return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
    // libavcodec reads up to AV_INPUT_BUFFER_PADDING_SIZE bytes past the end; they must be zero.
    const size_t length = input_.size();
    // Resizing can move the storage, so input_.data() is read only after this. `length` stays the
    // size without padding and is what libavcodec and hasPicture get.
    input_.resize(length + AV_INPUT_BUFFER_PADDING_SIZE, 0);

    // Resets fields left by the previous call, including a data pointer that an error return left
    // behind.
    av_packet_unref(packet_);
    packet_->data = input_.data();
    packet_->size = int(length);
    // The RTP timestamp travels through libavcodec as pts and is read back from the decoded frame,
    // so a picture keeps the timestamp of the data it came from.
    packet_->pts = inputImage.timestamp;
    const int sent = avcodec_send_packet(context_, packet_);
    // Tested before `sent`, so the send result is ignored for input without a slice: it answers
    // NO_OUTPUT whether or not libavcodec accepted it.
    if (!hasPicture(input_.data(), length)) {
        // Parameter sets or SEI only: libavcodec keeps them and reports "no frame".
        packet_->data = nullptr;
        packet_->size = 0;
        return WEBRTC_VIDEO_CODEC_NO_OUTPUT;
    }
    if (sent < 0) {
        platform::Log::shared().write(platform::LogLevel::Debug, kH264DecoderTag,
                                      "undecodable access unit: " + avError(sent));
        return WEBRTC_VIDEO_CODEC_ERROR;
    }
    packet_->data = nullptr;
    packet_->size = 0;

    int32_t result = WEBRTC_VIDEO_CODEC_NO_OUTPUT;
    // Drains until libavcodec asks for more input (EAGAIN), since undrained pictures could make it
    // refuse the next packet. Each picture overwrites `result`, so the last one decides what is
    // returned.
    for (;;) {
        const int received = avcodec_receive_frame(context_, frame_);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
        if (received < 0) {
            platform::Log::shared().write(platform::LogLevel::Debug, kH264DecoderTag,
                                          "decoding failed: " + avError(received));
            return WEBRTC_VIDEO_CODEC_ERROR;
        }
        // YUVJ420P has the same plane layout as YUV420P and differs only in using the full sample
        // range.
        const bool planar420 = frame_->format == AV_PIX_FMT_YUV420P || frame_->format == AV_PIX_FMT_YUVJ420P;
        // Pictures flagged as damaged are dropped and reported as an error, not shown.
        const bool corrupt = (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame_->decode_error_flags != 0;
        if (!planar420 || corrupt) {
            if (!planar420) {
                platform::Log::shared().write(platform::LogLevel::Warn, kH264DecoderTag,
                                              fmt::format("unsupported picture format {}", frame_->format));
            }
            av_frame_unref(frame_);
            result = WEBRTC_VIDEO_CODEC_ERROR;
            continue;
        }
        AVFrame* kept = av_frame_alloc();
        if (!kept) return WEBRTC_VIDEO_CODEC_MEMORY;
        // Moves the buffer references into a new frame that the picture will own and leaves frame_
        // blank for the next receive.
        av_frame_move_ref(kept, frame_);
        const uint32_t timestamp = kept->pts != AV_NOPTS_VALUE ? uint32_t(kept->pts) : inputImage.timestamp;
        VideoFrame decoded(std::make_shared<AVFrameBuffer>(kept), timestamp, renderTimeMs,
                           inputImage.rotation);
        // A negative qp, such as the -1 deliver uses by default, becomes an empty optional.
        callback_->Decoded(
            decoded, inputImage.qp >= 0 ? std::optional<uint8_t>(uint8_t(inputImage.qp)) : std::nullopt);
        result = WEBRTC_VIDEO_CODEC_OK;
    }
    return result;
}

}  // namespace webrtc
