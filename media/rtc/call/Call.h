// The call: the audio and video send and receive streams of one engine, sharing one network path.
// The call picks the stream of every arriving packet by its SSRC (Receiver()), numbers every
// packet that leaves with the transport-wide sequence number, and runs the streams' timers — NACK,
// jitter buffers, receiver and sender reports, PLI, REMB, transport feedback — on its worker,
// every 10 ms of platform::Clock time (so a virtual clock drives a whole call in tests).
//
// Send path: encoder → packetizer → NACK history → sequencer → send statistics → Transport.
// Receive path: statistics (first transmissions only: a packet asked for again by NACK is not
// counted, so the reports show the loss the link made) → NACK requester → depacketizer → jitter
// buffer → decoder → renderer (video), or the voice channel (audio).
//
// Streams are created and destroyed on any thread; the worker and the encoder threads never
// outlive them (destruction waits for both).
#pragma once

#include "media/rtc/call/Transport.h"
#include "media/rtc/codecs/VideoDecoder.h"
#include "media/rtc/codecs/VideoEncoder.h"
#include "media/rtc/video/VideoFrame.h"
#include "media/rtc/video/VideoSinkInterface.h"
#include "media/rtc/video/VideoSourceInterface.h"
#include "media/rtc/voice/VoiceChannel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace webrtc {

class VoiceEngine;

struct RtpExtension {
    static constexpr const char* kTransportSequenceNumberUri =
        "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";
    static constexpr const char* kAbsSendTimeUri =
        "http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time";
    static constexpr const char* kVideoRotationUri = "urn:3gpp:video-orientation";
    std::string uri;
    int id = 0;
    bool operator==(const RtpExtension&) const = default;
};

struct NackConfig {
    int rtp_history_ms = 0;  // 0: no NACK
};

struct BitrateConfig {
    int min_bitrate_bps = 0;
    int start_bitrate_bps = 300000;
    int max_bitrate_bps = -1;  // none
};

// One encoded stream the encoder is asked for.
struct VideoStream {
    size_t width = 0;
    size_t height = 0;
    int max_framerate = 30;
    int min_bitrate_bps = 0;
    int target_bitrate_bps = 0;
    int max_bitrate_bps = 0;
    int max_qp = 52;
};

struct VideoEncoderConfig {
    class VideoStreamFactoryInterface {
    public:
        virtual ~VideoStreamFactoryInterface() = default;
        virtual std::vector<VideoStream> CreateEncoderStreams(int width, int height,
                                                              const VideoEncoderConfig& config) = 0;
    };
    std::shared_ptr<VideoStreamFactoryInterface> video_stream_factory;
    size_t number_of_streams = 1;
    int max_bitrate_bps = 0;
    int min_transmit_bitrate_bps = 0;
};

class AudioSendStream {
public:
    struct Config {
        struct Rtp {
            uint32_t ssrc = 0;
            std::vector<RtpExtension> extensions;
            NackConfig nack;
        } rtp;
        Transport* send_transport = nullptr;
        int voe_channel_id = -1;
        struct SendCodecSpec {
            bool nack_enabled = false;
            bool enable_codec_fec = false;
            bool enable_opus_dtx = false;
            CodecInst codec_inst;
        } send_codec_spec;
    };
    struct Stats {
        uint32_t local_ssrc = 0;
        int64_t bytes_sent = 0;
        int32_t packets_sent = 0;
        int32_t packets_lost = -1;  // from the last receiver report (-1 before one)
        float fraction_lost = -1;   // 0 … 1
        int32_t jitter_ms = -1;
        int64_t rtt_ms = -1;
        int32_t packets_retransmitted = 0;
    };
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual Stats GetStats() const = 0;

protected:
    virtual ~AudioSendStream() = default;
};

class AudioReceiveStream {
public:
    struct Config {
        struct Rtp {
            uint32_t remote_ssrc = 0;
            uint32_t local_ssrc = 0;
            bool transport_cc = false;
            NackConfig nack;
            std::vector<RtpExtension> extensions;
        } rtp;
        Transport* rtcp_send_transport = nullptr;
        int voe_channel_id = -1;
        std::shared_ptr<AudioDecoderFactory> decoder_factory;
        std::string sync_group;
    };
    struct Stats {
        uint32_t remote_ssrc = 0;
        int64_t bytes_rcvd = 0;
        uint32_t packets_rcvd = 0;
        int32_t packets_lost = 0;
        uint32_t ext_seqnum = 0;
        int32_t jitter_ms = 0;
        uint64_t frames_decoded = 0;    // 10 ms frames
        uint64_t frames_concealed = 0;  // 10 ms frames
        int64_t capture_ntp_ms = 0;     // the sender's wall time of the audio now playing out (0: unknown)
    };
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual Stats GetStats() const = 0;

protected:
    virtual ~AudioReceiveStream() = default;
};

class VideoSendStream {
public:
    struct Config {
        struct EncoderSettings {
            std::string payload_name;
            int payload_type = -1;
            VideoEncoder* encoder = nullptr;  // not owned
        } encoder_settings;
        struct Rtp {
            std::vector<uint32_t> ssrcs;
            NackConfig nack;
            std::vector<RtpExtension> extensions;
            size_t max_packet_size = 1200;
        } rtp;
        Transport* send_transport = nullptr;
        bool suspend_below_min_bitrate = false;
    };
    struct Stats {
        int frames_encoded = 0;
        int key_frames = 0;
        int64_t target_bitrate_bps = 0;
        int packets_sent = 0;
        int packets_retransmitted = 0;
        int plis_received = 0;
        int nacks_received = 0;
        int transport_feedbacks_received = 0;
    };
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Frames of this source are encoded once the stream is started; frames stamped 0 (a camera's)
    // get their RTP timestamp on arrival.
    virtual void SetSource(rtc::VideoSourceInterface<VideoFrame>* source) = 0;
    virtual Stats GetStats() const = 0;

protected:
    virtual ~VideoSendStream() = default;
};

class VideoReceiveStream {
public:
    struct Decoder {
        VideoDecoder* decoder = nullptr;  // not owned
        int payload_type = 0;
        std::string payload_name;
    };
    struct Config {
        std::vector<Decoder> decoders;
        struct Rtp {
            uint32_t remote_ssrc = 0;
            uint32_t local_ssrc = 0;
            bool remb = false;
            bool transport_cc = false;
            NackConfig nack;
            std::vector<RtpExtension> extensions;
        } rtp;
        Transport* rtcp_send_transport = nullptr;
        rtc::VideoSinkInterface<VideoFrame>* renderer = nullptr;
        std::string sync_group;
    };
    struct Stats {
        int frames_decoded = 0;
        int frames_rendered = 0;
        int frames_dropped = 0;
        int plis_sent = 0;
        int nacks_sent = 0;
        int32_t packets_lost = 0;
    };
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual Stats GetStats() const = 0;

protected:
    virtual ~VideoReceiveStream() = default;
};

class Call {
public:
    struct Config {
        BitrateConfig bitrate_config;
        VoiceEngine* voice_engine = nullptr;  // the audio state: channels by number
    };
    static std::unique_ptr<Call> Create(const Config& config);
    virtual ~Call() = default;

    // Null when the configuration names no voice channel of the engine (audio) or no SSRC, or when
    // a stream of that kind already has the SSRC (replacing it would free a stream still in use).
    virtual AudioSendStream* CreateAudioSendStream(const AudioSendStream::Config& config) = 0;
    virtual void DestroyAudioSendStream(AudioSendStream* stream) = 0;
    virtual AudioReceiveStream* CreateAudioReceiveStream(const AudioReceiveStream::Config& config) = 0;
    virtual void DestroyAudioReceiveStream(AudioReceiveStream* stream) = 0;
    virtual VideoSendStream* CreateVideoSendStream(VideoSendStream::Config config,
                                                   VideoEncoderConfig encoderConfig) = 0;
    virtual void DestroyVideoSendStream(VideoSendStream* stream) = 0;
    virtual VideoReceiveStream* CreateVideoReceiveStream(VideoReceiveStream::Config config) = 0;
    virtual void DestroyVideoReceiveStream(VideoReceiveStream* stream) = 0;

    virtual PacketReceiver* Receiver() = 0;
};

}  // namespace webrtc
