// Our voice engine: voice channels that encode the microphone's 10 ms frames with Opus and decode
// what arrives for them, a transmit mixer fed by the platform's audio device, and an output mixer
// that mixes every playing channel for the device. Its operations are grouped, as the engine above
// it calls them, into VoEBase, VoECodec, VoEAudioProcessing, VoEHardware and VoEVolumeControl; all
// five are the one VoiceEngine object.
//
// Codecs: the list is the engine's codec-id table by index (15 = Opus 16 kHz, 20 ms); only its Opus
// entries can be sent, SetSendCodec refuses the others (-1).
//
// Threads: the operations may be called from any thread (one API lock); the device's recording
// queue runs the transmit side, its playout queue the output mixer, and the call delivers packets
// on its own thread. Observers and external audio are plain pointers: a caller clears one (null)
// before destroying it.
#pragma once

#include "media/rtc/voice/AudioObservers.h"
#include "media/rtc/voice/VoiceChannel.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
class AudioDeviceModule;
}

namespace webrtc {

// Error codes of LastError().
constexpr int VE_CHANNEL_NOT_VALID = 8002;
constexpr int VE_INVALID_ARGUMENT = 8005;
constexpr int VE_NOT_INITED = 8026;
constexpr int VE_CANNOT_CREATE_CHANNEL = 8034;
constexpr int VE_SEND_ERROR = 8090;

// Number of codecs in the list: indexes 0 … 24 of the engine codec-id table.
constexpr int kVoiceCodecCount = 25;
// The list entry at an index (payload name, type, samples per packet, rate), as the table gives it.
CodecInst voiceCodecAt(int index);

enum NsModes { kNsUnchanged = 0, kNsDefault };
enum EcModes { kEcUnchanged = 0, kEcDefault };
enum StereoChannel { kStereoLeft = 0, kStereoRight, kStereoBoth };

struct ChannelConfig {
    bool enable_voice_pacing = false;
};

class VoiceEngine;

class VoEBase {
public:
    static VoEBase* GetInterface(VoiceEngine* engine);
    virtual int Release() = 0;
    // Opens the platform audio device at 16 kHz (no external device or processing module is
    // taken). 0, or -1 when already initialised.
    virtual int Init(std::shared_ptr<AudioDecoderFactory> decoderFactory) = 0;
    virtual int Terminate() = 0;
    virtual int LastError() = 0;
    virtual int CreateChannel() = 0;
    virtual int CreateChannel(const ChannelConfig& config) = 0;
    virtual int DeleteChannel(int channel) = 0;
    virtual int StartReceive(int channel) = 0;
    virtual int StopReceive(int channel) = 0;
    virtual int StartPlayout(int channel) = 0;
    virtual int StopPlayout(int channel) = 0;
    virtual int StartSend(int channel) = 0;
    virtual int StopSend(int channel) = 0;
    // Additions: external audio and PCM sinks.
    virtual int SetExternalAudioSink(int channel, bool enable, OVRTCExternalAudio* source) = 0;
    virtual int RemotePcmCapture(int channel, bool unused, OVRTCExternalAudio* sink) = 0;
    virtual int CaptureSoundCard(int channel, bool enable) = 0;
    virtual int SetSoundCardOption(int channel, bool enable) = 0;
    virtual int SetRemotePCMSink(int channel, OVAudioRendererObserver* sink) = 0;
    virtual int SetLocalPCMSink(int channel, OVAudioCaptureObserver* sink) = 0;

protected:
    virtual ~VoEBase() = default;
};

class VoECodec {
public:
    static VoECodec* GetInterface(VoiceEngine* engine);
    virtual int Release() = 0;
    virtual int NumOfCodecs() = 0;
    virtual int GetCodec(int index, CodecInst& codec) = 0;
    virtual int SetSendCodec(int channel, const CodecInst& codec) = 0;
    virtual int GetSendCodec(int channel, CodecInst& codec) = 0;

protected:
    virtual ~VoECodec() = default;
};

class VoEAudioProcessing {
public:
    static VoEAudioProcessing* GetInterface(VoiceEngine* engine);
    virtual int Release() = 0;
    // The engine runs without noise suppression and echo control: switching them off (or leaving
    // them) answers 0, switching them on -1.
    virtual int SetNsStatus(bool enable, NsModes mode = kNsUnchanged) = 0;
    virtual int SetEcStatus(bool enable, EcModes mode = kEcUnchanged) = 0;

protected:
    virtual ~VoEAudioProcessing() = default;
};

class VoEHardware {
public:
    static VoEHardware* GetInterface(VoiceEngine* engine);
    virtual int Release() = 0;
    virtual int GetNumOfRecordingDevices(int& devices) = 0;
    virtual int GetNumOfPlayoutDevices(int& devices) = 0;
    // `name` and `guid` hold 128 bytes each.
    virtual int GetRecordingDeviceName(int index, char name[128], char guid[128]) = 0;
    virtual int GetPlayoutDeviceName(int index, char name[128], char guid[128]) = 0;
    virtual int SetRecordingDevice(int index, StereoChannel channel = kStereoBoth) = 0;
    virtual int SetPlayoutDevice(int index) = 0;
    // Addition: the loudspeaker route; -1 (error 8026) before Init.
    virtual int SetLoudspeakerStatus(bool enable) = 0;

protected:
    virtual ~VoEHardware() = default;
};

class VoEVolumeControl {
public:
    static VoEVolumeControl* GetInterface(VoiceEngine* engine);
    virtual int Release() = 0;
    // Volumes 0 … 255; levels 0 … 9.
    virtual int SetSpeakerVolume(unsigned volume) = 0;
    virtual int GetSpeakerVolume(unsigned& volume) = 0;
    virtual int SetMicVolume(unsigned volume) = 0;
    virtual int GetMicVolume(unsigned& volume) = 0;
    virtual int SetInputMute(int channel, bool enable) = 0;
    virtual int GetSpeechInputLevel(unsigned& level) = 0;
    virtual int GetSpeechOutputLevel(int channel, unsigned& level) = 0;

protected:
    virtual ~VoEVolumeControl() = default;
};

class VoiceEngine final : public VoEBase,
                          public VoECodec,
                          public VoEAudioProcessing,
                          public VoEHardware,
                          public VoEVolumeControl {
public:
    static VoiceEngine* Create();
    // Terminates and deletes the engine; the pointer becomes null.
    static bool Delete(VoiceEngine*& engine);

    // The channel of a number, for the call's audio streams (null when there is none).
    std::shared_ptr<voe::Channel> channel(int id);
    bool initialized();

    int Release() override { return 0; }
    int Init(std::shared_ptr<AudioDecoderFactory> decoderFactory) override;
    int Terminate() override;
    int LastError() override;
    int CreateChannel() override;
    int CreateChannel(const ChannelConfig& config) override;
    int DeleteChannel(int channel) override;
    int StartReceive(int channel) override;
    int StopReceive(int channel) override;
    int StartPlayout(int channel) override;
    int StopPlayout(int channel) override;
    int StartSend(int channel) override;
    int StopSend(int channel) override;
    int SetExternalAudioSink(int channel, bool enable, OVRTCExternalAudio* source) override;
    int RemotePcmCapture(int channel, bool unused, OVRTCExternalAudio* sink) override;
    int CaptureSoundCard(int channel, bool enable) override;
    int SetSoundCardOption(int channel, bool enable) override;
    int SetRemotePCMSink(int channel, OVAudioRendererObserver* sink) override;
    int SetLocalPCMSink(int channel, OVAudioCaptureObserver* sink) override;

    int NumOfCodecs() override { return kVoiceCodecCount; }
    int GetCodec(int index, CodecInst& codec) override;
    int SetSendCodec(int channel, const CodecInst& codec) override;
    int GetSendCodec(int channel, CodecInst& codec) override;

    int SetNsStatus(bool enable, NsModes mode) override;
    int SetEcStatus(bool enable, EcModes mode) override;

    int GetNumOfRecordingDevices(int& devices) override;
    int GetNumOfPlayoutDevices(int& devices) override;
    int GetRecordingDeviceName(int index, char name[128], char guid[128]) override;
    int GetPlayoutDeviceName(int index, char name[128], char guid[128]) override;
    int SetRecordingDevice(int index, StereoChannel channel) override;
    int SetPlayoutDevice(int index) override;
    int SetLoudspeakerStatus(bool enable) override;

    int SetSpeakerVolume(unsigned volume) override;
    int GetSpeakerVolume(unsigned& volume) override;
    int SetMicVolume(unsigned volume) override;
    int GetMicVolume(unsigned& volume) override;
    int SetInputMute(int channel, bool enable) override;
    int GetSpeechInputLevel(unsigned& level) override;
    int GetSpeechOutputLevel(int channel, unsigned& level) override;

private:
    class DeviceCallback;
    VoiceEngine();
    ~VoiceEngine();
    std::shared_ptr<voe::Channel> findChannel(int id, const char* failureText);
    void setError(int code);
    void updateDevices();  // starts or stops recording and playout as channels need them
    void onRecorded(std::span<const int16_t> samples, int sampleRate);
    void onPlayout(std::span<int16_t> samples, int sampleRate);

    std::recursive_mutex api_;
    bool initialized_ = false;
    int lastError_ = 0;
    int nextChannel_ = 0;
    // Changed under the API lock and this one; the device's ticks take only this one, so that
    // stopping a device (which waits for its tick) under the API lock cannot deadlock.
    std::mutex channelsMu_;
    std::map<int, std::shared_ptr<voe::Channel>> channels_;
    std::shared_ptr<AudioDecoderFactory> decoderFactory_;
    std::unique_ptr<DeviceCallback> deviceCallback_;
    std::unique_ptr<platform::AudioDeviceModule> device_;
    std::atomic<unsigned> speakerVolume_{255};
    std::atomic<unsigned> micVolume_{255};
    std::atomic<unsigned> inputLevel_{0};
    // Output mixer sinks.
    std::atomic<OVRTCExternalAudio*> playoutCapture_{nullptr};
    std::atomic<OVAudioRendererObserver*> playoutSink_{nullptr};
};

}  // namespace webrtc
