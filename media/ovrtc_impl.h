// The engine's flat interface and its facade. The free functions work on the one process-wide
// engine pointer: without an engine every one but AveCreate answers -1 and leaves its outputs
// untouched; otherwise it passes the engine operation's result through. ovrtc_impl has one method
// per function, stateless, so any number of instances act on the same engine.
//
// Creation and destruction happen on the main thread; the other calls may come from any thread
// after creation (the engine serialises them). A caller must not destroy the engine while another
// thread is inside a call.
#pragma once

#include "media/AveObserver.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>

using AveView = std::shared_ptr<platform::View>;

// Returning an instance of nothing, this only reports a status: the engine itself stays behind the
// process-wide pointer, so the callers of the other functions share whatever was created here.
int AveCreate();
int AveDestroy();
// The sink is a raw pointer, so nothing in this signature keeps the observer alive or shows who
// deletes it; the caller has to manage its lifetime.
int AveSetSDKSink(AveObserver* sink);
// Check the result before reading the output. With no engine the call answers -1 and `*volume`
// keeps what the caller had there, so an uninitialised variable would still be uninitialised.
int AveGetSpeakerVolume(unsigned* volume);
int AveGetMicVolume(unsigned* volume);
// The count is the return value itself, unlike the device counts below, which arrive through a
// pointer. A -1 here must not be taken for a number of codecs.
int AveGetAudioNumOfCodecs();
// Initialise `*count` or test the result before looping over device indices, because without an
// engine the count is never written.
int AveGetNumOfRecordingDevices(int* count);
int AveGetRecordingDeviceName(int index, char* name, char* guid);  // 128 bytes each
int AveGetNumOfPlayoutDevices(int* count);
int AveGetPlayoutDeviceName(int index, char* name, char* guid);
int AveSetAudioSendCodec(int streamId, int audioCodecId);
int AveStartAudioReceive(int streamId);
int AveStopAudioReceive(int streamId);
int AveStartAudioPlayout(int streamId);
int AveStopAudioPlayout(int streamId);
int AveStartAudioSend(int streamId);
int AveStopAudioSend(int streamId);
int AveSetInputMute(int streamId, bool mute);
int AveSetRecordingDevice(int index, int channels);
int AveSetPlayoutDevice(int index);
int AveSetLoudspeakerStatus(bool on);
// The parameter is unsigned, so a negative argument converts silently: passing -1 arrives as
// 4294967295 with a 32-bit unsigned.
int AveSetMicVolume(unsigned volume);
int AveSetSpeakerVolume(unsigned volume);
int AveEnableMixMicMute(int streamId, bool enable);
// The five unused integers sit between the height and the payload name, so they must still be
// passed to make the name land in the last position.
int AveSetVideoReceiveCodec(int streamId, int videoCodecId, int width, int height, int unused1, int unused2,
                            int unused3, int unused4, int unused5, const char* payloadName);
// The bitrates are ordered start, maximum, minimum, target, and all are plain ints, so swapping
// two still compiles. `codecFlag` is a bool between two ints; an int given in its place converts
// silently, and 2 would become true.
int AveSetVideoSendCodec(int streamId, int videoCodecId, int width, int height, int startBitrate,
                         int maxBitrate, int minBitrate, int targetBitrate, int maxFramerate,
                         const char* payloadName, int codecOption, bool codecFlag, int useX264, bool live);
// The view is a shared_ptr taken by value, so the object stays alive at least until the call
// returns, even if the caller's own reference is dropped meanwhile.
int AveStartRendererVideo(int streamId, AveView view);
int AveStopRendererVideo(int streamId, AveView view);
int AveSetRotateCapturedFrames(int streamId, int orientation);
int AveGetSDKVersion(char* version);  // 20 bytes
// `streamId` is an output here, while AveStopPublishStream takes the id by value together with the
// media type and the video and audio ids. Keep all four from the start call, since stopping needs
// them again.
int AveStartPublishStream(int* streamId, int mediaType, unsigned videoId, unsigned audioId, int clientType,
                          int videoCodecId, int audioCodecId, int videoBitrate, int width, int height,
                          bool audioFec, const char* message, const char* serverIp, int serverPort);
int AveStopPublishStream(int streamId, int mediaType, unsigned videoId, unsigned audioId);
// The argument order differs from AveStartPublishStream: here the bitrate, width and height come
// before the audio codec, there the audio codec comes before them. All are ints, so an argument
// list copied from one to the other is not caught by the compiler. The local ids precede the
// remote-style pair `videoId`, `audioId`, which is the pair AveStopPlayStream takes.
int AveStartPlayStream(int* streamId, int mediaType, unsigned localVideoId, unsigned localAudioId,
                       unsigned videoId, unsigned audioId, int clientType, int videoCodecId, int videoBitrate,
                       int width, int height, int audioCodecId, const char* message, const char* serverIp,
                       int serverPort);
int AveStopPlayStream(int streamId, int mediaType, unsigned videoId, unsigned audioId);
// No stream id is passed, so the media type and the video and audio ids are all that can identify
// the stream in this call. `message` and `serverIp` are neighbours of the same type and easy to
// swap.
int AveRePublish(int mediaType, unsigned videoId, unsigned audioId, const char* message, const char* serverIp,
                 int serverPort);
int AveRePlay(int mediaType, unsigned videoId, unsigned audioId, const char* message, const char* serverIp,
              int serverPort);
int AveSetUserId(const char* userId);
int AveNetStart();
int AveNetStop();
// Test for a negative result before using it as a loop bound. Compared with an unsigned capability
// index, -1 converts to 4294967295 (32-bit unsigned), and the loop would run far beyond any real
// list.
int AveVideoDeviceNumberOfCapabilities(unsigned deviceId);
int AveGetVideoDeviceCaptureCapability(unsigned deviceId, unsigned capabilityIndex, unsigned* width,
                                       unsigned* height, unsigned* maxFps, unsigned* videoType);
int AveStartVideoCapture(int streamId, int cameraId, AveView view);
// The second argument is named a capture id, whereas AveStartVideoCapture takes a camera id. Both
// are ints, so the compiler cannot tell one from the other.
int AveStopVideoCapture(int streamId, int captureId);
int AveChangeCamera(int streamId);
int AveAudioSendPause(int streamId, bool send);

// The methods share their names with the free functions, so inside a method an unqualified call
// finds the method itself and recurses; reaching the free function takes the `::` prefix. No
// constructor or destructor is declared, so making an instance creates no engine and dropping one
// destroys none: AveCreate and AveDestroy must be called explicitly. A signature changed above has
// to be changed here too.
class ovrtc_impl {
public:
    int AveCreate();
    int AveDestroy();
    int AveSetSDKSink(AveObserver* sink);
    int AveGetSpeakerVolume(unsigned* volume);
    int AveGetMicVolume(unsigned* volume);
    int AveGetAudioNumOfCodecs();
    int AveGetNumOfRecordingDevices(int* count);
    int AveGetRecordingDeviceName(int index, char* name, char* guid);
    int AveGetNumOfPlayoutDevices(int* count);
    int AveGetPlayoutDeviceName(int index, char* name, char* guid);
    int AveSetAudioSendCodec(int streamId, int audioCodecId);
    int AveStartAudioReceive(int streamId);
    int AveStopAudioReceive(int streamId);
    int AveStartAudioPlayout(int streamId);
    int AveStopAudioPlayout(int streamId);
    int AveStartAudioSend(int streamId);
    int AveStopAudioSend(int streamId);
    int AveSetInputMute(int streamId, bool mute);
    int AveSetRecordingDevice(int index, int channels);
    int AveSetPlayoutDevice(int index);
    int AveSetLoudspeakerStatus(bool on);
    int AveSetMicVolume(unsigned volume);
    int AveSetSpeakerVolume(unsigned volume);
    int AveEnableMixMicMute(int streamId, bool enable);
    int AveSetVideoReceiveCodec(int streamId, int videoCodecId, int width, int height, int unused1,
                                int unused2, int unused3, int unused4, int unused5, const char* payloadName);
    int AveSetVideoSendCodec(int streamId, int videoCodecId, int width, int height, int startBitrate,
                             int maxBitrate, int minBitrate, int targetBitrate, int maxFramerate,
                             const char* payloadName, int codecOption, bool codecFlag, int useX264,
                             bool live);
    int AveStartRendererVideo(int streamId, AveView view);
    int AveStopRendererVideo(int streamId, AveView view);
    int AveSetRotateCapturedFrames(int streamId, int orientation);
    int AveGetSDKVersion(char* version);
    int AveStartPublishStream(int* streamId, int mediaType, unsigned videoId, unsigned audioId,
                              int clientType, int videoCodecId, int audioCodecId, int videoBitrate, int width,
                              int height, bool audioFec, const char* message, const char* serverIp,
                              int serverPort);
    int AveStopPublishStream(int streamId, int mediaType, unsigned videoId, unsigned audioId);
    int AveStartPlayStream(int* streamId, int mediaType, unsigned localVideoId, unsigned localAudioId,
                           unsigned videoId, unsigned audioId, int clientType, int videoCodecId,
                           int videoBitrate, int width, int height, int audioCodecId, const char* message,
                           const char* serverIp, int serverPort);
    int AveStopPlayStream(int streamId, int mediaType, unsigned videoId, unsigned audioId);
    int AveRePublish(int mediaType, unsigned videoId, unsigned audioId, const char* message,
                     const char* serverIp, int serverPort);
    int AveRePlay(int mediaType, unsigned videoId, unsigned audioId, const char* message,
                  const char* serverIp, int serverPort);
    int AveSetUserId(const char* userId);
    int AveNetStart();
    int AveNetStop();
    int AveVideoDeviceNumberOfCapabilities(unsigned deviceId);
    int AveGetVideoDeviceCaptureCapability(unsigned deviceId, unsigned capabilityIndex, unsigned* width,
                                           unsigned* height, unsigned* maxFps, unsigned* videoType);
    int AveStartVideoCapture(int streamId, int cameraId, AveView view);
    int AveStopVideoCapture(int streamId, int captureId);
    int AveChangeCamera(int streamId);
    int AveAudioSendPause(int streamId, bool send);
};
