/*
 * Offers the media engine as flat functions with plain arguments, and again as members of
 * ovrtc_impl that call those functions. AveCreate stores the one engine pointer; the other calls
 * load it once, work on that copy and answer -1 when there is none. On the way, output pointers
 * are checked and turned into references, and C strings become std::string. Nothing makes
 * AveDestroy wait for a call already under way, so callers must let their other calls return
 * first.
 */
#include "media/ovrtc_impl.h"

#include "media/MediaEngine.h"

#include <atomic>
#include <cstring>

namespace {

// The process-wide engine pointer: set by AveCreate, cleared by AveDestroy.
std::atomic<MediaEngine*> engine{nullptr};

// Building a std::string from a null pointer is undefined, so null becomes an empty string here;
// the engine cannot tell the two apart.
std::string text(const char* s) {
    return s ? std::string(s) : std::string();
}

}  // namespace

int AveCreate() {
    MediaEngine* e = MediaEngine::Create();
    // The pointer is published before InitCore runs and stays set whatever InitCore returns, so
    // AveDestroy is still the way to end an engine whose start failed.
    engine = e;
    return e->InitCore();
}

int AveDestroy() {
    // The exchange clears the pointer before the engine is destroyed, so later calls already
    // answer -1. If two threads call this at once, only one gets the pointer and goes on to
    // Destroy; the other returns -1.
    if (!engine.exchange(nullptr)) return -1;
    MediaEngine::Destroy();
    return 0;
}

// The observer pointer is handed on unchecked, null included; -1 from this function itself only
// means there is no engine.
int AveSetSDKSink(AveObserver* sink) {
    auto* e = engine.load();
    return e ? e->SetSDKSink(sink) : -1;
}

int AveGetSpeakerVolume(unsigned* volume) {
    auto* e = engine.load();
    // The && binds tighter than the ?:, so both the engine and the pointer are needed. A null
    // pointer gives the same -1 as a missing engine, and the caller's variable is then left as it
    // was.
    return e && volume ? e->GetSpeakerVolume(*volume) : -1;
}

int AveGetMicVolume(unsigned* volume) {
    auto* e = engine.load();
    return e && volume ? e->GetMicVolume(*volume) : -1;
}

// The count is the return value itself, so check for a negative answer before using it as a loop
// limit.
int AveGetAudioNumOfCodecs() {
    auto* e = engine.load();
    return e ? e->GetAudioNumOfCodecs() : -1;
}

// Here the count comes back through the pointer and the return value is a separate result, unlike
// in AveGetAudioNumOfCodecs.
int AveGetNumOfRecordingDevices(int* count) {
    auto* e = engine.load();
    return e && count ? e->GetNumOfRecordingDevices(*count) : -1;
}

// No buffer sizes are passed, so the caller must provide room for whatever the engine writes. Both
// buffers are required, even when only one of the texts is wanted.
int AveGetRecordingDeviceName(int index, char* name, char* guid) {
    auto* e = engine.load();
    return e && name && guid ? e->GetRecordingDeviceName(index, name, guid) : -1;
}

int AveGetNumOfPlayoutDevices(int* count) {
    auto* e = engine.load();
    return e && count ? e->GetNumOfPlayoutDevices(*count) : -1;
}

int AveGetPlayoutDeviceName(int index, char* name, char* guid) {
    auto* e = engine.load();
    return e && name && guid ? e->GetPlayoutDeviceName(index, name, guid) : -1;
}

// Looks the codec up by its id, then sets it on the stream. The two results are added, so two
// answers of -1 come back as -2 and a failure need not be exactly -1.
int AveSetAudioSendCodec(int streamId, int audioCodecId) {
    auto* e = engine.load();
    if (!e) return -1;
    webrtc::CodecInst codec;
    const int fetched = e->GetAudioCodec(audioCodecId, codec);
    return fetched + e->SetAudioSendCodec(streamId, codec);
}

// Receiving and playout have separate calls; this one forwards only the first, and nothing here
// checks the order in which they are made.
int AveStartAudioReceive(int streamId) {
    auto* e = engine.load();
    return e ? e->StartAudioReceive(streamId) : -1;
}

int AveStopAudioReceive(int streamId) {
    auto* e = engine.load();
    return e ? e->StopAudioReceive(streamId) : -1;
}

int AveStartAudioPlayout(int streamId) {
    auto* e = engine.load();
    return e ? e->StartAudioPlayout(streamId) : -1;
}

int AveStopAudioPlayout(int streamId) {
    auto* e = engine.load();
    return e ? e->StopAudioPlayout(streamId) : -1;
}

// The stream id is not checked here or in the neighbouring calls, so the answer for an unknown id
// is the engine's.
int AveStartAudioSend(int streamId) {
    auto* e = engine.load();
    return e ? e->StartAudioSend(streamId) : -1;
}

int AveStopAudioSend(int streamId) {
    auto* e = engine.load();
    return e ? e->StopAudioSend(streamId) : -1;
}

int AveSetInputMute(int streamId, bool mute) {
    auto* e = engine.load();
    return e ? e->SetInputMute(streamId, mute) : -1;
}

// The second argument is unnamed and dropped: whatever number is passed, only the index reaches
// the engine.
int AveSetRecordingDevice(int index, int) {
    auto* e = engine.load();
    return e ? e->SetRecordingDevice(index) : -1;
}

int AveSetPlayoutDevice(int index) {
    auto* e = engine.load();
    return e ? e->SetPlayoutDevice(index) : -1;
}

int AveSetLoudspeakerStatus(bool on) {
    auto* e = engine.load();
    return e ? e->SetLoudspeakerStatus(on) : -1;
}

// No range check or scaling happens here; the engine gets the number as given.
int AveSetMicVolume(unsigned volume) {
    auto* e = engine.load();
    return e ? e->SetMicVolume(volume) : -1;
}

int AveSetSpeakerVolume(unsigned volume) {
    auto* e = engine.load();
    return e ? e->SetSpeakerVolume(volume) : -1;
}

int AveEnableMixMicMute(int streamId, bool enable) {
    auto* e = engine.load();
    return e ? e->EnableMixMicMute(streamId, enable) : -1;
}

// Only the stream, the codec and the size are used. The five numbers and the string after them are
// ignored, so a null string does no harm here.
int AveSetVideoReceiveCodec(int streamId, int videoCodecId, int width, int height, int, int, int, int, int,
                            const char*) {
    auto* e = engine.load();
    return e ? e->SetVideoReceiveCodec(streamId, videoCodecId, width, height) : -1;
}

// The bitrates go in the order start, maximum, minimum, target. They are neighbouring ints, so the
// compiler will not notice two of them swapped; keep the order the same here, in the engine call
// and in the facade.
int AveSetVideoSendCodec(int streamId, int videoCodecId, int width, int height, int startBitrate,
                         int maxBitrate, int minBitrate, int targetBitrate, int maxFramerate,
                         const char* payloadName, int codecOption, bool codecFlag, int useX264, bool live) {
    auto* e = engine.load();
    return e ? e->SetVideoSendCodec(streamId, videoCodecId, width, height, startBitrate, maxBitrate,
                                    minBitrate, targetBitrate, maxFramerate, text(payloadName), codecOption,
                                    codecFlag, useX264, live)
             : -1;
}

// The view arrives by value, so std::move gives away this function's own copy and leaves the
// caller's untouched.
int AveStartRendererVideo(int streamId, AveView view) {
    auto* e = engine.load();
    return e ? e->StartRendererVideo(streamId, std::move(view)) : -1;
}

int AveStopRendererVideo(int streamId, AveView view) {
    auto* e = engine.load();
    return e ? e->StopRendererVideo(streamId, std::move(view)) : -1;
}

int AveSetRotateCapturedFrames(int streamId, int orientation) {
    auto* e = engine.load();
    return e ? e->SetRotateCapturedFrames(streamId, orientation) : -1;
}

// As with the device names, no size is passed: the caller's buffer must hold the whole version
// text.
int AveGetSDKVersion(char* version) {
    auto* e = engine.load();
    return e && version ? e->GetSDKVersion(version) : -1;
}

int AveStartPublishStream(int* streamId, int mediaType, unsigned videoId, unsigned audioId, int clientType,
                          int videoCodecId, int audioCodecId, int videoBitrate, int width, int height,
                          bool audioFec, const char* message, const char* serverIp, int serverPort) {
    auto* e = engine.load();
    // streamId is an output that the engine fills through a reference, so null has to be turned
    // away before it is dereferenced.
    if (!e || !streamId) return -1;
    return e->StartPublishStream(*streamId, mediaType, videoId, audioId, clientType, videoCodecId,
                                 audioCodecId, videoBitrate, width, height, audioFec, text(message),
                                 text(serverIp), serverPort);
}

int AveStopPublishStream(int streamId, int mediaType, unsigned videoId, unsigned audioId) {
    auto* e = engine.load();
    return e ? e->StopPublishStream(streamId, mediaType, videoId, audioId) : -1;
}

// The two local ids come before the other two, and all four are unsigned, so a swapped pair
// compiles silently. audioCodecId stands after the height here, while AveStartPublishStream has it
// right after videoCodecId.
int AveStartPlayStream(int* streamId, int mediaType, unsigned localVideoId, unsigned localAudioId,
                       unsigned videoId, unsigned audioId, int clientType, int videoCodecId, int videoBitrate,
                       int width, int height, int audioCodecId, const char* message, const char* serverIp,
                       int serverPort) {
    auto* e = engine.load();
    if (!e || !streamId) return -1;
    return e->StartPlayStream(*streamId, mediaType, localVideoId, localAudioId, videoId, audioId, clientType,
                              videoCodecId, videoBitrate, width, height, audioCodecId, text(message),
                              text(serverIp), serverPort);
}

int AveStopPlayStream(int streamId, int mediaType, unsigned videoId, unsigned audioId) {
    auto* e = engine.load();
    return e ? e->StopPlayStream(streamId, mediaType, videoId, audioId) : -1;
}

// Takes no stream id, so the engine has only the media type and the two ids to find the stream by.
// A null message or address arrives as an empty string, not as a request to keep the earlier one.
int AveRePublish(int mediaType, unsigned videoId, unsigned audioId, const char* message, const char* serverIp,
                 int serverPort) {
    auto* e = engine.load();
    return e ? e->RePublish(mediaType, videoId, audioId, text(message), text(serverIp), serverPort) : -1;
}

int AveRePlay(int mediaType, unsigned videoId, unsigned audioId, const char* message, const char* serverIp,
              int serverPort) {
    auto* e = engine.load();
    return e ? e->RePlay(mediaType, videoId, audioId, text(message), text(serverIp), serverPort) : -1;
}

// The text is copied into a std::string, so the caller may reuse its buffer as soon as this
// returns.
int AveSetUserId(const char* userId) {
    auto* e = engine.load();
    return e ? e->SetUserId(text(userId)) : -1;
}

// A separate step from AveCreate and only possible after it; earlier it answers -1 and is not
// remembered for later.
int AveNetStart() {
    auto* e = engine.load();
    return e ? e->NetStart() : -1;
}

int AveNetStop() {
    auto* e = engine.load();
    return e ? e->NetStop() : -1;
}

int AveVideoDeviceNumberOfCapabilities(unsigned deviceId) {
    auto* e = engine.load();
    return e ? e->VideoDeviceNumberOfCapabilities(deviceId) : -1;
}

int AveGetVideoDeviceCaptureCapability(unsigned deviceId, unsigned capabilityIndex, unsigned* width,
                                       unsigned* height, unsigned* maxFps, unsigned* videoType) {
    auto* e = engine.load();
    // All four outputs are required: one null pointer gives -1 without asking the engine, so none
    // of the others is written.
    if (!e || !width || !height || !maxFps || !videoType) return -1;
    return e->GetVideoDeviceCaptureCapability(deviceId, capabilityIndex, *width, *height, *maxFps,
                                              *videoType);
}

int AveStartVideoCapture(int streamId, int cameraId, AveView view) {
    auto* e = engine.load();
    return e ? e->StartVideoCapture(streamId, cameraId, std::move(view)) : -1;
}

// The second number is a capture id, not the camera id that AveStartVideoCapture takes; both are
// ints, so a mix-up compiles.
int AveStopVideoCapture(int streamId, int captureId) {
    auto* e = engine.load();
    return e ? e->StopVideoCapture(streamId, captureId) : -1;
}

// There is no argument for the wanted camera, so the choice is left to the engine.
int AveChangeCamera(int streamId) {
    auto* e = engine.load();
    return e ? e->ChangeCamera(streamId) : -1;
}

// The flag is called send although the call is named a pause. It is passed on without inversion,
// so check the engine's own meaning before changing either side.
int AveAudioSendPause(int streamId, bool send) {
    auto* e = engine.load();
    return e ? e->AudioSendPause(streamId, send) : -1;
}

// ---- The facade ----------------------------------------------------------------------------------

int ovrtc_impl::AveCreate() {
    // The leading :: is essential in all these members: without it the name would find the member
    // itself, and the call would recurse without end.
    return ::AveCreate();
}

// The facade uses the same engine pointer as the free functions, so destroying the engine here
// ends it for their callers and for other ovrtc_impl objects too.
int ovrtc_impl::AveDestroy() {
    return ::AveDestroy();
}

int ovrtc_impl::AveSetSDKSink(AveObserver* sink) {
    return ::AveSetSDKSink(sink);
}

// Pointer checks are left to the free function, here and in the other members with outputs, so
// both routes give the same -1.
int ovrtc_impl::AveGetSpeakerVolume(unsigned* volume) {
    return ::AveGetSpeakerVolume(volume);
}

int ovrtc_impl::AveGetMicVolume(unsigned* volume) {
    return ::AveGetMicVolume(volume);
}

int ovrtc_impl::AveGetAudioNumOfCodecs() {
    return ::AveGetAudioNumOfCodecs();
}

int ovrtc_impl::AveGetNumOfRecordingDevices(int* count) {
    return ::AveGetNumOfRecordingDevices(count);
}

int ovrtc_impl::AveGetRecordingDeviceName(int index, char* name, char* guid) {
    return ::AveGetRecordingDeviceName(index, name, guid);
}

int ovrtc_impl::AveGetNumOfPlayoutDevices(int* count) {
    return ::AveGetNumOfPlayoutDevices(count);
}

int ovrtc_impl::AveGetPlayoutDeviceName(int index, char* name, char* guid) {
    return ::AveGetPlayoutDeviceName(index, name, guid);
}

int ovrtc_impl::AveSetAudioSendCodec(int streamId, int audioCodecId) {
    return ::AveSetAudioSendCodec(streamId, audioCodecId);
}

int ovrtc_impl::AveStartAudioReceive(int streamId) {
    return ::AveStartAudioReceive(streamId);
}

int ovrtc_impl::AveStopAudioReceive(int streamId) {
    return ::AveStopAudioReceive(streamId);
}

int ovrtc_impl::AveStartAudioPlayout(int streamId) {
    return ::AveStartAudioPlayout(streamId);
}

int ovrtc_impl::AveStopAudioPlayout(int streamId) {
    return ::AveStopAudioPlayout(streamId);
}

int ovrtc_impl::AveStartAudioSend(int streamId) {
    return ::AveStartAudioSend(streamId);
}

int ovrtc_impl::AveStopAudioSend(int streamId) {
    return ::AveStopAudioSend(streamId);
}

int ovrtc_impl::AveSetInputMute(int streamId, bool mute) {
    return ::AveSetInputMute(streamId, mute);
}

// channels is handed on but has no effect, since the free function drops it.
int ovrtc_impl::AveSetRecordingDevice(int index, int channels) {
    return ::AveSetRecordingDevice(index, channels);
}

int ovrtc_impl::AveSetPlayoutDevice(int index) {
    return ::AveSetPlayoutDevice(index);
}

int ovrtc_impl::AveSetLoudspeakerStatus(bool on) {
    return ::AveSetLoudspeakerStatus(on);
}

int ovrtc_impl::AveSetMicVolume(unsigned volume) {
    return ::AveSetMicVolume(volume);
}

int ovrtc_impl::AveSetSpeakerVolume(unsigned volume) {
    return ::AveSetSpeakerVolume(volume);
}

int ovrtc_impl::AveEnableMixMicMute(int streamId, bool enable) {
    return ::AveEnableMixMicMute(streamId, enable);
}

// These arguments are passed only to match the free function's signature; the ones named unused,
// and payloadName as well, go no further than that.
int ovrtc_impl::AveSetVideoReceiveCodec(int streamId, int videoCodecId, int width, int height, int unused1,
                                        int unused2, int unused3, int unused4, int unused5,
                                        const char* payloadName) {
    return ::AveSetVideoReceiveCodec(streamId, videoCodecId, width, height, unused1, unused2, unused3,
                                     unused4, unused5, payloadName);
}

int ovrtc_impl::AveSetVideoSendCodec(int streamId, int videoCodecId, int width, int height, int startBitrate,
                                     int maxBitrate, int minBitrate, int targetBitrate, int maxFramerate,
                                     const char* payloadName, int codecOption, bool codecFlag, int useX264,
                                     bool live) {
    // payloadName stays a plain pointer at this level; a null becomes an empty string one call
    // further down.
    return ::AveSetVideoSendCodec(streamId, videoCodecId, width, height, startBitrate, maxBitrate, minBitrate,
                                  targetBitrate, maxFramerate, payloadName, codecOption, codecFlag, useX264,
                                  live);
}

int ovrtc_impl::AveStartRendererVideo(int streamId, AveView view) {
    // The view is passed as an lvalue, so the free function gets its own copy and moves from that
    // one.
    return ::AveStartRendererVideo(streamId, view);
}

int ovrtc_impl::AveStopRendererVideo(int streamId, AveView view) {
    return ::AveStopRendererVideo(streamId, view);
}

int ovrtc_impl::AveSetRotateCapturedFrames(int streamId, int orientation) {
    return ::AveSetRotateCapturedFrames(streamId, orientation);
}

int ovrtc_impl::AveGetSDKVersion(char* version) {
    return ::AveGetSDKVersion(version);
}

int ovrtc_impl::AveStartPublishStream(int* streamId, int mediaType, unsigned videoId, unsigned audioId,
                                      int clientType, int videoCodecId, int audioCodecId, int videoBitrate,
                                      int width, int height, bool audioFec, const char* message,
                                      const char* serverIp, int serverPort) {
    // The id of the new stream is written straight to the caller's variable, as the pointer itself
    // is passed through.
    return ::AveStartPublishStream(streamId, mediaType, videoId, audioId, clientType, videoCodecId,
                                   audioCodecId, videoBitrate, width, height, audioFec, message, serverIp,
                                   serverPort);
}

int ovrtc_impl::AveStopPublishStream(int streamId, int mediaType, unsigned videoId, unsigned audioId) {
    return ::AveStopPublishStream(streamId, mediaType, videoId, audioId);
}

int ovrtc_impl::AveStartPlayStream(int* streamId, int mediaType, unsigned localVideoId, unsigned localAudioId,
                                   unsigned videoId, unsigned audioId, int clientType, int videoCodecId,
                                   int videoBitrate, int width, int height, int audioCodecId,
                                   const char* message, const char* serverIp, int serverPort) {
    return ::AveStartPlayStream(streamId, mediaType, localVideoId, localAudioId, videoId, audioId, clientType,
                                videoCodecId, videoBitrate, width, height, audioCodecId, message, serverIp,
                                serverPort);
}

int ovrtc_impl::AveStopPlayStream(int streamId, int mediaType, unsigned videoId, unsigned audioId) {
    return ::AveStopPlayStream(streamId, mediaType, videoId, audioId);
}

int ovrtc_impl::AveRePublish(int mediaType, unsigned videoId, unsigned audioId, const char* message,
                             const char* serverIp, int serverPort) {
    return ::AveRePublish(mediaType, videoId, audioId, message, serverIp, serverPort);
}

int ovrtc_impl::AveRePlay(int mediaType, unsigned videoId, unsigned audioId, const char* message,
                          const char* serverIp, int serverPort) {
    return ::AveRePlay(mediaType, videoId, audioId, message, serverIp, serverPort);
}

int ovrtc_impl::AveSetUserId(const char* userId) {
    return ::AveSetUserId(userId);
}

int ovrtc_impl::AveNetStart() {
    return ::AveNetStart();
}

int ovrtc_impl::AveNetStop() {
    return ::AveNetStop();
}

int ovrtc_impl::AveVideoDeviceNumberOfCapabilities(unsigned deviceId) {
    return ::AveVideoDeviceNumberOfCapabilities(deviceId);
}

int ovrtc_impl::AveGetVideoDeviceCaptureCapability(unsigned deviceId, unsigned capabilityIndex,
                                                   unsigned* width, unsigned* height, unsigned* maxFps,
                                                   unsigned* videoType) {
    return ::AveGetVideoDeviceCaptureCapability(deviceId, capabilityIndex, width, height, maxFps, videoType);
}

int ovrtc_impl::AveStartVideoCapture(int streamId, int cameraId, AveView view) {
    return ::AveStartVideoCapture(streamId, cameraId, view);
}

int ovrtc_impl::AveStopVideoCapture(int streamId, int captureId) {
    return ::AveStopVideoCapture(streamId, captureId);
}

int ovrtc_impl::AveChangeCamera(int streamId) {
    return ::AveChangeCamera(streamId);
}

int ovrtc_impl::AveAudioSendPause(int streamId, bool send) {
    // As in the other members, the result comes back unchanged, including the -1 for a missing
    // engine.
    return ::AveAudioSendPause(streamId, send);
}
