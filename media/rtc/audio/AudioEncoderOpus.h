// The Opus encoder of an audio send stream. The voice engine hands it one 10 ms frame at a time;
// it gathers frames until a packet's worth (10 to 60 ms) is there and encodes them as one Opus
// packet. Timestamps are on the 48 kHz RTP clock of RFC 7587 whatever the input rate.
#pragma once

#include "platform/core/Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct OpusEncoder;

namespace webrtc {

class AudioEncoderOpus {
public:
    enum class Application { kVoip, kAudio };

    struct Config {
        int sampleRateHz = 48000;  // 8000, 12000, 16000, 24000 or 48000
        size_t numChannels = 1;    // 1 or 2
        int frameSizeMs = 20;      // 10, 20, 40 or 60
        int bitrateBps = 32000;    // 6000 to 510000
        Application application = Application::kVoip;
        bool fecEnabled = false;    // in-band forward error correction
        int packetLossPercent = 0;  // expected loss, steers how much FEC is spent
        int complexity = 9;         // 0 to 10
        int payloadType = 120;
        bool isOk() const;
    };

    struct EncodedInfo {
        size_t encodedBytes = 0;  // 0 while frames are being gathered
        uint32_t encodedTimestamp = 0;
        int payloadType = 120;
    };

    static constexpr int kRtpTimestampRateHz = 48000;

    // Null when the configuration is not valid.
    static std::unique_ptr<AudioEncoderOpus> Create(const Config& config);
    ~AudioEncoderOpus();

    int SampleRateHz() const { return config_.sampleRateHz; }
    int RtpTimestampRateHz() const { return kRtpTimestampRateHz; }
    size_t NumChannels() const { return config_.numChannels; }
    // 10 ms frames per packet.
    size_t Num10MsFramesInNextPacket() const { return size_t(config_.frameSizeMs / 10); }
    int targetBitrate() const { return config_.bitrateBps; }

    // Takes one 10 ms frame (SampleRateHz() / 100 interleaved samples per channel) stamped with
    // `rtpTimestamp`. When it completes a packet, appends the packet to `encoded` and reports it
    // with the timestamp of its first frame. An input of another length is refused.
    platform::Result<EncodedInfo> Encode(uint32_t rtpTimestamp, std::span<const int16_t> audio,
                                         std::vector<uint8_t>& encoded);

    // Clamped to 6000..510000 bit/s.
    void SetTargetBitrate(int bitsPerSecond);
    bool SetFec(bool enable);
    // 0 to 100 %.
    bool SetPacketLossRate(int percent);
    // Drops gathered frames and the encoder's history.
    void Reset();

    AudioEncoderOpus(const AudioEncoderOpus&) = delete;
    AudioEncoderOpus& operator=(const AudioEncoderOpus&) = delete;

private:
    explicit AudioEncoderOpus(const Config& config);
    bool open();

    Config config_;
    OpusEncoder* encoder_ = nullptr;
    std::vector<int16_t> pending_;
    uint32_t firstTimestamp_ = 0;
};

}  // namespace webrtc
