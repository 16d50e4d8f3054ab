/*
 * Carries one voice channel's sound in both directions. Captured frames pass through DemuxAndMix,
 * which may bring in external audio or mute them, and encode turns them into Opus packets for the
 * packet sink. Received packets enter the jitter buffer in InsertPacket; GetPlayoutFrame pulls and
 * decodes them on demand into a sample queue and hands out one frame at a time, leaving out
 * silence or shortening sound when it plays too late. sendMu_ guards the sending state, receiveMu_
 * the receiving state, fileMu_ the external audio, and timesMu_ is the inner lock for the packet
 * time records.
 */
#include "media/rtc/voice/VoiceChannel.h"

#include "media/rtc/rtp/OpusRtp.h"
#include "media/rtc/rtp/RtcClock.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace webrtc {

namespace {

using platform::logDebug;
using platform::logWarn;
constexpr std::string_view kVoiceChannelTag = "VoiceEngine";
// Room for 960 interleaved two-channel samples, which is 20 ms at 48 kHz.
constexpr int kExternalBufferSamples = 1920;  // 3840 bytes

class BuiltinAudioDecoderFactory : public AudioDecoderFactory {
public:
    bool IsSupportedDecoder(const std::string& payloadName) const override {
        return strcasecmp(payloadName.c_str(), "opus") == 0;
    }
    std::unique_ptr<AudioDecoderOpus> MakeAudioDecoder(const std::string& payloadName, int sampleRateHz,
                                                       size_t channels) const override {
        if (!IsSupportedDecoder(payloadName)) return nullptr;
        return AudioDecoderOpus::Create(sampleRateHz, channels);
    }
};

// Clamps before narrowing: a mixed sum of 40000 becomes 32767, where a plain cast would wrap to
// -25536.
int16_t saturate(int v) {
    return int16_t(std::clamp(v, -32768, 32767));
}

}  // namespace

std::shared_ptr<AudioDecoderFactory> CreateBuiltinAudioDecoderFactory() {
    return std::make_shared<BuiltinAudioDecoderFactory>();
}

unsigned audioLevelOf(std::span<const int16_t> samples) {
    // The largest absolute sample / 1000, mapped so that quiet speech already moves the level.
    static constexpr unsigned kPermutation[33] = {0, 1, 2, 3, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 7, 7,
                                                  7, 7, 8, 8, 8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    int peak = 0;
    // Widening to int first matters for -32768, whose absolute value does not fit int16_t. It
    // gives 32768 / 1000 = 32, the last index of the table; a peak of 5200 gives index 5 and level
    // 4, and an empty span gives level 0.
    for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    return kPermutation[std::min(32, peak / 1000)];
}

namespace voe {

// The tunables are read once here, so later changes do not reach an existing channel. The decoder
// is made for mono at the playout rate; without a factory, or if the factory refuses, decoder_
// stays empty and decodeNext never yields sound.
Channel::Channel(int id, bool voicePacing, std::shared_ptr<AudioDecoderFactory> decoderFactory,
                 int playoutRateHz)
    : id_(id),
      voicePacing_(voicePacing),
      decoderFactory_(std::move(decoderFactory)),
      playoutRate_(playoutRateHz),
      silentPeak_(AudioPlayoutTunables::current().silentPeak),
      stretchAboveMs_(AudioPlayoutTunables::current().stretchAboveMs),
      jitterBuffer_([] {
          const auto t = AudioPlayoutTunables::current();
          return AudioJitterBufferConfig{.targetDelayMs = t.startMs,
                                         .maxDelayMs = t.ceilingMs,
                                         .maxConcealMs = t.maxConcealMs,
                                         .minDelayMs = t.floorMs,
                                         .windowMs = t.windowMs,
                                         .jitterPercentile = t.jitterPercentile,
                                         .peakHoldMs = t.peakHoldMs,
                                         .peakSpacingMs = t.peakSpacingMs};
      }()) {
    if (decoderFactory_) decoder_ = decoderFactory_->MakeAudioDecoder("opus", playoutRate_, 1);
}

// Builds the new encoder completely before replacing the old one, so a refused codec leaves the
// channel sending as before. The packet length comes from samples: a pacsize of 960 at 48000 Hz is
// 20 ms. A rate of 0 or less keeps the encoder's default bitrate.
int Channel::SetSendCodec(const CodecInst& codec) {
    if (strcasecmp(codec.plname, "opus") != 0 || codec.plfreq <= 0) return -1;
    AudioEncoderOpus::Config config;
    config.sampleRateHz = codec.plfreq;
    config.numChannels = 1;
    config.frameSizeMs = codec.pacsize * 1000 / codec.plfreq;
    if (codec.rate > 0) config.bitrateBps = codec.rate;
    config.payloadType = codec.pltype;
    std::lock_guard lock(sendMu_);
    // Read under the same lock as setFec, so the FEC choice holds whether it was made before or
    // after the codec was set.
    config.fecEnabled = fec_;
    if (fec_) config.packetLossPercent = 10;
    auto encoder = AudioEncoderOpus::Create(config);
    if (!encoder) return -1;
    encoder_ = std::move(encoder);
    sendCodec_ = codec;
    return 0;
}

std::optional<CodecInst> Channel::sendCodec() const {
    std::lock_guard lock(sendMu_);
    return sendCodec_;
}

void Channel::setFec(bool enable) {
    std::lock_guard lock(sendMu_);
    fec_ = enable;
    if (encoder_) {
        encoder_->SetFec(enable);
        // The encoder is told to expect 10 % loss because Opus adds redundant data only when it
        // expects some loss; FEC switched on with 0 % would have no effect.
        encoder_->SetPacketLossRate(enable ? 10 : 0);
    }
}

void Channel::setPacketSink(PacketSink sink) {
    std::lock_guard lock(sendMu_);
    packetSink_ = std::move(sink);
}

// Takes the frame by value, so mixing and muting change only this copy. The observer comes first
// and therefore gets the microphone sound without external audio and before muting.
int Channel::DemuxAndMix(AudioFrame frame) {
    if (OVAudioCaptureObserver* sink = localSink_) {
        sink->OnCapturedPcm(frame.data.data(), int(frame.samplesPerChannel * frame.channels * 2),
                            int(frame.channels), frame.sampleRateHz);
    }
    if (frame.samplesPerChannel == 0) {
        logDebug(kVoiceChannelTag, "Channel::PrepareEncodeAndSend() invalid audio frame");
        return -1;
    }
    // The result is not needed: when the external audio fails or has ended, the captured frame is
    // left as it was and is still sent.
    if (soundCardCapture()) MixOrReplaceAudioWithExternalAudio(frame);
    // Muting comes after the mix, so it silences the external audio too. The zeros are still
    // encoded, which keeps the RTP time line running.
    if (inputMute_) std::fill(frame.data.begin(), frame.data.end(), 0);
    encode(frame);
    return 0;
}

// PullPcm runs under the same lock, so once this returns, no pull from the previous source is
// still in progress and the next one uses the new source.
void Channel::SetExternalAudio(OVRTCExternalAudio* source) {
    std::lock_guard lock(fileMu_);
    external_ = source;
}

void Channel::SetSoundCardCapture(bool enable) {
    std::lock_guard lock(fileMu_);
    soundCard_ = enable;
    mix_ = enable;
}

void Channel::SetSoundCardOption(bool enable) {
    std::lock_guard lock(fileMu_);
    soundCardOption_ = enable;
}

bool Channel::soundCardCapture() const {
    std::lock_guard lock(fileMu_);
    return soundCard_;
}
bool Channel::mixExternal() const {
    std::lock_guard lock(fileMu_);
    return mix_;
}
bool Channel::soundCardOption() const {
    std::lock_guard lock(fileMu_);
    return soundCardOption_;
}

int Channel::MixOrReplaceAudioWithExternalAudio(AudioFrame& frame) {
    // The pull delivers two interleaved channels, so sample i of the left channel is at 2 * i and
    // that of the right at 2 * i + 1.
    std::vector<int16_t> buffer(kExternalBufferSamples);
    int count = 0;
    bool mix;
    {
        std::lock_guard lock(fileMu_);
        if (!external_) {
            logWarn(kVoiceChannelTag, "Channel::MixOrReplaceAudioWithSoundCard() fileplayer doesnt exist");
            return -1;
        }
        if (external_->PullPcm(buffer.data(), count, frame.sampleRateHz) == -1) {
            logWarn(kVoiceChannelTag, "Channel::MixOrReplaceAudioWithSoundCard() file mixing failed");
            return -1;
        }
        if (count == 0) {
            logWarn(kVoiceChannelTag, "Channel::MixOrReplaceAudioWithSoundCard() file is ended");
            return 0;
        }
        // Copied while the lock is held, so the mixing below can run without blocking the setters.
        mix = mix_;
    }
    // The pull must give exactly one frame's worth; anything else (or more than the buffer holds)
    // leaves the captured frame as it is rather than reading or writing past either buffer.
    if (size_t(count) != frame.samplesPerChannel || count * 2 > kExternalBufferSamples) {
        logWarn(kVoiceChannelTag, "external audio of {} samples does not fit a frame of {}; frame kept",
                count, frame.samplesPerChannel);
        return -1;
    }
    if (mix) {
        for (size_t i = 0; i < frame.samplesPerChannel; ++i) {
            // A frame that is not two-channel gets the average of left and right: 3000 and 1000
            // add 2000 to each of its channels. A two-channel frame gets each side added to its
            // own channel.
            const int external = (buffer[2 * i] + buffer[2 * i + 1]) / 2;
            for (size_t c = 0; c < frame.channels; ++c) {
                int16_t& s = frame.data[i * frame.channels + c];
                s = saturate(s + (frame.channels == 2 ? buffer[2 * i + c] : external));
            }
        }
    } else {
        frame.timestamp = 0xFFFFFFFF;
        frame.channels = 1;
        frame.data.assign(buffer.begin(), buffer.begin() + count);
    }
    return 0;
}

// Encodes one 10 ms block: mixes it down to mono, resamples it to the encoder's rate, gives it an
// RTP timestamp and passes on a packet when one is complete. sendMu_ is held throughout, also
// during the call to the packet sink, so a slow sink holds up the send setters and rtpTimestampAt.
void Channel::encode(const AudioFrame& frame) {
    std::lock_guard lock(sendMu_);
    if (!encoder_ || !packetSink_) return;
    std::vector<int16_t> mono(frame.samplesPerChannel);
    for (size_t i = 0; i < frame.samplesPerChannel; ++i) {
        // Summed as int, since two loud channels exceed 16 bits: 30000 and 20000 add up to 50000
        // and average to 25000.
        int sum = 0;
        for (size_t c = 0; c < frame.channels; ++c) sum += frame.data[i * frame.channels + c];
        mono[i] = int16_t(sum / int(frame.channels));
    }
    std::vector<int16_t> input;
    if (sendResampler_.InitializeIfNeeded(frame.sampleRateHz, encoder_->SampleRateHz(), 1) != 0) return;
    sendResampler_.Resample(mono, input);
    input.resize(size_t(encoder_->SampleRateHz() / 100));  // exactly 10 ms for the encoder
    // RTP time follows the capture clock, so that sender reports of audio and video agree: the
    // block came once its last sample was captured, so its first one was captured 10 ms before.
    constexpr int64_t perMs = AudioEncoderOpus::kRtpTimestampRateHz / 1000;
    const int64_t blockMs = rtcNowMs() - 10;
    if (!rtpStarted_) {
        // The time line starts at the capture time in RTP units, cut to 32 bits; wrapping is
        // normal for RTP timestamps.
        rtpTimestamp_ = uint32_t(blockMs * perMs);
        anchorTimestamp_ = rtpTimestamp_;
        anchorMs_ = blockMs;
    }
    // Where the count of samples since the last block puts this one.
    int64_t countedMs = anchorMs_ + int64_t(int32_t(rtpTimestamp_ - anchorTimestamp_)) / perMs;
    // exchange clears the flag even on the first block, where there is no earlier time line to
    // move. Example: with the count at 1010 ms and a block captured at 6010 ms after a pause, the
    // timestamp moves on by 5000 ms, or 240000 ticks at 48 kHz. Without the flag the same gap is
    // taken for a late block and not skipped.
    if (resumed_.exchange(false) && rtpStarted_ && blockMs > countedMs) {
        // Nothing was counted while sending was off: the time line moves on by the pause.
        rtpTimestamp_ += uint32_t((blockMs - countedMs) * perMs);
        countedMs = blockMs;
    }
    // Earlier than the count puts it: the blocks before came late (a loaded machine).
    anchorTimestamp_ = rtpTimestamp_;
    // The smaller value wins because a block can be handled late but not before it was captured.
    // With the count at 1010 ms, a block that seems captured at 1025 ms leaves the anchor at 1010;
    // one at 1005 ms pulls it back to 1005.
    anchorMs_ = std::min(blockMs, countedMs);
    rtpStarted_ = true;
    std::vector<uint8_t> encoded;
    const bool timing = timing_;
    if (timing) {
        blockTimes_.emplace_back(rtpTimestamp_, rtcNowMs());
        // Only recent blocks can still begin a packet; 16 of them cover 160 ms.
        if (blockTimes_.size() > 16) blockTimes_.pop_front();
    }
    const int64_t lastBlockMs = timing ? rtcNowMs() : 0;
    auto info = encoder_->Encode(rtpTimestamp_, input, encoded);
    // Moves on before the result is looked at, so a block that fails or completes no packet still
    // takes up its 10 ms.
    rtpTimestamp_ += AudioEncoderOpus::kRtpTimestampRateHz / 100;
    if (!info || info->encodedBytes == 0) return;
    packetSink_(encoded, info->encodedTimestamp, info->payloadType);
    if (timing) {
        // The packet carries the timestamp of one of the noted blocks; finding it again tells when
        // that block was handed in.
        for (const auto& [ts, ms] : blockTimes_) {
            if (ts != info->encodedTimestamp) continue;
            std::lock_guard times(timesMu_);
            times_.push_back(
                {.rtpTimestamp = ts, .firstBlockMs = ms, .lastBlockMs = lastBlockMs, .sentMs = rtcNowMs()});
        }
    }
}

std::optional<uint32_t> Channel::rtpTimestampAt(int64_t ms) const {
    std::lock_guard lock(sendMu_);
    if (!rtpStarted_) return std::nullopt;
    // Also right for times before the anchor: the negative difference wraps modulo 2^32, so 10 ms
    // earlier gives a timestamp 480 lower at 48 kHz.
    return anchorTimestamp_ + uint32_t((ms - anchorMs_) * (AudioEncoderOpus::kRtpTimestampRateHz / 1000));
}

void Channel::recordPacketTimes(bool on) {
    std::scoped_lock lock(receiveMu_, timesMu_);
    timing_ = on;
    arrivals_.clear();
    // Keeps one entry for each queued 10 ms chunk, so that chunkTimes_ and decodedTimestamps_ can
    // be popped in step even when recording starts with sound already queued.
    chunkTimes_.assign(decodedTimestamps_.size(), std::nullopt);
}

std::vector<Channel::PacketTimes> Channel::takePacketTimes() {
    std::lock_guard lock(timesMu_);
    return std::exchange(times_, {});
}

// The lateness is best measured from the earliest known moment: the socket time, else the read
// time, else now. Negative times mean unknown. Using a later moment would count delays inside this
// process as network jitter.
void Channel::InsertPacket(const RtpPacket& packet, PacketArrival arrival) {
    if (!receiving_) return;
    std::lock_guard lock(receiveMu_);
    const int64_t now = rtcNowMs();
    const int64_t arrivedMs = arrival.socketMs >= 0 ? arrival.socketMs
                              : arrival.readMs >= 0 ? arrival.readMs
                                                    : now;
    if (jitterBuffer_.insert(packet, arrivedMs) && timing_) {
        std::lock_guard times(timesMu_);
        arrivals_[packet.timestamp()] = PacketTimes{.rtpTimestamp = packet.timestamp(),
                                                    .socketMs = arrival.socketMs,
                                                    .readMs = arrival.readMs,
                                                    .arrivedMs = now};
        while (arrivals_.size() > 256) arrivals_.erase(arrivals_.begin());
    }
}

// Takes one step from the jitter buffer and appends its sound to decoded_, with one timestamp
// entry for each 10 ms. False means that nothing was added and the caller must stop asking for
// now.
bool Channel::decodeNext() {
    AudioPull pull = jitterBuffer_.pull();
    if (pull.kind == AudioPull::Kind::Empty || !decoder_) return false;
    std::optional<PacketTimes> times;
    if (timing_ && pull.kind == AudioPull::Kind::Packet) {
        std::lock_guard lock(timesMu_);
        if (auto it = arrivals_.find(pull.rtpTimestamp); it != arrivals_.end()) {
            times = it->second;
            times->pulledMs = rtcNowMs();
            arrivals_.erase(it);
        }
    }
    // The pull counts in 48 kHz samples: 960 at a playout rate of 16000 Hz become 320.
    const size_t samples = size_t(pull.samples48k) * size_t(playoutRate_) / 48000;
    std::vector<int16_t> out(std::max(samples, AudioDecoderOpus::kMaxSamplesPerChannel));
    int n = -1;
    if (pull.kind == AudioPull::Kind::Packet) {
        n = decoder_->Decode(pull.payload, out);
        // Counts 10 ms frames, not packets: 320 samples at 16000 Hz are 2.
        if (n > 0) receiveStats_.framesDecoded += uint64_t(n) * 100 / uint64_t(playoutRate_);
    }
    bool concealed = false;
    // Reached for a missing packet and also for one that failed to decode. The redundant copy in
    // the following packet is preferred, as it holds the sender's real sound; otherwise the
    // decoder invents a continuation.
    if (n <= 0) {
        const bool fec = !pull.nextPayload.empty() && decoder_->PacketHasFec(pull.nextPayload);
        concealed = !fec;
        n = fec ? decoder_->DecodeRedundant(pull.nextPayload, samples, out)
                : decoder_->DecodePlc(samples, out);
        ++receiveStats_.packetsConcealed;
        if (fec) ++receiveStats_.packetsRecovered;
        if (n > 0) receiveStats_.framesConcealed += uint64_t(n) * 100 / uint64_t(playoutRate_);
    }
    if (n <= 0) return false;
    decoded_.insert(decoded_.end(), out.begin(), out.begin() + n);
    const int chunks = n * 100 / playoutRate_;
    // Concealment plays none of the sender's audio: it leaves the playout time where it was.
    for (int k = 0; k < chunks; ++k)
        decodedTimestamps_.push_back(
            concealed ? std::nullopt : std::optional<uint32_t>(pull.rtpTimestamp + uint32_t(k * 480)));
    if (timing_) {
        if (times) times->decodedMs = rtcNowMs();
        std::lock_guard lock(timesMu_);
        // Only the first chunk carries the packet's record, so a 20 ms packet is reported once,
        // when its first 10 ms play.
        for (int k = 0; k < chunks; ++k) chunkTimes_.push_back(k == 0 ? times : std::nullopt);
    }
    return true;
}

// True when the first `samples` of the queue are silent and playing them would only add delay. The
// caller must have at least that many queued.
bool Channel::droppable(size_t samples) const {
    const int64_t queuedMs = int64_t(decoded_.size()) * 1000 / playoutRate_;
    // The next packet plays once the queue has played; leaving out 10 ms must keep it in time.
    if (jitterBuffer_.excessMs(rtcNowMs() + queuedMs) < int(samples) * 1000 / playoutRate_) return false;
    return std::all_of(decoded_.begin(), decoded_.begin() + std::ptrdiff_t(samples),
                       [&](int16_t s) { return std::abs(int(s)) <= silentPeak_; });
}

// Shortens the first two frames of the queue by one period of the sound. It does nothing while
// samples from an earlier stretch are still at the front, so no sound is shortened twice.
void Channel::stretch(size_t frameSamples) {
    const size_t n = 2 * frameSamples;
    if (stretched_ > 0 || decoded_.size() < n) return;
    // The lag of the best normalised correlation between 2.5 ms and 10 ms.
    const size_t minLag = size_t(playoutRate_) / 400, maxLag = frameSamples, length = n - maxLag;
    double best = 0;
    size_t lag = 0;
    for (size_t p = minLag; p <= maxLag; ++p) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = 0; i < length; ++i) {
            const double x = decoded_[i], y = decoded_[i + p];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        // Dividing by the energies makes the score independent of loudness; the test for zero
        // keeps digital silence from dividing by zero.
        const double c = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
        if (c > best) best = c, lag = p;
    }
    if (best < 0.9) return;  // not periodic: cutting a period out would be heard
    // n samples become n - lag, fading from where the sound is to where it is a period later.
    const size_t out = n - lag;
    std::vector<int16_t> shortened(out);
    for (size_t i = 0; i < out; ++i) {
        const double w = double(i) / double(out);
        // The weight starts at the original position and ends near the one a period later, so both
        // ends join their neighbours smoothly. A lag of 100 turns 320 samples into 220, and i +
        // lag never passes the last of the 320.
        shortened[i] = saturate(int(std::lround(decoded_[i] * (1 - w) + decoded_[i + lag] * w)));
    }
    decoded_.erase(decoded_.begin(), decoded_.begin() + std::ptrdiff_t(n));
    decoded_.insert(decoded_.begin(), shortened.begin(), shortened.end());
    stretched_ = out;
    receiveStats_.samplesStretched += lag;
    // Each whole 10 ms taken out takes its place in the time line with it.
    removed_ += lag;
    // Two stretches of 100 samples make 200: one 160-sample chunk leaves the time line and 40
    // carry over. One check is enough, as lag is at most one frame.
    if (removed_ >= frameSamples) {
        removed_ -= frameSamples;
        if (!decodedTimestamps_.empty()) decodedTimestamps_.pop_front();
        if (timing_) {
            std::lock_guard lock(timesMu_);
            if (!chunkTimes_.empty()) chunkTimes_.pop_front();
        }
    }
}

// Removes the first chunk from the queue and its entries from the time lists, together so that
// they stay aligned. A null `out` means the chunk is dropped: it is neither copied nor reported as
// played.
void Channel::takeChunk(size_t samples, int16_t* out) {
    const bool played = out != nullptr;
    if (played) std::copy_n(decoded_.begin(), samples, out);
    decoded_.erase(decoded_.begin(), decoded_.begin() + std::ptrdiff_t(samples));
    stretched_ = stretched_ > samples ? stretched_ - samples : 0;
    if (!decodedTimestamps_.empty()) {
        // Concealed chunks have no timestamp, so the playout position stays at the last real
        // sound.
        if (const auto ts = decodedTimestamps_.front(); ts && played) {
            playoutTimestamp_ = ts;
            playoutSinceMs_ = rtcNowMs();
        }
        decodedTimestamps_.pop_front();
    }
    if (timing_) {
        std::lock_guard lock(timesMu_);
        if (!chunkTimes_.empty()) {
            if (auto& times = chunkTimes_.front(); times && played) {
                times->playedMs = rtcNowMs();
                times_.push_back(*times);
            }
            chunkTimes_.pop_front();
        }
    }
}

// Fills `out` with the next frame, normally 10 ms to match the time entries. On false `out` is
// untouched, and any shorter remainder stays queued for the next call.
bool Channel::GetPlayoutFrame(std::span<int16_t> out) {
    std::lock_guard lock(receiveMu_);
    for (;;) {
        while (decoded_.size() < out.size()) {
            if (!decodeNext()) break;
        }
        if (decoded_.size() < out.size()) {
            outputLevel_ = 0;
            return false;
        }
        // Checked again after each drop, with the queue refilled first, so a long silence can give
        // up several frames in one call until the excess is used up.
        if (!droppable(out.size())) break;
        takeChunk(out.size(), nullptr);
        ++receiveStats_.framesDropped;
    }
    // Sound that plays far later than needed (stretchAboveMs) is stretched shorter; less waits for
    // a silence. A stretch shifts the sound within the 20 ms it shortens, which a sound that
    // changes (a chirp, a glide in the voice) carries as distortion, and under loss the delay
    // moves up and down by a packet or two all the time: stretching each of those moves cost the
    // call at 10 % loss and 40 ms jitter its SNR; the pauses take them back unheard.
    if (jitterBuffer_.excessMs(rtcNowMs() + int64_t(decoded_.size()) * 1000 / playoutRate_) >=
        stretchAboveMs_) {
        // stretch needs two whole frames. If the jitter buffer cannot supply them, it returns
        // without changing anything.
        while (decoded_.size() < 2 * out.size() && decodeNext()) {
        }
        stretch(out.size());
    }
    takeChunk(out.size(), out.data());
    outputLevel_ = audioLevelOf(out);
    return true;
}

std::optional<uint32_t> Channel::playoutTimestamp() const {
    std::lock_guard lock(receiveMu_);
    return playoutTimestamp_;
}

// Returns the timestamp and the time it began to play under one lock, so the two belong together;
// empty until real sound has played.
std::optional<Channel::Playout> Channel::playout() const {
    std::lock_guard lock(receiveMu_);
    if (!playoutTimestamp_) return std::nullopt;
    return Playout{*playoutTimestamp_, playoutSinceMs_};
}

Channel::ReceiveStats Channel::receiveStats() const {
    std::lock_guard lock(receiveMu_);
    return receiveStats_;
}

}  // namespace voe
}  // namespace webrtc
