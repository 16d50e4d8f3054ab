/*
 * Builds the voice engine and camera information the media engine works with, and turns each
 * operation into a single call on one of them. The constructor makes the decoder factory first,
 * since the voice engine is initialised with it; teardown runs the other way round. Audio calls go
 * through the PASS macro to an interface held by the voice handle, which exists even when no
 * engine was created. Camera calls first turn a device index into the unique id that the capture
 * layer works with. Results come back unchanged, so -1 can mean a missing interface as well as a
 * failed call.
 */
#include "media/MediaEngineDevices.h"

#include <cstring>

namespace webrtc {

VoiceEngineHandle::VoiceEngineHandle(std::shared_ptr<AudioDecoderFactory> factory, bool create) {
    // Leaves every pointer at its null default, which is what PASS and the destructor test for.
    if (!create) return;
    engine = VoiceEngine::Create();
    base = VoEBase::GetInterface(engine);
    codec = VoECodec::GetInterface(engine);
    audioProcessing = VoEAudioProcessing::GetInterface(engine);
    hardware = VoEHardware::GetInterface(engine);
    volumeControl = VoEVolumeControl::GetInterface(engine);
    // Comes after the interfaces are taken because Init is itself a call on one of them; the
    // handle's own reference to the factory is moved in.
    base->Init(std::move(factory));
}

VoiceEngineHandle::~VoiceEngineHandle() {
    channelWithConfig = channelWithoutConfig = -1;
    // Each interface taken with GetInterface holds a reference on the engine, so they are given
    // back before the engine is deleted.
    if (base) base->Release();
    if (codec) codec->Release();
    if (audioProcessing) audioProcessing->Release();
    if (hardware) hardware->Release();
    if (volumeControl) volumeControl->Release();
    VoiceEngine::Delete(engine);
}

// Fills uniqueId and tells whether the device exists. The buffer is cleared first, so after a
// negative index it holds an empty string rather than stack garbage.
bool CaptureDeviceInfo::uniqueIdOf(int32_t deviceIndex, char (&uniqueId)[255]) {
    // GetDeviceName needs somewhere to write the readable name; it is dropped here.
    char name[255] = {};
    std::memset(uniqueId, 0, sizeof uniqueId);
    // The sign is tested before the cast: -1 would otherwise become index 4294967295.
    return deviceIndex >= 0 &&
           info_->GetDeviceName(uint32_t(deviceIndex), name, sizeof name, uniqueId, sizeof uniqueId) == 0;
}

int32_t CaptureDeviceInfo::NumberOfCapabilities(int32_t deviceIndex) {
    char uniqueId[255];
    if (!uniqueIdOf(deviceIndex, uniqueId)) return -1;
    return info_->NumberOfCapabilities(uniqueId);
}

int32_t CaptureDeviceInfo::GetCapability(int32_t deviceIndex, int32_t capabilityIndex, int32_t& width,
                                         int32_t& height, int32_t& maxFps, int32_t& rawType) {
    char uniqueId[255];
    // Returning here leaves the four outputs untouched, while a failure of the lookup below still
    // overwrites them with whatever `capability` holds. Callers should read them only after a
    // result of 0.
    if (!uniqueIdOf(deviceIndex, uniqueId) || capabilityIndex < 0) return -1;
    VideoCaptureCapability capability;  // 0 × 0, 0 fps, unknown type
    const int32_t result = info_->GetCapability(uniqueId, uint32_t(capabilityIndex), capability);
    width = capability.width;
    height = capability.height;
    maxFps = capability.maxFPS;
    rawType = capability.rawType;
    return result;
}

MediaEngineDevices::MediaEngineDevices(bool createVoiceEngine)
    : factory_(CreateBuiltinAudioDecoderFactory()),
      voice_(std::make_unique<VoiceEngineHandle>(factory_, createVoiceEngine)),
      capture_(std::make_unique<CaptureDeviceInfo>()) {}

// The voice engine goes down while the factory is still held. Receive streams that were given the
// factory share ownership, so the last reset need not destroy it.
MediaEngineDevices::~MediaEngineDevices() {
    voice_.reset();
    capture_.reset();
    factory_.reset();
}

// Expands to the whole return statement, so it must be the last thing in a method. The call's
// arguments are evaluated only when the interface exists; otherwise output parameters stay as the
// caller set them.
#define PASS(iface, call) return voice_->iface ? voice_->iface->call : -1

int MediaEngineDevices::CreateChannelWithConfig() {
    if (!voice_->base) return -1;
    // The new channel number is also remembered in the handle, replacing that of an earlier call;
    // a failed creation stores its error result there too.
    return voice_->channelWithConfig =
               voice_->base->CreateChannel(ChannelConfig{.enable_voice_pacing = true});
}
int MediaEngineDevices::CreateChannel() {
    if (!voice_->base) return -1;
    return voice_->channelWithoutConfig = voice_->base->CreateChannel();
}
int MediaEngineDevices::DeleteChannel(int channel) {
    PASS(base, DeleteChannel(channel));
}
int MediaEngineDevices::StartReceive(int channel) {
    PASS(base, StartReceive(channel));
}
int MediaEngineDevices::StopReceive(int channel) {
    PASS(base, StopReceive(channel));
}
int MediaEngineDevices::StartPlayout(int channel) {
    PASS(base, StartPlayout(channel));
}
int MediaEngineDevices::StopPlayout(int channel) {
    PASS(base, StopPlayout(channel));
}
int MediaEngineDevices::StartSend(int channel) {
    PASS(base, StartSend(channel));
}
int MediaEngineDevices::StopSend(int channel) {
    PASS(base, StopSend(channel));
}
int MediaEngineDevices::CaptureSoundCard(int channel, bool enable) {
    PASS(base, CaptureSoundCard(channel, enable));
}
int MediaEngineDevices::SetRemotePCMSink(int channel, OVAudioRendererObserver* sink) {
    PASS(base, SetRemotePCMSink(channel, sink));
}
int MediaEngineDevices::SetLocalPCMSink(int channel, OVAudioCaptureObserver* sink) {
    PASS(base, SetLocalPCMSink(channel, sink));
}
int MediaEngineDevices::NumOfCodecs() {
    PASS(codec, NumOfCodecs());
}
int MediaEngineDevices::GetCodec(int index, CodecInst& codec) {
    // The first `codec` names the handle's interface, the one inside the call is this method's
    // parameter.
    PASS(codec, GetCodec(index, codec));
}
int MediaEngineDevices::SetSendCodec(int channel, const CodecInst& codec) {
    PASS(codec, SetSendCodec(channel, codec));
}
int MediaEngineDevices::SetNsStatus(bool enable, NsModes mode) {
    PASS(audioProcessing, SetNsStatus(enable, mode));
}
int MediaEngineDevices::SetEcStatus(bool enable, EcModes mode) {
    PASS(audioProcessing, SetEcStatus(enable, mode));
}
int MediaEngineDevices::GetNumOfRecordingDevices(int& devices) {
    PASS(hardware, GetNumOfRecordingDevices(devices));
}
int MediaEngineDevices::GetNumOfPlayoutDevices(int& devices) {
    PASS(hardware, GetNumOfPlayoutDevices(devices));
}
// The array sizes in the signature are not enforced, as both parameters are plain pointers to the
// compiler; the caller must really supply 128 bytes each.
int MediaEngineDevices::GetRecordingDeviceName(int index, char name[128], char guid[128]) {
    PASS(hardware, GetRecordingDeviceName(index, name, guid));
}
int MediaEngineDevices::GetPlayoutDeviceName(int index, char name[128], char guid[128]) {
    PASS(hardware, GetPlayoutDeviceName(index, name, guid));
}
int MediaEngineDevices::SetRecordingDevice(int index) {
    PASS(hardware, SetRecordingDevice(index, kStereoBoth));
}
int MediaEngineDevices::SetPlayoutDevice(int index) {
    PASS(hardware, SetPlayoutDevice(index));
}
int MediaEngineDevices::SetLoudspeakerStatus(bool enable) {
    PASS(hardware, SetLoudspeakerStatus(enable));
}
int MediaEngineDevices::GetSpeakerVolume(unsigned& volume) {
    PASS(volumeControl, GetSpeakerVolume(volume));
}
int MediaEngineDevices::GetMicVolume(unsigned& volume) {
    PASS(volumeControl, GetMicVolume(volume));
}
int MediaEngineDevices::SetSpeakerVolume(unsigned volume) {
    PASS(volumeControl, SetSpeakerVolume(volume));
}
int MediaEngineDevices::SetMicVolume(unsigned volume) {
    PASS(volumeControl, SetMicVolume(volume));
}
int MediaEngineDevices::SetInputMute(int channel, bool enable) {
    PASS(volumeControl, SetInputMute(channel, enable));
}
// Takes no channel, unlike the output level: there is one microphone level for the whole engine.
int MediaEngineDevices::GetSpeechInputLevel(unsigned& level) {
    PASS(volumeControl, GetSpeechInputLevel(level));
}
int MediaEngineDevices::GetSpeechOutputLevel(int channel, unsigned& level) {
    PASS(volumeControl, GetSpeechOutputLevel(channel, level));
}
#undef PASS

int32_t MediaEngineDevices::NumberOfCapabilities(int32_t deviceIndex) {
    return capture_ ? capture_->NumberOfCapabilities(deviceIndex) : -1;
}

int32_t MediaEngineDevices::GetCapability(int32_t deviceIndex, int32_t capabilityIndex, int32_t& width,
                                          int32_t& height, int32_t& maxFps, int32_t& rawType) {
    return capture_ ? capture_->GetCapability(deviceIndex, capabilityIndex, width, height, maxFps, rawType)
                    : -1;
}

}  // namespace webrtc
