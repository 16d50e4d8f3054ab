// The Opus decoder of an audio receive stream, with loss concealment: a lost packet is either
// rebuilt from the in-band FEC of the packet after it (DecodeRedundant) or concealed (DecodePlc).
// Output is interleaved 16-bit PCM at the decoder's rate; counts are samples per channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

struct OpusDecoder;

namespace webrtc {

class AudioDecoderOpus {
public:
    // 120 ms, the longest Opus packet, at 48 kHz.
    static constexpr size_t kMaxSamplesPerChannel = 5760;

    // Null for a rate other than 8000, 12000, 16000, 24000, 48000 Hz or channels other than 1, 2.
    static std::unique_ptr<AudioDecoderOpus> Create(int sampleRateHz = 48000, size_t numChannels = 1);
    ~AudioDecoderOpus();

    int SampleRateHz() const { return sampleRateHz_; }
    size_t Channels() const { return channels_; }

    // Decodes one packet into `out`; returns samples per channel, or -1 for an empty or corrupt
    // payload or too small an output (the decoder state stays as it was).
    int Decode(std::span<const uint8_t> payload, std::span<int16_t> out);
    // Rebuilds the lost packet before `payload` from the FEC data `payload` carries, for
    // `samplesPerChannel` (the lost packet's duration, a multiple of 2.5 ms). Without FEC in
    // `payload` this conceals instead, like DecodePlc. Returns samples per channel or -1.
    int DecodeRedundant(std::span<const uint8_t> payload, size_t samplesPerChannel, std::span<int16_t> out);
    // Conceals one lost packet of `samplesPerChannel` (0: the duration of the last packet
    // decoded, 20 ms before any). Returns samples per channel or -1.
    int DecodePlc(size_t samplesPerChannel, std::span<int16_t> out);

    // Samples per channel `payload` decodes to at this decoder's rate, -1 when it is not Opus.
    int PacketDuration(std::span<const uint8_t> payload) const;
    bool PacketHasFec(std::span<const uint8_t> payload) const;
    void Reset();

    AudioDecoderOpus(const AudioDecoderOpus&) = delete;
    AudioDecoderOpus& operator=(const AudioDecoderOpus&) = delete;

private:
    AudioDecoderOpus(OpusDecoder* decoder, int sampleRateHz, size_t channels);

    OpusDecoder* decoder_;
    int sampleRateHz_;
    size_t channels_;
    size_t lastPacketSamples_;
};

}  // namespace webrtc
