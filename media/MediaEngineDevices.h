// The engine's audio and device side: the voice engine with its interfaces, the built-in audio
// decoder factory (also handed to audio receive streams) and the cameras' device information.
// Every operation passes straight through; one whose interface is missing answers -1 (or none).
#pragma once

#include "media/rtc/video/VideoCaptureDeviceInfo.h"
#include "media/rtc/voice/VoiceEngine.h"

#include <memory>

namespace webrtc {

class VoiceEngineHandle {
public:
    // Creates the voice engine, takes its interfaces and initialises it with the factory; with
    // `create` false the handle holds no engine (every interface is missing).
    VoiceEngineHandle(std::shared_ptr<AudioDecoderFactory> factory, bool create = true);
    ~VoiceEngineHandle();
    VoiceEngineHandle(const VoiceEngineHandle&) = delete;
    VoiceEngineHandle& operator=(const VoiceEngineHandle&) = delete;

    VoiceEngine* engine = nullptr;
    VoEBase* base = nullptr;
    VoECodec* codec = nullptr;
    VoEAudioProcessing* audioProcessing = nullptr;
    VoEHardware* hardware = nullptr;
    VoEVolumeControl* volumeControl = nullptr;
    int channelWithConfig = -1;
    int channelWithoutConfig = -1;
};

class CaptureDeviceInfo {
public:
    CaptureDeviceInfo() : info_(std::make_unique<VideoCaptureDeviceInfo>(42)) {}
    VideoCaptureDeviceInfo* info() const { return info_.get(); }
    // -1 for a device index without a device.
    int32_t NumberOfCapabilities(int32_t deviceIndex);
    int32_t GetCapability(int32_t deviceIndex, int32_t capabilityIndex, int32_t& width, int32_t& height,
                          int32_t& maxFps, int32_t& rawType);

private:
    bool uniqueIdOf(int32_t deviceIndex, char (&uniqueId)[255]);
    std::unique_ptr<VideoCaptureDeviceInfo> info_;
};

class MediaEngineDevices {
public:
    explicit MediaEngineDevices(bool createVoiceEngine = true);
    ~MediaEngineDevices();

    VoiceEngine* voiceEngine() const { return voice_->engine; }
    std::shared_ptr<AudioDecoderFactory> decoderFactory() const { return factory_; }

    int CreateChannelWithConfig();
    int CreateChannel();
    int DeleteChannel(int channel);
    int StartReceive(int channel);
    int StopReceive(int channel);
    int StartPlayout(int channel);
    int StopPlayout(int channel);
    int StartSend(int channel);
    int StopSend(int channel);
    int CaptureSoundCard(int channel, bool enable);
    int SetRemotePCMSink(int channel, OVAudioRendererObserver* sink);
    int SetLocalPCMSink(int channel, OVAudioCaptureObserver* sink);
    int NumOfCodecs();
    int GetCodec(int index, CodecInst& codec);
    int SetSendCodec(int channel, const CodecInst& codec);
    int SetNsStatus(bool enable, NsModes mode);
    int SetEcStatus(bool enable, EcModes mode);
    int GetNumOfRecordingDevices(int& devices);
    int GetNumOfPlayoutDevices(int& devices);
    int GetRecordingDeviceName(int index, char name[128], char guid[128]);
    int GetPlayoutDeviceName(int index, char name[128], char guid[128]);
    int SetRecordingDevice(int index);
    int SetPlayoutDevice(int index);
    int SetLoudspeakerStatus(bool enable);
    int GetSpeakerVolume(unsigned& volume);
    int GetMicVolume(unsigned& volume);
    int SetSpeakerVolume(unsigned volume);
    int SetMicVolume(unsigned volume);
    int SetInputMute(int channel, bool enable);
    int GetSpeechInputLevel(unsigned& level);
    int GetSpeechOutputLevel(int channel, unsigned& level);
    VideoCaptureDeviceInfo* captureDeviceInfo() const { return capture_ ? capture_->info() : nullptr; }
    int32_t NumberOfCapabilities(int32_t deviceIndex);
    int32_t GetCapability(int32_t deviceIndex, int32_t capabilityIndex, int32_t& width, int32_t& height,
                          int32_t& maxFps, int32_t& rawType);

private:
    std::shared_ptr<AudioDecoderFactory> factory_;
    std::unique_ptr<VoiceEngineHandle> voice_;
    std::unique_ptr<CaptureDeviceInfo> capture_;
};

}  // namespace webrtc
