/*
 * Splits the engine into control calls, serialized by an API lock, and an audio path that takes
 * only the channel-map lock. A control call finds its channel by number, changes it and, where
 * sending or playing may have changed, has updateDevices start or stop the device to match. The
 * running device calls back with recorded samples, which are scaled and copied to the sending
 * channels, and with playout buffers, which are filled from the sum of the playing ones. Init must
 * come before CreateChannel, and Terminate destroys the device before the callback object it is
 * registered with.
 */
#include "media/rtc/voice/VoiceEngine.h"

#include "platform/av/AudioDevices.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <cstring>

namespace webrtc {

namespace {

using platform::logDebug;
using platform::logWarn;
constexpr std::string_view kVoiceEngineTag = "VoiceEngine";
// The device is opened at this rate and each channel is created with it as its playout rate, so
// mixing needs no resampling here: 10 ms is 160 samples on both sides.
constexpr int kDeviceRateHz = 16000;
constexpr unsigned kMaxVolume = 255;

// Payload name, payload type, samples per packet and rate of the engine codec ids (the audio rows;
// every id the table does not list is AAC at 48 kHz with 960 samples).
CodecInst codecRow(int id) {
    CodecInst c;
    auto set = [&c](const char* name, int pt, int pacsize, int freq) {
        std::snprintf(c.plname, sizeof c.plname, "%s", name);
        c.pltype = pt;
        c.pacsize = pacsize;
        c.plfreq = freq;
    };
    // The packet length follows from pacsize / plfreq: id 15 gives 320 / 16000 = 20 ms, id 17
    // gives 160 / 8000 = 20 ms, and ids 22 to 24 give 1024 / 48000, about 21.3 ms. The same name
    // can carry different payload types, so an entry is told apart by its type and rate as well.
    switch (id) {
        case 12:
            set("ILBC", 102, 160, 8000);
            break;
        case 15:
            set("opus", 120, 320, 16000);
            break;
        case 16:
        case 18:
            set("opus", 94, 960, 48000);
            break;
        case 17:
            set("opus", 93, 160, 8000);
            break;
        case 22:
        case 23:
        case 24:
            set("AAC", 126, 1024, 48000);
            break;
        default:
            set("AAC", 126, 960, 48000);
            break;
    }
    c.channels = 1;
    // Only the Opus rows get a bit rate, 32 kbit/s; for the others 0 stands in the field.
    c.rate = strcasecmp(c.plname, "opus") == 0 ? 32000 : 0;
    return c;
}

// Cuts a name longer than 127 bytes and ends it with a null in either case, so the caller's
// 128-byte buffer cannot overflow.
void copyName(const std::string& from, char to[128]) {
    std::snprintf(to, 128, "%s", from.c_str());
}

}  // namespace

// Does no range check: an index outside the list falls to the default row. GetCodec is the variant
// that refuses such an index.
CodecInst voiceCodecAt(int index) {
    return codecRow(index);
}

// Forwards the device's ticks to the engine's private mixers. It holds a plain reference, so the
// engine must outlive it, and it must itself outlive the device that calls it.
class VoiceEngine::DeviceCallback : public platform::AudioDeviceModule::Callback {
public:
    explicit DeviceCallback(VoiceEngine& engine) : engine_(engine) {}
    void RecordedDataIsAvailable(std::span<const int16_t> samples, int sampleRate) override {
        engine_.onRecorded(samples, sampleRate);
    }
    void NeedMorePlayData(std::span<int16_t> samples, int sampleRate) override {
        engine_.onPlayout(samples, sampleRate);
    }

private:
    VoiceEngine& engine_;
};

// The five GetInterface functions are plain upcasts of the one engine object: nothing is allocated
// or counted, which is why Release has nothing to do and just answers 0. The pointers become
// invalid once the engine is deleted.
VoEBase* VoEBase::GetInterface(VoiceEngine* engine) {
    return engine;
}
VoECodec* VoECodec::GetInterface(VoiceEngine* engine) {
    return engine;
}
VoEAudioProcessing* VoEAudioProcessing::GetInterface(VoiceEngine* engine) {
    return engine;
}
VoEHardware* VoEHardware::GetInterface(VoiceEngine* engine) {
    return engine;
}
VoEVolumeControl* VoEVolumeControl::GetInterface(VoiceEngine* engine) {
    return engine;
}

// The caller owns the result and must hand it to Delete, since the destructor is private.
VoiceEngine* VoiceEngine::Create() {
    return new VoiceEngine();
}

bool VoiceEngine::Delete(VoiceEngine*& engine) {
    if (!engine) return false;
    delete engine;
    engine = nullptr;
    return true;
}

VoiceEngine::VoiceEngine() = default;
VoiceEngine::~VoiceEngine() {
    Terminate();
}

int VoiceEngine::Init(std::shared_ptr<AudioDecoderFactory> decoderFactory) {
    std::lock_guard lock(api_);
    // A repeated Init answers 0 and keeps the first device and decoder factory; the new factory is
    // ignored.
    if (initialized_) return 0;
    // A null factory selects the built-in one. Channels created later share whichever is kept
    // here.
    decoderFactory_ = decoderFactory ? std::move(decoderFactory) : CreateBuiltinAudioDecoderFactory();
    deviceCallback_ = std::make_unique<DeviceCallback>(*this);
    device_ = std::make_unique<platform::AudioDeviceModule>(kDeviceRateHz);
    // Registered before anything can start the device, because recording and playout begin only in
    // updateDevices, once a channel sends or plays.
    device_->RegisterCallback(deviceCallback_.get());
    initialized_ = true;
    return 0;
}

int VoiceEngine::Terminate() {
    // Takes the device out of the member so that it can be destroyed after both locks are
    // released. A tick in progress may be waiting for the channel lock, and destroying the device
    // while holding that lock could then wait forever. Calling this twice, or before Init, is
    // harmless: the map is empty and the pointer null.
    std::unique_ptr<platform::AudioDeviceModule> device;
    {
        std::lock_guard lock(api_);
        initialized_ = false;
        // The API lock is taken first and the channel lock second, here as in CreateChannel and
        // DeleteChannel; the opposite order in one place could deadlock.
        std::lock_guard channelsLock(channelsMu_);
        channels_.clear();
        device = std::move(device_);
    }
    device.reset();  // stops the device's queues (outside the API lock, which their ticks take)
    // Comes after the device is gone, since the device holds a raw pointer to this object.
    deviceCallback_.reset();
    return 0;
}

bool VoiceEngine::initialized() {
    std::lock_guard lock(api_);
    return initialized_;
}

int VoiceEngine::LastError() {
    std::lock_guard lock(api_);
    return lastError_;
}

void VoiceEngine::setError(int code) {
    // Expects the API lock to be held. A later success does not clear the code, so LastError tells
    // of the latest recorded failure and not of the latest call.
    lastError_ = code;
}

std::shared_ptr<voe::Channel> VoiceEngine::channel(int id) {
    std::lock_guard lock(api_);
    // The API lock is enough for reading the map, because writers hold both locks. The shared
    // pointer keeps the channel alive for the caller even if DeleteChannel removes it meanwhile.
    auto it = channels_.find(id);
    return it == channels_.end() ? nullptr : it->second;
}

std::shared_ptr<voe::Channel> VoiceEngine::findChannel(int id, const char* failureText) {
    // Expects the API lock to be held. On a miss it records VE_CHANNEL_NOT_VALID and logs the
    // caller's text, so callers need only return -1.
    auto it = channels_.find(id);
    if (it != channels_.end()) return it->second;
    setError(VE_CHANNEL_NOT_VALID);
    logWarn(kVoiceEngineTag, "{}", failureText);
    return nullptr;
}

int VoiceEngine::CreateChannel() {
    return CreateChannel(ChannelConfig{});
}

int VoiceEngine::CreateChannel(const ChannelConfig& config) {
    std::lock_guard lock(api_);
    if (!initialized_) {
        setError(VE_NOT_INITED);
        return -1;
    }
    // Numbers keep counting up through deletions and a Terminate followed by Init, so a stale
    // number finds no channel instead of reaching a newer one.
    const int id = nextChannel_++;
    std::lock_guard channelsLock(channelsMu_);
    channels_[id] =
        std::make_shared<voe::Channel>(id, config.enable_voice_pacing, decoderFactory_, kDeviceRateHz);
    return id;
}

int VoiceEngine::DeleteChannel(int id) {
    std::lock_guard lock(api_);
    if (!findChannel(id, "DeleteChannel() failed to locate channel")) return -1;
    {
        // The channel lock covers only the erase and is released before updateDevices, which may
        // stop the device and wait for a tick that needs this lock.
        std::lock_guard channelsLock(channelsMu_);
        channels_.erase(id);
    }
    // With the channel out of the map it no longer counts, so deleting the last sending or playing
    // one also stops that side of the device.
    updateDevices();
    return 0;
}

// The device records while a channel sends and plays out while a channel plays. Starting and
// stopping happen outside the device's ticks, which take the API lock.
void VoiceEngine::updateDevices() {
    // The device is null before Init and after Terminate. Otherwise each direction is compared
    // with its present state, so repeated calls change nothing: with two channels sending,
    // stopping one leaves recording on, and stopping the second ends it.
    if (!device_) return;
    const bool send =
        std::any_of(channels_.begin(), channels_.end(), [](auto& c) { return c.second->sending(); });
    const bool play =
        std::any_of(channels_.begin(), channels_.end(), [](auto& c) { return c.second->playing(); });
    if (send && !device_->Recording()) device_->StartRecording();
    if (play && !device_->Playing()) device_->StartPlayout();
    if (!send && device_->Recording()) device_->StopRecording();
    if (!play && device_->Playing()) device_->StopPlayout();
}

// Defines the operations that differ only in one channel call: lock, look up, run the body, answer
// 0, or -1 for an unknown channel. The body may hold several statements separated by semicolons.
#define VOE_CHANNEL_OP(name, text, body)      \
    int VoiceEngine::name(int id) {           \
        std::lock_guard lock(api_);           \
        auto channel = findChannel(id, text); \
        if (!channel) return -1;              \
        body;                                 \
        return 0;                             \
    }

// Receiving does not involve the audio device, so these two skip updateDevices. The playout and
// send pairs set the channel's flag first, because updateDevices decides from the flags.
VOE_CHANNEL_OP(StartReceive, "StartReceive() failed to locate channel", channel->setReceiving(true))
VOE_CHANNEL_OP(StopReceive, "StopReceive() failed to locate channel", channel->setReceiving(false))
VOE_CHANNEL_OP(StartPlayout, "StartPlayout() failed to locate channel", channel->setPlaying(true);
               updateDevices())
VOE_CHANNEL_OP(StopPlayout, "StopPlayout() failed to locate channel", channel->setPlaying(false);
               updateDevices())
VOE_CHANNEL_OP(StartSend, "StartSend() failed to locate channel", channel->setSending(true); updateDevices())
VOE_CHANNEL_OP(StopSend, "StopSend() failed to locate channel", channel->setSending(false); updateDevices())
#undef VOE_CHANNEL_OP

int VoiceEngine::SetExternalAudioSink(int id, bool enable, OVRTCExternalAudio* source) {
    std::lock_guard lock(api_);
    auto channel = findChannel(id, "CaptureSoundCard() failed to locate channel");
    if (!channel) return -1;
    // The source is set before the flag, so that when capture is switched on, the channel already
    // has the new source to pull from.
    channel->SetExternalAudio(source);
    channel->SetSoundCardCapture(enable);
    return 0;
}

int VoiceEngine::RemotePcmCapture(int id, bool, OVRTCExternalAudio* sink) {
    std::lock_guard lock(api_);
    // The channel number is only checked for existence. The sink belongs to the whole engine: it
    // gets the mix of all playing channels, and a later call for another channel replaces it. Null
    // switches it off.
    if (!findChannel(id, "CaptureSoundCard() failed to locate channel")) return -1;
    playoutCapture_ = sink;
    return 0;
}

int VoiceEngine::CaptureSoundCard(int id, bool enable) {
    std::lock_guard lock(api_);
    auto channel = findChannel(id, "CaptureSoundCard() failed to locate channel");
    if (!channel) return -1;
    channel->SetSoundCardCapture(enable);
    return 0;
}

int VoiceEngine::SetSoundCardOption(int id, bool enable) {
    std::lock_guard lock(api_);
    auto channel = findChannel(id, "CaptureSoundCard() failed to locate channel");
    if (!channel) return -1;
    channel->SetSoundCardOption(enable);
    return 0;
}

int VoiceEngine::SetRemotePCMSink(int id, OVAudioRendererObserver* sink) {
    std::lock_guard lock(api_);
    // As with RemotePcmCapture, the number is only validated; the observer receives the mixed
    // output, not this channel's audio alone.
    if (!findChannel(id, "SetRemotePCMSink() failed to locate channel")) return -1;
    playoutSink_ = sink;
    return 0;
}

int VoiceEngine::SetLocalPCMSink(int id, OVAudioCaptureObserver* sink) {
    std::lock_guard lock(api_);
    if (!initialized_) {
        setError(VE_NOT_INITED);
        return -1;
    }
    auto channel = findChannel(id, "StartSend() failed to locate channel");
    if (!channel) return -1;
    channel->SetLocalPCMSink(sink);
    return 0;
}

int VoiceEngine::GetCodec(int index, CodecInst& codec) {
    // Valid indexes are 0 to 24. The API lock is taken only to record the error, as the table
    // itself is constant; on failure the caller's codec is left untouched.
    if (index < 0 || index >= kVoiceCodecCount) {
        std::lock_guard lock(api_);
        setError(VE_INVALID_ARGUMENT);
        return -1;
    }
    codec = codecRow(index);
    return 0;
}

int VoiceEngine::SetSendCodec(int id, const CodecInst& codec) {
    std::lock_guard lock(api_);
    auto channel = findChannel(id, "SetSendCodec() failed to locate channel");
    if (!channel) return -1;
    // The channel decides what it can encode; its refusal is turned into VE_INVALID_ARGUMENT here.
    if (channel->SetSendCodec(codec) != 0) {
        setError(VE_INVALID_ARGUMENT);
        logWarn(kVoiceEngineTag, "SetSendCodec() cannot send {} at {} Hz", codec.plname, codec.plfreq);
        return -1;
    }
    return 0;
}

int VoiceEngine::GetSendCodec(int id, CodecInst& codec) {
    std::lock_guard lock(api_);
    auto channel = findChannel(id, "GetSendCodec() failed to locate channel");
    if (!channel) return -1;
    auto current = channel->sendCodec();
    // No codec has been set yet: the answer is -1 and the caller's codec keeps its contents.
    if (!current) return -1;
    codec = *current;
    return 0;
}

int VoiceEngine::SetNsStatus(bool enable, NsModes) {
    return enable ? -1 : 0;
}
int VoiceEngine::SetEcStatus(bool enable, EcModes) {
    return enable ? -1 : 0;
}

int VoiceEngine::GetNumOfRecordingDevices(int& devices) {
    std::lock_guard lock(api_);
    if (!device_) return setError(VE_NOT_INITED), -1;
    devices = device_->RecordingDevices();
    return 0;
}

int VoiceEngine::GetNumOfPlayoutDevices(int& devices) {
    std::lock_guard lock(api_);
    if (!device_) return setError(VE_NOT_INITED), -1;
    devices = device_->PlayoutDevices();
    return 0;
}

int VoiceEngine::GetRecordingDeviceName(int index, char name[128], char guid[128]) {
    std::lock_guard lock(api_);
    std::string n, g;
    // The tests run left to right, so the device is queried only when it exists and the index is
    // not negative; cast to 16 bits, -1 would become 65535. The name buffer is required, the guid
    // buffer optional, and neither is written on failure.
    if (!device_ || index < 0 || !name || device_->RecordingDeviceName(uint16_t(index), n, g) != 0) return -1;
    copyName(n, name);
    if (guid) copyName(g, guid);
    return 0;
}

int VoiceEngine::GetPlayoutDeviceName(int index, char name[128], char guid[128]) {
    std::lock_guard lock(api_);
    std::string n, g;
    if (!device_ || index < 0 || !name || device_->PlayoutDeviceName(uint16_t(index), n, g) != 0) return -1;
    copyName(n, name);
    if (guid) copyName(g, guid);
    return 0;
}

int VoiceEngine::SetRecordingDevice(int index, StereoChannel) {
    std::lock_guard lock(api_);
    if (!device_ || index < 0) return -1;
    // The device is switched while stopped and then put back into its former state. Recording
    // restarts even if the selection failed, and the result returned is that of the selection.
    const bool wasRecording = device_->Recording();
    if (wasRecording) device_->StopRecording();
    const int result = device_->SetRecordingDevice(uint16_t(index));
    if (wasRecording) device_->StartRecording();
    return result;
}

int VoiceEngine::SetPlayoutDevice(int index) {
    std::lock_guard lock(api_);
    if (!device_ || index < 0) return -1;
    // Same sequence as for recording: stop, select, restart if it was playing, and report the
    // selection's result.
    const bool wasPlaying = device_->Playing();
    if (wasPlaying) device_->StopPlayout();
    const int result = device_->SetPlayoutDevice(uint16_t(index));
    if (wasPlaying) device_->StartPlayout();
    return result;
}

int VoiceEngine::SetLoudspeakerStatus(bool enable) {
    std::lock_guard lock(api_);
    if (!initialized_) {
        setError(VE_NOT_INITED);
        return -1;
    }
    return platform::AudioDeviceModule::SetLoudspeakerStatus(enable);
}

int VoiceEngine::SetSpeakerVolume(unsigned volume) {
    std::lock_guard lock(api_);
    // The limit keeps the mixer's factor volume / 255 at or below 1, so the volume can only
    // attenuate. The value is atomic because the playout tick reads it without the API lock.
    if (volume > kMaxVolume) return setError(VE_INVALID_ARGUMENT), -1;
    speakerVolume_ = volume;
    return 0;
}

int VoiceEngine::GetSpeakerVolume(unsigned& volume) {
    std::lock_guard lock(api_);
    volume = speakerVolume_;
    return 0;
}

int VoiceEngine::SetMicVolume(unsigned volume) {
    std::lock_guard lock(api_);
    if (volume > kMaxVolume) return setError(VE_INVALID_ARGUMENT), -1;
    micVolume_ = volume;
    return 0;
}

int VoiceEngine::GetMicVolume(unsigned& volume) {
    std::lock_guard lock(api_);
    volume = micVolume_;
    return 0;
}

int VoiceEngine::SetInputMute(int id, bool enable) {
    std::lock_guard lock(api_);
    auto channel = findChannel(id, "SetInputMute() failed to locate channel");
    if (!channel) return -1;
    channel->setInputMute(enable);
    return 0;
}

int VoiceEngine::GetSpeechInputLevel(unsigned& level) {
    // Needs no lock, as the level is atomic. It is the microphone's level for the whole engine,
    // measured after the microphone volume and before any channel's mute.
    level = inputLevel_;
    return 0;
}

int VoiceEngine::GetSpeechOutputLevel(int id, unsigned& level) {
    std::lock_guard lock(api_);
    auto channel = findChannel(id, "GetSpeechOutputLevel() failed to locate channel");
    if (!channel) return -1;
    level = channel->outputLevel();
    return 0;
}

// Transmit mixer: the microphone volume scales the frame, then every sending channel gets a copy.
void VoiceEngine::onRecorded(std::span<const int16_t> samples, int sampleRate) {
    // Collects shared pointers under the channel lock and encodes after releasing it, so encoding
    // does not hold up control calls, and a channel deleted meanwhile lives until the tick ends.
    std::vector<std::shared_ptr<voe::Channel>> sending;
    const unsigned micVolume = micVolume_;
    {
        std::lock_guard lock(channelsMu_);
        for (auto& [id, channel] : channels_)
            if (channel->sending()) sending.push_back(channel);
    }
    AudioFrame frame;
    frame.data.assign(samples.begin(), samples.end());
    if (micVolume != kMaxVolume) {
        // Computed in int and truncated towards zero: a sample of 1000 at volume 128 becomes
        // 128000 / 255 = 501. The factor is at most 1, so the result fits 16 bits without
        // clamping. Full volume skips the loop.
        for (int16_t& s : frame.data) s = int16_t(int(s) * int(micVolume) / int(kMaxVolume));
    }
    // The channel count stays at its default of 1, so the span's length is the number of samples
    // per channel.
    frame.samplesPerChannel = samples.size();
    frame.sampleRateHz = sampleRate;
    inputLevel_ = audioLevelOf(frame.data);
    for (auto& channel : sending) {
        frame.id = channel->id();
        // The frame is passed by value, so what one channel mixes in or mutes does not reach the
        // next.
        channel->DemuxAndMix(frame);
    }
}

// Output mixer: the sum of every playing channel at the speaker volume, then the sinks.
void VoiceEngine::onPlayout(std::span<int16_t> samples, int sampleRate) {
    std::vector<std::shared_ptr<voe::Channel>> playing;
    const unsigned speakerVolume = speakerVolume_;
    {
        std::lock_guard lock(channelsMu_);
        for (auto& [id, channel] : channels_)
            if (channel->playing()) playing.push_back(channel);
    }
    // Sums are kept in int so that loud channels can exceed 16 bits before the final clamp. With
    // no channel playing, the zeros give the device silence.
    std::vector<int> mixed(samples.size(), 0);
    std::vector<int16_t> one(samples.size());
    for (auto& channel : playing) {
        // A channel with nothing to play is skipped; otherwise the shared buffer could add the
        // previous channel's samples a second time.
        if (!channel->GetPlayoutFrame(one)) continue;
        for (size_t i = 0; i < one.size(); ++i) mixed[i] += one[i];
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        // The volume is applied before the clamp, so a quieter setting can save a loud mix: 30000
        // + 10000 = 40000 clips to 32767 at volume 255, but at 128 gives 5120000 / 255 = 20078
        // unclipped.
        samples[i] = int16_t(std::clamp(mixed[i] * int(speakerVolume) / int(kMaxVolume), -32768, 32767));
    }
    // Length in bytes, two per sample: 160 samples make 320. The sinks get the mix after volume
    // and clamp, exactly as the device does.
    const int length = int(samples.size() * 2);
    // The atomic pointer is loaded once into a local, so the null test and the call use the same
    // value even if another thread changes the sink in between.
    if (OVRTCExternalAudio* capture = playoutCapture_)
        capture->PushPcm(samples.data(), length, 1, sampleRate);
    if (OVAudioRendererObserver* sink = playoutSink_)
        sink->OnPlayoutPcm(samples.data(), length, 1, sampleRate);
}

}  // namespace webrtc
