/*
 * Encodes frames with x264 at constant quality under a bitrate cap and delivers each picture
 * through an EncodedOutput. InitEncode fills params_, opens the encoder and allocates one input
 * picture; Encode copies each frame into that picture, and SetRates edits the same params_ and
 * hands them back to x264. initialized_ is set last, after every step has succeeded, and guards
 * Encode and SetRates. Release undoes whatever part of the setup was completed.
 */
#include "media/rtc/codecs/X264EncoderImpl.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <libyuv/planar_functions.h>

namespace webrtc {

namespace {

constexpr char kX264EncoderImplTag[] = "x264";
// Spacing between IDRs forced on request, so a burst of key-frame requests does not produce a run
// of large pictures.
constexpr int64_t kMinForcedIdrIntervalSeconds = 2;

// Messages longer than 511 characters are cut to fit the buffer. x264 warnings go out as Info, and
// anything less severe as Debug.
void logFromX264(void*, int level, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::string line(text);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    // "VBV underflow" is x264 reporting, picture by picture, that its QP cap kept it above the
    // rate: expected on busy scenes at low rates, and 30 lines a second would flood the log files.
    if (level > X264_LOG_ERROR && line.find("VBV underflow") != std::string::npos) return;
    const platform::LogLevel mapped = level <= X264_LOG_ERROR     ? platform::LogLevel::Error
                                      : level == X264_LOG_WARNING ? platform::LogLevel::Info
                                                                  : platform::LogLevel::Debug;
    platform::Log::shared().write(mapped, kX264EncoderImplTag, line);
}

// Whole seconds, rounded down, so an interval measured with it can be off by almost a second.
int64_t wallSeconds() {
    return platform::Clock::shared().wallMs() / 1000;
}

}  // namespace

X264EncoderImpl::~X264EncoderImpl() {
    Release();
}

// Bad settings are refused before Release and leave a running encoder untouched. The odd-size
// check comes after it, so a refused odd size leaves no encoder.
int32_t X264EncoderImpl::InitEncode(const VideoCodec* codecSettings, int32_t numberOfCores, size_t) {
    if (const int32_t check = h264::checkEncoderSettings(codecSettings, numberOfCores);
        check != WEBRTC_VIDEO_CODEC_OK) {
        return check;
    }
    if (const int32_t released = Release(); released < 0) return released;
    codec_ = *codecSettings;
    // x264 takes 4:2:0 pictures of even sizes only; asked for another it fails to open (and leaks
    // its copy of the parameters), so the size is checked here first.
    if (codec_.width % 2 != 0 || codec_.height % 2 != 0) {
        platform::Log::shared().write(
            platform::LogLevel::Error, kX264EncoderImplTag,
            fmt::format("odd picture size {}x{} refused", codec_.width, codec_.height));
        return WEBRTC_VIDEO_CODEC_ERROR;
    }

    x264_param_default(&params_);
    // The preset writes many fields at once, so it must precede the individual settings below or
    // it would overwrite them. Zerolatency turns off lookahead and B-frames, so a picture comes
    // out of the same call its frame went into; Encode relies on this when it labels the output
    // with the current frame's timestamps.
    if (x264_param_default_preset(&params_, "faster", "zerolatency") < 0) {
        platform::Log::shared().write(platform::LogLevel::Error, kX264EncoderImplTag,
                                      "preset faster/zerolatency refused");
        return WEBRTC_VIDEO_CODEC_ERROR;
    }
    params_.pf_log = logFromX264;
    params_.i_log_level = X264_LOG_WARNING;
    // The caller's core budget: one thread on a one-core budget (our benchmark), more otherwise.
    params_.i_threads = numberOfCores;
    params_.i_width = codec_.width;
    params_.i_height = codec_.height;
    params_.i_csp = X264_CSP_I420;
    params_.i_fps_num = codec_.maxFramerate;
    params_.i_fps_den = 1;
    // At 30 frames per second a key frame comes after at most 90 pictures, and automatic ones are
    // at least 30 apart.
    params_.i_keyint_max = int(3 * codec_.maxFramerate);
    params_.i_keyint_min = int(codec_.maxFramerate);
    // Repeats the parameter sets before every key frame, so a receiver that joined late or lost
    // them can start there.
    params_.b_repeat_headers = 1;
    // CRF aims at constant quality; the VBV limits below keep busy scenes from exceeding the
    // bitrate.
    params_.rc.i_rc_method = X264_RC_CRF;
    // The bounds stop x264 from spending bits on quality above QP 24 and from degrading the
    // picture past QP 40.
    params_.rc.i_qp_min = 24;
    params_.rc.i_qp_max = 40;
    params_.rc.i_qp_step = 4;
    params_.rc.f_rate_tolerance = 0.1f;
    params_.rc.i_vbv_max_bitrate = int(codec_.maxBitrate);
    // The buffer size is in kbit and equals the rate in kbit/s, so it holds one second of video. A
    // maximum of 0 leaves VBV off.
    params_.rc.i_vbv_buffer_size = int(codec_.maxBitrate);
    params_.i_cqm_preset = X264_CQM_FLAT;
    // Applied after the other settings because it switches off what baseline does not allow, such
    // as the CABAC coding the preset leaves on.
    if (x264_param_apply_profile(&params_, "baseline") < 0) {
        platform::Log::shared().write(platform::LogLevel::Error, kX264EncoderImplTag,
                                      "profile baseline refused");
        return WEBRTC_VIDEO_CODEC_ERROR;
    }

    encoder_ = x264_encoder_open(&params_);
    // Nothing but params_ needs cleaning up here, and the next Release does that; initialized_ is
    // still false.
    if (!encoder_) {
        platform::Log::shared().write(
            platform::LogLevel::Error, kX264EncoderImplTag,
            fmt::format("cannot open an encoder for {}x{}", codec_.width, codec_.height));
        return WEBRTC_VIDEO_CODEC_ERROR;
    }
    if (x264_picture_alloc(&inputPicture_, X264_CSP_I420, codec_.width, codec_.height) < 0) {
        // Closes the encoder just opened. inputAllocated_ is still false, so Release does not try
        // to free the picture.
        Release();
        return WEBRTC_VIDEO_CODEC_MEMORY;
    }
    inputAllocated_ = true;
    inputPicture_.i_type = X264_TYPE_AUTO;
    x264_picture_init(&outputPicture_);

    output_.clear();
    output_.reserve(h264::i420Size(codec_.width, codec_.height));
    framerate_ = codec_.maxFramerate;
    pictureTimestamp_ = 0;
    initialized_ = true;
    return WEBRTC_VIDEO_CODEC_OK;
}

int32_t X264EncoderImpl::RegisterEncodeCompleteCallback(EncodedImageCallback* callback) {
    callback_ = callback;
    return WEBRTC_VIDEO_CODEC_OK;
}

int32_t X264EncoderImpl::Release() {
    // x264_picture_clean frees the planes, so it may run only on a picture that x264_picture_alloc
    // filled; the flag records that.
    if (inputAllocated_) {
        x264_picture_clean(&inputPicture_);
        inputAllocated_ = false;
    }
    inputPicture_ = {};
    outputPicture_ = {};
    if (encoder_) {
        x264_encoder_close(encoder_);
        encoder_ = nullptr;
    }
    x264_param_cleanup(&params_);
    // These NAL units lived in the encoder's own memory, which closing it has freed.
    nals_ = nullptr;
    nalCount_ = 0;
    output_ = {};
    scaled_.reset();
    initialized_ = false;
    return WEBRTC_VIDEO_CODEC_OK;
}

int32_t X264EncoderImpl::Encode(const VideoFrame& frame, const CodecSpecificInfo*,
                                const std::vector<FrameType>* frameTypes) {
    if (!initialized_) return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
    if (frame.empty()) return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
    if (!callback_) return WEBRTC_VIDEO_CODEC_UNINITIALIZED;

    const FrameType requested = h264::requestedFrameType(frameTypes);
    const VideoFrameBuffer& source = h264::fitToSize(*frame.buffer(), codec_.width, codec_.height, scaled_);
    // Copies the planes into x264's own picture, row by row with both strides, so the caller's
    // frame is neither modified nor kept.
    libyuv::I420Copy(source.dataY(), source.strideY(), source.dataU(), source.strideU(), source.dataV(),
                     source.strideV(), inputPicture_.img.plane[0], inputPicture_.img.i_stride[0],
                     inputPicture_.img.plane[1], inputPicture_.img.i_stride[1], inputPicture_.img.plane[2],
                     inputPicture_.img.i_stride[2], codec_.width, codec_.height);

    inputPicture_.i_pts = pictureTimestamp_;
    // The picture is reused between calls, so the type must be reset or one forced IDR would make
    // every later picture an IDR too.
    inputPicture_.i_type = X264_TYPE_AUTO;
    if (requested == kVideoFrameKey) {
        const int64_t now = wallSeconds();
        // A request that comes too early is not queued; its picture is encoded as usual. After an
        // IDR forced at second 100, a request at 101 is passed over and one at 102 is honoured.
        if (now - lastForcedIdrSeconds_ >= kMinForcedIdrIntervalSeconds) {
            inputPicture_.i_type = X264_TYPE_IDR;
            lastForcedIdrSeconds_ = now;
        }
    }

    const int bytes = x264_encoder_encode(encoder_, &nals_, &nalCount_, &inputPicture_, &outputPicture_);
    // Steps in 90 kHz units: 3000 per picture at 30 frames per second. It advances before the
    // error check, so a failed picture's timestamp is not used again.
    if (framerate_ > 0) pictureTimestamp_ += 90000 / framerate_;
    if (bytes < 0) {
        platform::Log::shared().write(platform::LogLevel::Error, kX264EncoderImplTag,
                                      "encoding a picture failed");
        return WEBRTC_VIDEO_CODEC_ERROR;
    }
    // No NAL units means no output for this frame, which counts as success.
    if (nalCount_ <= 0) return WEBRTC_VIDEO_CODEC_OK;

    output_.clear();
    // The payloads belong to x264 and last only until its next encode call, so they are copied
    // now, without their start codes.
    for (int i = 0; i < nalCount_; ++i) output_.appendNalu(nals_[i].p_payload, size_t(nals_[i].i_payload));
    if (output_.size() == 0) return WEBRTC_VIDEO_CODEC_OK;

    const FrameType type = outputPicture_.i_type == X264_TYPE_IDR ? kVideoFrameKey : kVideoFrameDelta;
    // x264 stores the QP plus one, so 31 is reported as 30.
    output_.deliver(*callback_, frame, codec_, type, outputPicture_.i_qpplus1 - 1);
    return WEBRTC_VIDEO_CODEC_OK;
}

int32_t X264EncoderImpl::SetChannelParameters(uint32_t, int64_t) {
    return WEBRTC_VIDEO_CODEC_OK;
}

int32_t X264EncoderImpl::SetRates(uint32_t bitrate, uint32_t framerate) {
    if (!initialized_) return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
    if (bitrate == 0) return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
    // The same cap as at setup: 2000 kbit/s with a maximum of 1500 gives 1500.
    const uint32_t rate = codec_.maxBitrate > 0 && bitrate > codec_.maxBitrate ? codec_.maxBitrate : bitrate;
    params_.rc.i_vbv_max_bitrate = int(rate);
    // Changed together with the rate so the buffer still holds one second.
    params_.rc.i_vbv_buffer_size = int(rate);
    // A frame rate of 0 (not known yet) keeps the current one: x264 has no use for 0 fps.
    if (framerate > 0) {
        params_.i_fps_num = framerate;
        params_.i_fps_den = 1;
        params_.i_keyint_max = int(3 * framerate);
        params_.i_keyint_min = int(framerate);
        // Encode derives its timestamp step from this: going from 30 to 15 frames per second
        // changes it from 3000 to 6000.
        framerate_ = framerate;
    }
    // Hands the edited settings to the open encoder without a restart. On failure params_ keeps
    // the new values, and the next SetRates builds on them.
    if (x264_encoder_reconfig(encoder_, &params_) < 0) {
        platform::Log::shared().write(platform::LogLevel::Error, kX264EncoderImplTag,
                                      "reconfiguring the rate failed");
        return WEBRTC_VIDEO_CODEC_ERROR;
    }
    return WEBRTC_VIDEO_CODEC_OK;
}

}  // namespace webrtc
