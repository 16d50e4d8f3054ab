// One voice channel: the send side encodes the transmit mixer's 10 ms frames with Opus and hands
// each packet to the audio send stream attached to it; the receive side keeps the packets the
// audio receive stream inserts in a jitter buffer and decodes 10 ms at a time for the output mixer.
#pragma once

#include "media/rtc/audio/AudioDecoderOpus.h"
#include "media/rtc/audio/AudioEncoderOpus.h"
#include "media/rtc/audio/PushResampler.h"
#include "media/rtc/rtp/RtpPacket.h"
#include "media/rtc/transport/AudioJitterBuffer.h"
#include "media/rtc/voice/AudioObservers.h"
#include "media/rtc/voice/AudioPlayoutTunables.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace webrtc {

struct CodecInst {
    int pltype = 0;
    char plname[32] = {};
    int plfreq = 0;   // Hz
    int pacsize = 0;  // samples per packet at plfreq
    size_t channels = 1;
    int rate = 0;  // bit/s
    std::string name() const { return plname; }
};

// Makes the decoders of received audio (Opus only).
class AudioDecoderFactory {
public:
    virtual ~AudioDecoderFactory() = default;
    virtual bool IsSupportedDecoder(const std::string& payloadName) const = 0;
    virtual std::unique_ptr<AudioDecoderOpus> MakeAudioDecoder(const std::string& payloadName,
                                                               int sampleRateHz, size_t channels) const = 0;
};
std::shared_ptr<AudioDecoderFactory> CreateBuiltinAudioDecoderFactory();

// A level 0 … 9 for the largest absolute sample of a frame, as voice engines show them.
unsigned audioLevelOf(std::span<const int16_t> samples);

struct AudioFrame {
    std::vector<int16_t> data;  // interleaved
    size_t samplesPerChannel = 0;
    size_t channels = 1;
    int sampleRateHz = 0;
    uint32_t timestamp = 0;
    int id = -1;
};

namespace voe {

// When a received packet reached this host, where the receive path knows it (rtcNowMs; -1 unknown).
struct ReceivedPacketArrival {
    int64_t socketMs = -1;  // the kernel received its datagram
    int64_t readMs = -1;    // the receive path read it from the socket
};

class Channel {
public:
    // An encoded packet with its RTP timestamp (48 kHz) and payload type.
    using PacketSink =
        std::function<void(std::span<const uint8_t> payload, uint32_t rtpTimestamp, int payloadType)>;

    Channel(int id, bool voicePacing, std::shared_ptr<AudioDecoderFactory> decoderFactory, int playoutRateHz);
    int id() const { return id_; }
    bool voicePacing() const { return voicePacing_; }

    // Send side. -1 for a codec the channel cannot encode (not Opus, or a rate or packet size Opus
    // has no mode for).
    int SetSendCodec(const CodecInst& codec);
    std::optional<CodecInst> sendCodec() const;
    void setFec(bool enable);
    void setPacketSink(PacketSink sink);
    void setSending(bool sending) {
        if (sending && !sending_.exchange(true)) resumed_ = true;
        if (!sending) sending_ = false;
    }
    bool sending() const { return sending_; }
    void setInputMute(bool mute) { inputMute_ = mute; }
    // One captured 10 ms frame (the transmit mixer's copy): the local PCM hand-off, the external
    // audio (when the sound-card flag is set), the mute, then encoding. 0, or -1 for an empty frame.
    int DemuxAndMix(AudioFrame frame);

    // The RTP timestamp (48 kHz) whose sample was captured at `ms` (rtcNowMs), once anything was
    // sent: what a sender report maps the stream's RTP time to. The timestamps count samples from
    // the first block's first one, so the map is a line; its place is the earliest the blocks'
    // deliveries allow (a block comes once its last sample is captured, and a late tick of the
    // device only makes it look captured later). The devices tick on the monotonic clock; one
    // whose sample clock drifted from it would need the line to follow a window's earliest.
    std::optional<uint32_t> rtpTimestampAt(int64_t ms) const;

    // Additions: external audio and the local PCM sink.
    void SetExternalAudio(OVRTCExternalAudio* source);
    void SetSoundCardCapture(bool enable);  // the sound-card flag and the mix flag together
    void SetSoundCardOption(bool enable);
    bool soundCardCapture() const;
    bool mixExternal() const;
    bool soundCardOption() const;
    void SetLocalPCMSink(OVAudioCaptureObserver* sink) { localSink_ = sink; }
    // Mixes (mix flag) or replaces the frame with one pull of the external source. 0 when mixed,
    // replaced or the source has ended; -1 when there is no source, the pull failed or its length
    // does not fit the frame (the frame then stays as captured).
    int MixOrReplaceAudioWithExternalAudio(AudioFrame& frame);

    // Receive side.
    void setReceiving(bool receiving) { receiving_ = receiving; }
    bool receiving() const { return receiving_; }
    void setPlaying(bool playing) { playing_ = playing; }
    bool playing() const { return playing_; }
    // A received RTP packet of this channel's stream (ignored while not receiving). A packet asked
    // for again by NACK counts towards the playout's jitter like any other: the delay that lets
    // the repair come in time is what keeps a lost packet from being heard.
    // `arrival` says when the packet reached this host, where the receive path knows it; the
    // jitter is measured from then (the kernel's time first), so that the receive path's own
    // waits (a read or a queue behind a loaded machine's jobs) are not taken for the network's.
    using PacketArrival = ReceivedPacketArrival;
    void InsertPacket(const RtpPacket& packet, PacketArrival arrival = {});
    // 10 ms of mono audio at the playout rate; false when nothing plays yet (the frame stays silent).
    // The playout follows the jitter buffer's target: while the audio plays later than the
    // measured jitter needs, 10 ms frames of silence are left out, and sound that goes on is
    // time-stretched a pitch period at a time; neither cuts the sound, so neither clicks.
    bool GetPlayoutFrame(std::span<int16_t> out);
    unsigned outputLevel() const { return outputLevel_; }
    // The RTP timestamp (48 kHz) of the audio now playing out, once anything has.
    std::optional<uint32_t> playoutTimestamp() const;
    // That timestamp and the time (rtcNowMs) it began to play out; it stays while nothing of the
    // sender's plays (loss concealment, or a sender that stopped sending audio).
    struct Playout {
        uint32_t rtpTimestamp = 0;
        int64_t sinceMs = 0;
    };
    std::optional<Playout> playout() const;

    struct ReceiveStats {
        uint64_t framesDecoded = 0;    // 10 ms frames of decoded packets
        uint64_t framesConcealed = 0;  // 10 ms frames of loss concealment
        uint64_t packetsConcealed = 0;
        uint64_t packetsRecovered = 0;  // rebuilt from the next packet's FEC
        uint64_t framesDropped = 0;     // 10 ms frames of silence left out to shorten the delay
        uint64_t samplesStretched = 0;  // sound taken out by time-stretching, for the same
    };
    ReceiveStats receiveStats() const;

    // Where a packet's time goes (rtcNowMs), for the latency figures: off until switched on. The
    // send side fills firstBlockMs and sentMs, the receive side the rest; both keep the RTP
    // timestamp, which matches a sent packet to its arrival.
    struct PacketTimes {
        uint32_t rtpTimestamp = 0;
        int64_t firstBlockMs = 0;  // the packet's first 10 ms block reached the channel
        int64_t lastBlockMs = 0;   // its last block did (the encoder ran then)
        int64_t sentMs = 0;        // the packet went to the send stream
        int64_t socketMs = -1;     // the kernel received it (-1 unknown)
        int64_t readMs = -1;       // the receive path read it from the socket (-1 unknown)
        int64_t arrivedMs = 0;     // it reached the jitter buffer
        int64_t pulledMs = 0;      // it left the jitter buffer
        int64_t decodedMs = 0;
        int64_t playedMs = 0;  // its first 10 ms went to the device
    };
    void recordPacketTimes(bool on);
    std::vector<PacketTimes> takePacketTimes();

private:
    void encode(const AudioFrame& frame);
    bool decodeNext();  // one jitter-buffer pull into the playout queue
    // Takes the first 10 ms off the playout queue: played into `out`, or left out (null).
    void takeChunk(size_t samples, int16_t* out);
    // Whether the first `samples` of the queue are silence that plays later than the jitter needs.
    bool droppable(size_t samples) const;
    // Shortens the first 20 ms of sound in the queue by one pitch period (a cross-fade of the
    // period before into the one after), when it is periodic enough to pass unheard.
    void stretch(size_t frameSamples);

    const int id_;
    const bool voicePacing_;
    const std::shared_ptr<AudioDecoderFactory> decoderFactory_;
    const int playoutRate_;

    mutable std::mutex sendMu_;
    std::optional<CodecInst> sendCodec_;
    std::unique_ptr<AudioEncoderOpus> encoder_;
    PushResampler sendResampler_;
    bool fec_ = false;
    uint32_t rtpTimestamp_ = 0;
    bool rtpStarted_ = false;
    uint32_t anchorTimestamp_ = 0;  // the last block's RTP timestamp and when its sample was captured
    int64_t anchorMs_ = 0;
    std::atomic<bool> resumed_{false};  // sending began again: blocks were not counted meanwhile
    PacketSink packetSink_;
    std::deque<std::pair<uint32_t, int64_t>> blockTimes_;  // RTP timestamp and time of recent blocks
    std::atomic<bool> sending_{false};
    std::atomic<bool> inputMute_{false};

    mutable std::mutex fileMu_;  // external audio and its flags
    OVRTCExternalAudio* external_ = nullptr;
    bool soundCard_ = false;
    bool mix_ = false;
    bool soundCardOption_ = false;
    std::atomic<OVAudioCaptureObserver*> localSink_{nullptr};

    mutable std::mutex receiveMu_;
    std::atomic<bool> receiving_{false};
    std::atomic<bool> playing_{false};
    const int silentPeak_;
    const int stretchAboveMs_;
    AudioJitterBuffer jitterBuffer_;
    std::unique_ptr<AudioDecoderOpus> decoder_;
    std::deque<int16_t> decoded_;
    size_t stretched_ = 0;  // samples at the queue's front that were stretched already
    size_t removed_ = 0;    // samples stretched out since the last whole 10 ms was
    std::deque<std::optional<uint32_t>> decodedTimestamps_;  // RTP timestamp of each queued 10 ms
                                                             // (none: concealment)
    std::optional<uint32_t> playoutTimestamp_;
    int64_t playoutSinceMs_ = 0;
    ReceiveStats receiveStats_;
    std::atomic<unsigned> outputLevel_{0};

    std::atomic<bool> timing_{false};
    mutable std::mutex timesMu_;  // taken inside sendMu_ or receiveMu_, never around them
    std::vector<PacketTimes> times_;
    std::map<uint32_t, PacketTimes> arrivals_;           // RTP timestamp → arrival, until pulled
    std::deque<std::optional<PacketTimes>> chunkTimes_;  // beside decodedTimestamps_
};

}  // namespace voe
}  // namespace webrtc
