/*
 * Collects 10 ms blocks of interleaved PCM and encodes them as one Opus packet once enough have
 * gathered. Create validates the configuration and opens the libopus encoder; Encode then buffers
 * samples in `pending_` and appends a finished packet to the caller's vector. The setters change
 * the live encoder and keep `config_` in step with it, while Reset drops buffered audio along with
 * the encoder's history.
 */
#include "media/rtc/audio/AudioEncoderOpus.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <opus/opus.h>

namespace webrtc {

namespace {

// These limits are applied in two ways: isOk rejects a configuration outside them, but
// SetTargetBitrate clamps to them.
constexpr int kMinBitrate = 6000;
constexpr int kMaxBitrate = 510000;
// The largest packet Opus writes for one frame (RFC 6716 §3.4).
constexpr size_t kMaxPacketBytes = 1275 * 3 + 7;

}  // namespace

bool AudioEncoderOpus::Config::isOk() const {
    const bool rateOk = sampleRateHz == 8000 || sampleRateHz == 12000 || sampleRateHz == 16000 ||
                        sampleRateHz == 24000 || sampleRateHz == 48000;
    // Each length is a multiple of 10 ms because Encode accepts audio in blocks of exactly that
    // size.
    const bool frameOk = frameSizeMs == 10 || frameSizeMs == 20 || frameSizeMs == 40 || frameSizeMs == 60;
    return rateOk && frameOk && (numChannels == 1 || numChannels == 2) && bitrateBps >= kMinBitrate &&
           bitrateBps <= kMaxBitrate && packetLossPercent >= 0 && packetLossPercent <= 100 &&
           complexity >= 0 && complexity <= 10 && payloadType >= 0 && payloadType <= 127;
}

std::unique_ptr<AudioEncoderOpus> AudioEncoderOpus::Create(const Config& config) {
    if (!config.isOk()) return nullptr;
    std::unique_ptr<AudioEncoderOpus> encoder(new AudioEncoderOpus(config));
    // On failure the unique_ptr runs the destructor, which releases the libopus encoder if one was
    // made.
    if (!encoder->open()) return nullptr;
    return encoder;
}

AudioEncoderOpus::AudioEncoderOpus(const Config& config) : config_(config) {}

AudioEncoderOpus::~AudioEncoderOpus() {
    if (encoder_) opus_encoder_destroy(encoder_);
}

bool AudioEncoderOpus::open() {
    int error = OPUS_OK;
    const int application =
        config_.application == Application::kVoip ? OPUS_APPLICATION_VOIP : OPUS_APPLICATION_AUDIO;
    encoder_ = opus_encoder_create(config_.sampleRateHz, int(config_.numChannels), application, &error);
    if (!encoder_ || error != OPUS_OK) {
        platform::Log::shared().write(platform::LogLevel::Error, "opus",
                                      std::string("cannot create an encoder: ") + opus_strerror(error));
        return false;
    }
    opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(config_.bitrateBps));
    opus_encoder_ctl(encoder_, OPUS_SET_COMPLEXITY(config_.complexity));
    opus_encoder_ctl(encoder_, OPUS_SET_INBAND_FEC(config_.fecEnabled ? 1 : 0));
    opus_encoder_ctl(encoder_, OPUS_SET_PACKET_LOSS_PERC(config_.packetLossPercent));
    // Room for a whole packet avoids reallocating while blocks arrive: 20 ms of stereo at 48 kHz
    // is 48 * 20 * 2 = 1920 values.
    pending_.reserve(size_t(config_.sampleRateHz / 1000 * config_.frameSizeMs) * config_.numChannels);
    return true;
}

platform::Result<AudioEncoderOpus::EncodedInfo> AudioEncoderOpus::Encode(uint32_t rtpTimestamp,
                                                                         std::span<const int16_t> audio,
                                                                         std::vector<uint8_t>& encoded) {
    // Counts all channels together: 480 values for mono at 48 kHz, 960 for stereo.
    const size_t frameSamples = size_t(config_.sampleRateHz / 100) * config_.numChannels;
    if (audio.size() != frameSamples) {
        return platform::makeErr(
            fmt::format("a 10 ms frame needs {} samples, got {}", frameSamples, audio.size()));
    }
    // A packet carries the timestamp of its first block, so the timestamps of later blocks in the
    // same packet are ignored.
    if (pending_.empty()) firstTimestamp_ = rtpTimestamp;
    pending_.insert(pending_.end(), audio.begin(), audio.end());

    EncodedInfo info;
    info.payloadType = config_.payloadType;
    // Too little audio for a packet is still a success: only the payload type is set here, and
    // `encoded` is left untouched.
    if (pending_.size() < frameSamples * Num10MsFramesInNextPacket()) return info;

    // The packet goes after whatever the vector already holds. It is first grown by the 3832-byte
    // maximum, then cut back to the bytes written, or to its old size on error.
    const size_t start = encoded.size();
    encoded.resize(start + kMaxPacketBytes);
    const int samplesPerChannel = int(pending_.size() / config_.numChannels);
    const int bytes = opus_encode(encoder_, pending_.data(), samplesPerChannel, encoded.data() + start,
                                  opus_int32(kMaxPacketBytes));
    // Cleared before the error check, so a failed packet's audio is dropped rather than retried
    // and the next block starts a new packet with its own timestamp.
    pending_.clear();
    if (bytes < 0) {
        encoded.resize(start);
        return platform::makeErr(std::string("opus_encode: ") + opus_strerror(bytes));
    }
    encoded.resize(start + size_t(bytes));
    info.encodedBytes = size_t(bytes);
    info.encodedTimestamp = firstTimestamp_;
    return info;
}

void AudioEncoderOpus::SetTargetBitrate(int bitsPerSecond) {
    // Out-of-range requests are adjusted silently: 1000 becomes 6000, and the stored value is the
    // clamped one.
    config_.bitrateBps = std::clamp(bitsPerSecond, kMinBitrate, kMaxBitrate);
    opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(config_.bitrateBps));
}

bool AudioEncoderOpus::SetFec(bool enable) {
    // The configuration changes only once libopus has accepted the setting, so a refusal leaves
    // both as they were.
    if (opus_encoder_ctl(encoder_, OPUS_SET_INBAND_FEC(enable ? 1 : 0)) != OPUS_OK) return false;
    config_.fecEnabled = enable;
    return true;
}

bool AudioEncoderOpus::SetPacketLossRate(int percent) {
    if (percent < 0 || percent > 100) return false;
    if (opus_encoder_ctl(encoder_, OPUS_SET_PACKET_LOSS_PERC(percent)) != OPUS_OK) return false;
    config_.packetLossPercent = percent;
    return true;
}

void AudioEncoderOpus::Reset() {
    // Discarding a partly filled packet makes the next Encode take a fresh first timestamp. The
    // reset below clears signal history but keeps settings such as bitrate and FEC.
    pending_.clear();
    opus_encoder_ctl(encoder_, OPUS_RESET_STATE);
}

}  // namespace webrtc
