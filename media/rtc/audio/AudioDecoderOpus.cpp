/*
 * Wraps one libopus decoder and turns packets, or the lack of them, into interleaved PCM. Decode
 * handles a packet that arrived and records its length; DecodeRedundant rebuilds the packet before
 * the given one, falling back to DecodePlc when no redundancy is present. All three advance the
 * same libopus state, so calls must follow playout order: recover the gap first, then decode the
 * packet after it.
 */
#include "media/rtc/audio/AudioDecoderOpus.h"

#include "platform/core/Log.h"

#include <opus/opus.h>

namespace webrtc {

namespace {
constexpr char kAudioDecoderOpusTag[] = "opus";
}

std::unique_ptr<AudioDecoderOpus> AudioDecoderOpus::Create(int sampleRateHz, size_t numChannels) {
    // Checked before the narrowing cast below, so a huge channel count cannot be cut down to a
    // valid-looking int.
    if (numChannels != 1 && numChannels != 2) return nullptr;
    int error = OPUS_OK;
    OpusDecoder* decoder = opus_decoder_create(sampleRateHz, int(numChannels), &error);
    if (!decoder || error != OPUS_OK) {
        if (decoder) opus_decoder_destroy(decoder);
        return nullptr;
    }
    return std::unique_ptr<AudioDecoderOpus>(new AudioDecoderOpus(decoder, sampleRateHz, numChannels));
}

AudioDecoderOpus::AudioDecoderOpus(OpusDecoder* decoder, int sampleRateHz, size_t channels)
    : decoder_(decoder),
      sampleRateHz_(sampleRateHz),
      channels_(channels),
      lastPacketSamples_(size_t(sampleRateHz / 50)) {}

AudioDecoderOpus::~AudioDecoderOpus() {
    opus_decoder_destroy(decoder_);
}

int AudioDecoderOpus::Decode(std::span<const uint8_t> payload, std::span<int16_t> out) {
    if (payload.empty()) return -1;
    const int duration = PacketDuration(payload);
    // The packet's own duration sets the space needed: 20 ms of stereo at 48 kHz is 960 samples
    // per channel, so `out` must hold 1920 values.
    if (duration <= 0 || size_t(duration) * channels_ > out.size()) return -1;
    const int samples =
        opus_decode(decoder_, payload.data(), opus_int32(payload.size()), out.data(), duration, 0);
    if (samples < 0) {
        platform::Log::shared().write(platform::LogLevel::Warn, kAudioDecoderOpusTag,
                                      std::string("undecodable packet: ") + opus_strerror(samples));
        return -1;
    }
    // Only a successful Decode updates this; concealed and rebuilt audio leave it alone, so a run
    // of losses keeps using the last real packet's length.
    lastPacketSamples_ = size_t(samples);
    return samples;
}

int AudioDecoderOpus::DecodeRedundant(std::span<const uint8_t> payload, size_t samplesPerChannel,
                                      std::span<int16_t> out) {
    if (payload.empty() || samplesPerChannel == 0) return -1;
    if (!PacketHasFec(payload)) return DecodePlc(samplesPerChannel, out);
    if (samplesPerChannel * channels_ > out.size()) return -1;
    // The final 1 asks for the redundant data, and the frame size must then equal the length of
    // the missing audio, not that of `payload`.
    const int samples = opus_decode(decoder_, payload.data(), opus_int32(payload.size()), out.data(),
                                    int(samplesPerChannel), 1);
    return samples < 0 ? -1 : samples;
}

int AudioDecoderOpus::DecodePlc(size_t samplesPerChannel, std::span<int16_t> out) {
    const size_t wanted = samplesPerChannel > 0 ? samplesPerChannel : lastPacketSamples_;
    // Opus conceals in multiples of 2.5 ms.
    const size_t step = size_t(sampleRateHz_ / 400);
    // At 48 kHz the step is 120 samples, so 960 passes while 1000 leaves a remainder of 40 and is
    // refused.
    if (wanted % step != 0 || wanted > kMaxSamplesPerChannel || wanted * channels_ > out.size()) return -1;
    const int samples = opus_decode(decoder_, nullptr, 0, out.data(), int(wanted), 0);
    return samples < 0 ? -1 : samples;
}

int AudioDecoderOpus::PacketDuration(std::span<const uint8_t> payload) const {
    if (payload.empty()) return -1;
    const int samples = opus_packet_get_nb_samples(payload.data(), opus_int32(payload.size()), sampleRateHz_);
    return samples > 0 ? samples : -1;
}

bool AudioDecoderOpus::PacketHasFec(std::span<const uint8_t> payload) const {
    // FEC (SILK's low-bitrate redundancy) exists only in SILK and hybrid packets (TOC bit 7 clear).
    if (payload.empty() || (payload[0] & 0x80) != 0) return false;
    // Asking at 48 kHz gives 48 samples per millisecond: 2880 samples make 60 ms, hence three SILK
    // frames, while 10 and 20 ms both hold one.
    const int frameMs = opus_packet_get_samples_per_frame(payload.data(), 48000) / 48;
    const int silkFrames = frameMs <= 20 ? 1 : frameMs / 20;
    const int channels = opus_packet_get_nb_channels(payload.data());
    const unsigned char* frames[48];
    opus_int16 sizes[48];
    if (opus_packet_parse(payload.data(), opus_int32(payload.size()), nullptr, frames, sizes, nullptr) < 1) {
        return false;
    }
    // A frame may be empty, and then there is no first byte to inspect.
    if (sizes[0] < 1) return false;
    // The first SILK byte holds, per channel, one voice-activity flag per SILK frame and then
    // the redundancy flag.
    for (int channel = 0; channel < channels; ++channel) {
        // For 20 ms mono the shift is 1 and the mask 0x40; the second channel of a stereo packet
        // shifts by 3, giving 0x10. With 60 ms frames that second channel's flag is 0x01, the last
        // bit of the byte.
        if (frames[0][0] & (0x80 >> ((channel + 1) * (silkFrames + 1) - 1))) return true;
    }
    return false;
}

void AudioDecoderOpus::Reset() {
    opus_decoder_ctl(decoder_, OPUS_RESET_STATE);
    lastPacketSamples_ = size_t(sampleRateHz_ / 50);
}

}  // namespace webrtc
