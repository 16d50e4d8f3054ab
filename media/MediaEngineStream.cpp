/*
 * Sets up one published or played stream on the shared call and takes it down again. The Create
 * functions fill the configurations and start audio at once, but video is only prepared. Published
 * video then needs SetVideoSendCodec before StartVideoCapture, which makes the send stream and the
 * camera; played video gets its receive stream in StartRendererVideo, at the size given earlier to
 * SetVideoReceiveCodec. The call's streams hold plain pointers to the encoder, decoder, camera and
 * renderer owned here, so much of the ordering below is about destroying the user before the thing
 * it uses.
 */
#include "media/MediaEngineStream.h"

#include "media/OVRTCUdp.h"
#include "media/rtc/codecs/H264Encoder.h"
#include "platform/core/Log.h"

#include <fmt/format.h>

using namespace webrtc;

namespace {

// These ids tag the RTP header extensions on the wire, so the remote side must map the same
// numbers to the same extensions.
constexpr int kTransportSequenceNumberId = 8;
constexpr int kAbsSendTimeId = 7;
constexpr int kVideoRotationId = 4;
// How long sent packets are kept for retransmission, in milliseconds; video gets five times as
// long as audio.
constexpr int kAudioNackMs = 200;
constexpr int kVideoNackMs = 1000;

}  // namespace

// Both transports are given the one binding. Its ids stay at -1 until a Create function fills them
// in, which happens before a stream is made.
MediaEngineStream::MediaEngineStream(Call* call, OVRTCUdp* transport)
    : call_(call),
      binding_(new StreamTransportBinding{transport, -1, -1}),
      audioTransport_(binding_),
      videoTransport_(binding_) {}

// mediaType 1 is audio, 2 video and 3 both; a part whose description is null is left out. Returns
// null when the audio stream cannot be made, and the half-built object then cleans up through its
// destructor.
std::unique_ptr<MediaEngineStream> MediaEngineStream::CreatePublish(Call* call, OVRTCUdp* transport,
                                                                    int mediaType,
                                                                    const AudioStreamDescription* audio,
                                                                    const VideoStreamDescription* video) {
    std::unique_ptr<MediaEngineStream> s(new MediaEngineStream(call, transport));
    const bool hasAudio = (mediaType == 1 || mediaType == 3) && audio;
    const bool hasVideo = (mediaType == 2 || mediaType == 3) && video;
    // The SSRC keeps its bits but may turn negative: 3000000000 is stored as -1294967296. Code
    // comparing ids must convert the same way.
    if (hasAudio) s->binding_->audioId = int32_t(audio->ssrc);
    if (hasVideo) s->binding_->videoId = int32_t(video->ssrc);

    if (hasAudio) {
        auto& config = s->audioSendConfig_;
        config.rtp.ssrc = audio->ssrc;
        config.rtp.extensions = {{RtpExtension::kTransportSequenceNumberUri, kTransportSequenceNumberId}};
        config.rtp.nack.rtp_history_ms = kAudioNackMs;
        config.send_transport = &s->audioTransport_;
        config.voe_channel_id = audio->channel;
        config.send_codec_spec.nack_enabled = true;
        config.send_codec_spec.enable_codec_fec = audio->fec;
        config.send_codec_spec.enable_opus_dtx = false;
        config.send_codec_spec.codec_inst = audio->codec;
        s->sendChannel_ = audio->channel;
        s->audioSend_ = call->CreateAudioSendStream(config);
        if (!s->audioSend_) return nullptr;
        // Connected before Start so that feedback for this stream can already reach the call.
        transport->ReceiverSlot().receiver = call->Receiver();
        s->audioSend_->Start();
    }
    if (hasVideo) {
        s->encoderConfig_.number_of_streams = 1;
        s->encoderConfig_.max_bitrate_bps = video->maxBitrateBps;
        s->encoderConfig_.min_transmit_bitrate_bps = 0;
        auto& config = s->videoSendConfig_;
        config.encoder_settings.payload_name = video->payloadName;
        config.encoder_settings.payload_type = s->payloadType_;
        // A non-empty list also marks this as a published video stream; StartVideoCapture refuses
        // to run without it.
        config.rtp.ssrcs = {video->ssrc};
        config.rtp.nack.rtp_history_ms = kVideoNackMs;
        // Only the transport-wide sequence number is sent: absolute send time and orientation are
        // put in and taken out again, as the engine has always done.
        config.rtp.extensions = {{RtpExtension::kAbsSendTimeUri, kAbsSendTimeId},
                                 {RtpExtension::kVideoRotationUri, kVideoRotationId}};
        config.rtp.extensions.clear();
        config.rtp.extensions.push_back(
            {RtpExtension::kTransportSequenceNumberUri, kTransportSequenceNumberId});
        config.send_transport = &s->videoTransport_;
        config.suspend_below_min_bitrate = false;
        // With mediaType 3 the receiver is left to the audio part above.
        if (mediaType == 2) transport->ReceiverSlot().receiver = call->Receiver();
    }
    return s;
}

// Reads mediaType as CreatePublish does. The binding takes the local SSRCs here, while the remote
// ones pick out the media to receive.
std::unique_ptr<MediaEngineStream> MediaEngineStream::CreatePlay(Call* call, OVRTCUdp* transport,
                                                                 int mediaType,
                                                                 const AudioStreamDescription* audio,
                                                                 const VideoStreamDescription* video) {
    std::unique_ptr<MediaEngineStream> s(new MediaEngineStream(call, transport));
    const bool hasAudio = (mediaType == 1 || mediaType == 3) && audio;
    const bool hasVideo = (mediaType == 2 || mediaType == 3) && video;
    // WebRTC keeps audio and video with the same sync group in step. The name joins both local
    // SSRCs, so 11 and 12 give "11-12"; each part joins the group only if its own sync flag is
    // set.
    if (audio && video)
        s->syncGroup_ = fmt::format("{}-{}", int32_t(audio->localSsrc), int32_t(video->localSsrc));
    if (hasAudio) s->binding_->audioId = int32_t(audio->localSsrc);
    if (hasVideo) s->binding_->videoId = int32_t(video->localSsrc);

    if (hasAudio) {
        auto& config = s->audioReceiveConfig_;
        config.rtp.remote_ssrc = audio->remoteSsrc;
        config.rtp.local_ssrc = audio->localSsrc;
        config.rtp.transport_cc = true;
        config.rtp.nack.rtp_history_ms = kAudioNackMs;
        config.rtp.extensions = s->audioSendConfig_.rtp.extensions;
        config.rtcp_send_transport = &s->audioTransport_;
        config.voe_channel_id = audio->channel;
        config.decoder_factory = audio->decoderFactory;
        if (audio->sync) config.sync_group = s->syncGroup_;
        s->receiveChannel_ = audio->channel;
        s->audioReceive_ = call->CreateAudioReceiveStream(config);
        if (!s->audioReceive_) return nullptr;
        transport->ReceiverSlot().receiver = call->Receiver();
        s->audioReceive_->Start();
    }
    if (hasVideo) {
        // Made before the configuration, which stores its plain pointer. The video stream itself
        // waits for a renderer.
        s->decoder_ = std::make_unique<H264Decoder>();
        s->payloadType_ = kPayloadType;
        auto& config = s->videoReceiveConfig_;
        config.decoders = {{s->decoder_.get(), kPayloadType, "H264"}};
        config.rtp.remote_ssrc = video->remoteSsrc;
        config.rtp.local_ssrc = video->localSsrc;
        config.rtp.remb = true;
        config.rtp.transport_cc = true;
        config.rtp.nack.rtp_history_ms = kVideoNackMs;
        config.rtp.extensions = {{RtpExtension::kVideoRotationUri, kVideoRotationId}};
        config.rtcp_send_transport = &s->videoTransport_;
        if (video->sync) config.sync_group = s->syncGroup_;
        if (mediaType == 2) transport->ReceiverSlot().receiver = call->Receiver();
    }
    return s;
}

// Running both is harmless whichever kind of stream this is, since each skips what is null. The
// call must still exist at this point.
MediaEngineStream::~MediaEngineStream() {
    StopPublish();
    StopPlay();
}

int MediaEngineStream::SetVideoSendCodec(int width, int height, int maxFramerate, int minKbps, int targetKbps,
                                         int maxKbps, int useX264, bool live, int codecOption,
                                         bool codecFlag) {
    // The running send stream encodes with the current encoder (see media/README.md, "Engine streams").
    if (videoSend_) return -1;
    encoder_ = CreateStreamEncoder(useX264, live);
    payloadType_ = kPayloadType;
    videoSendConfig_.encoder_settings.payload_type = kPayloadType;
    videoSendConfig_.encoder_settings.encoder = encoder_.get();

    description_ = {};
    // A negative size would become a huge value as size_t, so it is raised to 0.
    description_.width = size_t(std::max(0, width));
    description_.height = size_t(std::max(0, height));
    description_.max_framerate = maxFramerate;
    // From kbit/s to bit/s, 800 becoming 800000. The product is an int, so rates must stay below
    // 2147484 kbit/s.
    description_.min_bitrate_bps = minKbps * 1000;
    description_.target_bitrate_bps = targetKbps * 1000;
    description_.max_bitrate_bps = maxKbps * 1000;
    description_.max_qp = 52;
    description_.live = live;
    description_.codecOption = codecOption;
    description_.codecFlag = codecFlag;
    // One encoded stream per published stream: a second call replaces the description.
    descriptions_ = {description_};
    // Together with the encoder, this being set is what tells StartVideoCapture that a codec was
    // chosen.
    encoderConfig_.video_stream_factory = std::make_shared<VideoStreamFactory>(descriptions_);
    return 0;
}

// Makes what is missing and then starts it. After a stop the same send stream and camera are
// reused, and cameraId and view are ignored once a camera exists.
int MediaEngineStream::StartVideoCapture(int streamId, int cameraId, std::shared_ptr<platform::View> view) {
    (void)streamId;
    if (!videoSend_) {
        if (!encoder_ || !encoderConfig_.video_stream_factory || videoSendConfig_.rtp.ssrcs.empty()) {
            platform::logWarn("engine", "video capture of a stream without a video send codec");
            return -1;
        }
        videoSend_ = call_->CreateVideoSendStream(videoSendConfig_, encoderConfig_);
        if (!videoSend_) return -1;
    }
    // A camera that could not be made before (no view yet) is made now (see media/README.md,
    // "Engine streams").
    if (!capturer_) {
        auto capturer = OVRTCVcmCapturer::Create(cameraId, std::move(view), description_.width,
                                                 description_.height, description_.max_framerate);
        // The send stream stays in place here, so a later call goes straight to making the camera.
        if (!capturer) return -1;
        capturer_ = std::move(capturer);
        videoSend_->SetSource(capturer_.get());
    }
    // The stream starts before the camera so that the first frames find it running;
    // StopVideoCapture goes the opposite way.
    videoSend_->Start();
    capturer_->Start();
    return 0;
}

int MediaEngineStream::StopVideoCapture() {
    if (videoSend_) {
        if (capturer_) capturer_->Stop();
        videoSend_->Stop();
    }
    return 0;
}

int MediaEngineStream::ChangeCamera() {
    // Does nothing and still reports success without a camera, unlike SetRotateCapturedFrames,
    // which answers -1.
    if (capturer_) capturer_->SwitchCamera();
    return 0;
}

int MediaEngineStream::SetRotateCapturedFrames(int orientation) {
    if (!capturer_) return -1;
    capturer_->EnableOrientation(true);
    capturer_->SetOutputOrientation(orientation);
    return 0;
}

// Stores the size for the next StartRendererVideo; a renderer already running keeps its own.
int MediaEngineStream::SetVideoReceiveCodec(int width, int height) {
    description_.width = size_t(std::max(0, width));
    description_.height = size_t(std::max(0, height));
    return 0;
}

int MediaEngineStream::StartRendererVideo(int streamId, std::shared_ptr<platform::View> view,
                                          OVVideoRendererObserver* observer) {
    if (videoReceiveConfig_.decoders.empty()) return -1;  // not a played video stream
    // Created before the old one is touched, so a failure leaves the current picture running.
    auto renderer =
        CreateRenderer(std::move(view), streamId, description_.width, description_.height, observer);
    if (!renderer) return -1;
    // A running receive stream draws into the renderer being replaced: it is made again with the
    // new one (see media/README.md, "Engine streams").
    if (videoReceive_) {
        call_->DestroyVideoReceiveStream(videoReceive_);
        videoReceive_ = nullptr;
    }
    // This frees the previous renderer, which is why the receive stream drawing into it had to be
    // destroyed first.
    renderer_ = std::move(renderer);
    videoReceiveConfig_.renderer = renderer_.get();
    videoReceive_ = call_->CreateVideoReceiveStream(videoReceiveConfig_);
    // The new renderer is kept although no stream exists; another call builds both again.
    if (!videoReceive_) return -1;
    videoReceive_->Start();
    return 0;
}

int MediaEngineStream::StopRendererVideo() {
    // Merely pauses: the stream and its renderer stay until StartRendererVideo replaces them or
    // StopPlay destroys the stream.
    if (videoReceive_) videoReceive_->Stop();
    return 0;
}

// Safe to repeat, as the pointers are nulled. The encoder and video configuration remain, so
// StartVideoCapture could make the video stream again, whereas audio is started only by
// CreatePublish.
int MediaEngineStream::StopPublish() {
    if (audioSend_) {
        audioSend_->Stop();
        call_->DestroyAudioSendStream(audioSend_);
        audioSend_ = nullptr;
    }
    if (videoSend_) {
        call_->DestroyVideoSendStream(videoSend_);
        videoSend_ = nullptr;
    }
    // Comes after the send stream is destroyed, because that stream had the camera as its source.
    capturer_.reset();
    return 0;
}

int MediaEngineStream::StopPlay() {
    if (audioReceive_) {
        audioReceive_->Stop();
        call_->DestroyAudioReceiveStream(audioReceive_);
        audioReceive_ = nullptr;
    }
    if (videoReceive_) {
        videoReceive_->Stop();
        call_->DestroyVideoReceiveStream(videoReceive_);
        videoReceive_ = nullptr;
    }
    // The list holds a plain pointer to the decoder, so it is emptied before the decoder is freed.
    // An empty list also makes StartRendererVideo answer -1 from now on.
    videoReceiveConfig_.decoders.clear();
    decoder_.reset();
    return 0;
}
