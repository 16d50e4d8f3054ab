/*
 * Encodes frames with OpenH264 and delivers each picture through an EncodedOutput. InitEncode
 * creates and configures the library encoder, Encode scales the frame if needed, encodes it and
 * gathers the NAL units, and SetRates adjusts the open encoder. Settings arrive in kbit/s and are
 * multiplied by 1000 because OpenH264 counts in bit/s. A non-null encoder_ marks the object as
 * initialized, so failure paths must leave it null.
 */
#include "media/rtc/codecs/H264EncoderImpl.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <wels/codec_api.h>

namespace webrtc {

namespace {

constexpr char kH264EncoderImplTag[] = "openh264";

// Strips trailing newlines so that one message makes one log entry. OpenH264 numbers its levels
// with errors lowest, so warnings fall into the Info branch.
void logFromOpenH264(void*, int level, const char* text) {
    std::string line(text ? text : "");
    while (!line.empty() && line.back() == '\n') line.pop_back();
    platform::Log::shared().write(
        level <= WELS_LOG_ERROR ? platform::LogLevel::Error : platform::LogLevel::Info, kH264EncoderImplTag,
        line);
}

}  // namespace

H264EncoderImpl::~H264EncoderImpl() {
    Release();
}

// Settings are validated before Release, so a rejected call leaves the current encoder running.
// Later failures leave none.
int32_t H264EncoderImpl::InitEncode(const VideoCodec* codecSettings, int32_t numberOfCores, size_t) {
    if (const int32_t check = h264::checkEncoderSettings(codecSettings, numberOfCores);
        check != WEBRTC_VIDEO_CODEC_OK) {
        return check;
    }
    if (const int32_t released = Release(); released < 0) return released;
    codec_ = *codecSettings;

    if (WelsCreateSVCEncoder(&encoder_) != 0 || !encoder_) {
        // Keeps Release from uninitializing and destroying an encoder that was not properly
        // created.
        encoder_ = nullptr;
        return WEBRTC_VIDEO_CODEC_ERROR;
    }
    // The trace options are set before InitializeExt so that messages about refused parameters
    // reach the log.
    WelsTraceCallback trace = logFromOpenH264;
    encoder_->SetOption(ENCODER_OPTION_TRACE_CALLBACK, &trace);
    int traceLevel = WELS_LOG_WARNING;
    encoder_->SetOption(ENCODER_OPTION_TRACE_LEVEL, &traceLevel);

    // Takes the first bitrate that is set, in kbit/s, with 500 when none is.
    targetBitrate_ = codec_.startBitrate > 0    ? codec_.startBitrate
                     : codec_.targetBitrate > 0 ? codec_.targetBitrate
                     : codec_.maxBitrate > 0    ? codec_.maxBitrate
                                                : 500;
    // The start bitrate was already checked against the maximum, so this matters for
    // targetBitrate: start 0, target 800 and maximum 600 give 600.
    if (codec_.maxBitrate > 0) targetBitrate_ = std::min(targetBitrate_, codec_.maxBitrate);
    framerate_ = codec_.maxFramerate;

    SEncParamExt params;
    encoder_->GetDefaultParams(&params);
    params.iUsageType = CAMERA_VIDEO_REAL_TIME;
    params.iPicWidth = codec_.width;
    params.iPicHeight = codec_.height;
    params.iTargetBitrate = int(targetBitrate_ * 1000);
    // Without a configured maximum the encoder is told there is no limit, not given a limit of 0.
    params.iMaxBitrate = codec_.maxBitrate > 0 ? int(codec_.maxBitrate * 1000) : UNSPECIFIED_BIT_RATE;
    params.iRCMode = RC_BITRATE_MODE;
    params.fMaxFrameRate = float(framerate_);
    // Rate control must not save bits by dropping pictures; it has to adjust quality instead.
    params.bEnableFrameSkip = false;
    // Counted in pictures: at 30 frames per second a key frame comes at least every 90.
    params.uiIntraPeriod = 3 * codec_.maxFramerate;
    // Zero sets no NAL size limit, in keeping with the single-slice mode below.
    params.uiMaxNalSize = 0;
    params.iMultipleThreadIdc = uint16_t(numberOfCores);
    params.iEntropyCodingModeFlag = 0;
    // Parameter sets keep the same ids across key frames instead of changing with each IDR.
    params.eSpsPpsIdStrategy = CONSTANT_ID;
    params.iSpatialLayerNum = 1;
    params.iTemporalLayerNum = 1;
    // The one spatial layer carries its own size, rate and frame rate, which must agree with the
    // picture-wide values above.
    SSpatialLayerConfig& layer = params.sSpatialLayers[0];
    layer.iVideoWidth = codec_.width;
    layer.iVideoHeight = codec_.height;
    layer.fFrameRate = params.fMaxFrameRate;
    layer.iSpatialBitrate = params.iTargetBitrate;
    layer.iMaxSpatialBitrate = params.iMaxBitrate;
    layer.uiProfileIdc = PRO_BASELINE;
    layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;

    if (encoder_->InitializeExt(&params) != 0) {
        platform::Log::shared().write(
            platform::LogLevel::Error, kH264EncoderImplTag,
            fmt::format("cannot open an encoder for {}x{}", codec_.width, codec_.height));
        // Destroys the encoder that was created but not initialized, so Encode and SetRates answer
        // uninitialized.
        Release();
        return WEBRTC_VIDEO_CODEC_ERROR;
    }
    int format = videoFormatI420;
    encoder_->SetOption(ENCODER_OPTION_DATAFORMAT, &format);

    output_.clear();
    output_.reserve(h264::i420Size(codec_.width, codec_.height));
    return WEBRTC_VIDEO_CODEC_OK;
}

int32_t H264EncoderImpl::RegisterEncodeCompleteCallback(EncodedImageCallback* callback) {
    callback_ = callback;
    return WEBRTC_VIDEO_CODEC_OK;
}

int32_t H264EncoderImpl::Release() {
    if (encoder_) {
        encoder_->Uninitialize();
        WelsDestroySVCEncoder(encoder_);
        encoder_ = nullptr;
    }
    // Drops the buffered output and the scaling picture, both sized for the old settings;
    // callback_ stays registered for the next InitEncode.
    output_ = {};
    scaled_.reset();
    return WEBRTC_VIDEO_CODEC_OK;
}

int32_t H264EncoderImpl::Encode(const VideoFrame& frame, const CodecSpecificInfo*,
                                const std::vector<FrameType>* frameTypes) {
    if (!encoder_) return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
    if (frame.empty()) return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
    if (!callback_) return WEBRTC_VIDEO_CODEC_UNINITIALIZED;

    // Applies to the next picture encoded, so it must precede EncodeFrame.
    if (h264::requestedFrameType(frameTypes) == kVideoFrameKey) encoder_->ForceIntraFrame(true);

    // May refer to scaled_, which stays unchanged until the next Encode, so the plane pointers
    // below hold for the whole EncodeFrame call.
    const VideoFrameBuffer& source = h264::fitToSize(*frame.buffer(), codec_.width, codec_.height, scaled_);
    SSourcePicture picture{};
    picture.iColorFormat = videoFormatI420;
    picture.iPicWidth = codec_.width;
    picture.iPicHeight = codec_.height;
    // OpenH264 takes milliseconds, the frame holds microseconds.
    picture.uiTimeStamp = frame.timestampUs() / 1000;
    picture.iStride[0] = source.strideY();
    picture.iStride[1] = source.strideU();
    picture.iStride[2] = source.strideV();
    // The OpenH264 structure declares its plane pointers non-const, hence the casts.
    picture.pData[0] = const_cast<uint8_t*>(source.dataY());
    picture.pData[1] = const_cast<uint8_t*>(source.dataU());
    picture.pData[2] = const_cast<uint8_t*>(source.dataV());

    SFrameBSInfo info{};
    if (encoder_->EncodeFrame(&picture, &info) != cmResultSuccess) {
        platform::Log::shared().write(platform::LogLevel::Error, kH264EncoderImplTag,
                                      "encoding a picture failed");
        return WEBRTC_VIDEO_CODEC_ERROR;
    }
    // A skipped picture is a success without output: the callback is not called.
    if (info.eFrameType == videoFrameTypeSkip || info.eFrameType == videoFrameTypeInvalid) {
        return WEBRTC_VIDEO_CODEC_OK;
    }

    output_.clear();
    for (int l = 0; l < info.iLayerNum; ++l) {
        const SLayerBSInfo& layer = info.sLayerInfo[l];
        // A layer's NAL units lie back to back in pBsBuf, with their start codes counted in the
        // lengths. For lengths 15, 8 and 1200 the units begin at 0, 15 and 23, so the pointer
        // advances by the full length even though appendNalu stores less.
        const uint8_t* nalu = layer.pBsBuf;
        for (int n = 0; n < layer.iNalCount; ++n) {
            output_.appendNalu(nalu, size_t(layer.pNalLengthInByte[n]));
            nalu += layer.pNalLengthInByte[n];
        }
    }
    if (output_.size() == 0) return WEBRTC_VIDEO_CODEC_OK;

    // Only an IDR counts as a key frame, because decoding can start there without earlier
    // pictures.
    const FrameType type = info.eFrameType == videoFrameTypeIDR ? kVideoFrameKey : kVideoFrameDelta;
    output_.deliver(*callback_, frame, codec_, type);
    return WEBRTC_VIDEO_CODEC_OK;
}

int32_t H264EncoderImpl::SetChannelParameters(uint32_t, int64_t) {
    return WEBRTC_VIDEO_CODEC_OK;
}

int32_t H264EncoderImpl::SetRates(uint32_t bitrate, uint32_t framerate) {
    if (!encoder_) return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
    if (bitrate == 0) return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
    // Caps the request at the configured maximum: 2000 kbit/s with a maximum of 1500 gives 1500.
    targetBitrate_ = codec_.maxBitrate > 0 ? std::min(bitrate, codec_.maxBitrate) : bitrate;
    SBitrateInfo rate{};
    rate.iLayer = SPATIAL_LAYER_ALL;
    rate.iBitrate = int(targetBitrate_ * 1000);
    if (encoder_->SetOption(ENCODER_OPTION_BITRATE, &rate) != 0) return WEBRTC_VIDEO_CODEC_ERROR;
    // A frame rate of 0 keeps the current one. The bitrate has been applied by now, so a failure
    // here leaves the new bitrate in force.
    if (framerate > 0) {
        framerate_ = framerate;
        float fps = float(framerate);
        if (encoder_->SetOption(ENCODER_OPTION_FRAME_RATE, &fps) != 0) return WEBRTC_VIDEO_CODEC_ERROR;
    }
    return WEBRTC_VIDEO_CODEC_OK;
}

}  // namespace webrtc
