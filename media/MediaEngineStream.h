// One engine stream: a published stream (microphone and camera sent to a media server) or a
// played stream (another member's audio and video received from it). It builds the call's
// configurations, creates the audio and video send or receive streams on the engine's call, and
// connects them to the bridge through its own transports. All operations run under the engine
// lock; the call's threads send through the transports meanwhile.
#pragma once

#include "media/OVRTCRenderer.h"
#include "media/OVRTCTransport.h"
#include "media/VideoStreamFactory.h"
#include "media/orvi_src/videocapturer/OVRTCVcmCapturer.h"
#include "media/rtc/call/Call.h"
#include "media/rtc/codecs/H264Decoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OVVideoRendererObserver;

namespace webrtc {
class OVRTCUdp;
}

// What the engine hands a stream about its audio.
struct AudioStreamDescription {
    int channel = -1;
    uint32_t ssrc = 0;        // publishing
    uint32_t localSsrc = 0;   // playing: the player's own id
    uint32_t remoteSsrc = 0;  // playing: the publisher's id
    bool fec = false;
    webrtc::CodecInst codec;
    std::shared_ptr<webrtc::AudioDecoderFactory> decoderFactory;
    bool sync = false;
};

// … and about its video.
struct VideoStreamDescription {
    uint32_t ssrc = 0;
    uint32_t localSsrc = 0;
    uint32_t remoteSsrc = 0;
    int minBitrateBps = 0;
    int startBitrateBps = 0;
    int maxBitrateBps = 0;
    std::string payloadName = "H264";
    int width = 0;
    int height = 0;
    bool sync = false;
};

class MediaEngineStream {
public:
    static constexpr int kPayloadType = 127;

    // None when the call refuses a stream (a channel the voice engine does not have). Media types:
    // 1 audio, 2 video, 3 both; another type builds nothing.
    static std::unique_ptr<MediaEngineStream> CreatePublish(webrtc::Call* call, webrtc::OVRTCUdp* transport,
                                                            int mediaType,
                                                            const AudioStreamDescription* audio,
                                                            const VideoStreamDescription* video);
    static std::unique_ptr<MediaEngineStream> CreatePlay(webrtc::Call* call, webrtc::OVRTCUdp* transport,
                                                         int mediaType, const AudioStreamDescription* audio,
                                                         const VideoStreamDescription* video);
    // Destroys what is left of its streams on the call (an engine torn down with streams in place).
    ~MediaEngineStream();
    MediaEngineStream(const MediaEngineStream&) = delete;
    MediaEngineStream& operator=(const MediaEngineStream&) = delete;

    // Published video. Kilobits per second in, bits per second in the description.
    int SetVideoSendCodec(int width, int height, int maxFramerate, int minKbps, int targetKbps, int maxKbps,
                          int useX264, bool live, int codecOption, bool codecFlag);
    int StartVideoCapture(int streamId, int cameraId, std::shared_ptr<platform::View> view);
    int StopVideoCapture();
    int ChangeCamera();
    int SetRotateCapturedFrames(int orientation);
    // Played video.
    int SetVideoReceiveCodec(int width, int height);
    int StartRendererVideo(int streamId, std::shared_ptr<platform::View> view,
                           OVVideoRendererObserver* observer);
    int StopRendererVideo();
    // Removal: the streams stopped and destroyed on the call.
    int StopPublish();
    int StopPlay();

    int sendChannel() const { return sendChannel_; }
    int receiveChannel() const { return receiveChannel_; }
    webrtc::AudioSendStream* audioSendStream() const { return audioSend_; }
    webrtc::AudioReceiveStream* audioReceiveStream() const { return audioReceive_; }

    // Inspection.
    const webrtc::AudioSendStream::Config& audioSendConfig() const { return audioSendConfig_; }
    const webrtc::AudioReceiveStream::Config& audioReceiveConfig() const { return audioReceiveConfig_; }
    const webrtc::VideoSendStream::Config& videoSendConfig() const { return videoSendConfig_; }
    const webrtc::VideoEncoderConfig& encoderConfig() const { return encoderConfig_; }
    const webrtc::VideoReceiveStream::Config& videoReceiveConfig() const { return videoReceiveConfig_; }
    const std::string& syncGroup() const { return syncGroup_; }
    const EngineVideoStream& videoDescription() const { return description_; }
    webrtc::VideoEncoder* encoder() const { return encoder_.get(); }
    webrtc::VideoSendStream* videoSendStream() const { return videoSend_; }
    webrtc::VideoReceiveStream* videoReceiveStream() const { return videoReceive_; }
    webrtc::OVRTCVcmCapturer* cameraSource() const { return capturer_.get(); }
    webrtc::OVRTCRenderer* renderer() const { return renderer_.get(); }
    const webrtc::StreamTransportBinding& binding() const { return *binding_; }

private:
    MediaEngineStream(webrtc::Call* call, webrtc::OVRTCUdp* transport);

    webrtc::Call* call_;
    webrtc::StreamTransportBinding* binding_;  // owned by the audio transport
    webrtc::OVRTCAudioTransport audioTransport_;
    webrtc::OVRTCVideoTransport videoTransport_;

    webrtc::AudioSendStream::Config audioSendConfig_;
    webrtc::AudioSendStream* audioSend_ = nullptr;
    webrtc::AudioReceiveStream::Config audioReceiveConfig_;
    webrtc::AudioReceiveStream* audioReceive_ = nullptr;
    int sendChannel_ = -1;
    int receiveChannel_ = -1;

    webrtc::VideoSendStream::Config videoSendConfig_;
    webrtc::VideoEncoderConfig encoderConfig_;
    webrtc::VideoSendStream* videoSend_ = nullptr;
    std::unique_ptr<webrtc::VideoEncoder> encoder_;
    std::unique_ptr<webrtc::OVRTCVcmCapturer> capturer_;

    std::unique_ptr<webrtc::H264Decoder> decoder_;
    webrtc::VideoReceiveStream::Config videoReceiveConfig_;
    webrtc::VideoReceiveStream* videoReceive_ = nullptr;
    std::unique_ptr<webrtc::OVRTCRenderer> renderer_;

    EngineVideoStream description_;
    std::vector<webrtc::VideoStream> descriptions_;
    int payloadType_ = -1;
    std::string syncGroup_;
};
