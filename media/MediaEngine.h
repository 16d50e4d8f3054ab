// The media engine: the voice engine and its devices, one call with the engine's streams, the
// bridge to the media-server link, the event thread and the monitor. One per process. Each
// operation runs under the engine lock and most report their outcome to the event sink as an
// alarm-log event (code, text beginning with a tag number and the operation's name, result).
//
// Results: 0 (or a count) on success, -1 for an unknown stream id or a refused argument,
// otherwise the voice engine's, the stream's or the media-server request's own result.
#pragma once

#include "media/AveObserver.h"
#include "media/MediaEngineCall.h"
#include "media/MediaEngineDevices.h"
#include "media/MediaEngineMonitor.h"
#include "media/OVRTCCallBack.h"
#include "media/OVRTCExternalPcmCapture.h"
#include "media/OVRTCUdp.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class MediaEngine {
public:
    static constexpr const char* kVersion = "1.0.4.4";

    // The process's engine, made when there is none.
    static MediaEngine* Create();
    // Tears the process's engine down (nothing when there is none).
    static void Destroy();
    ~MediaEngine();
    MediaEngine(const MediaEngine&) = delete;
    MediaEngine& operator=(const MediaEngine&) = delete;

    int InitCore();
    int GetSpeakerVolume(unsigned& volume);
    int GetMicVolume(unsigned& volume);
    int GetAudioNumOfCodecs();
    int GetAudioCodec(int index, webrtc::CodecInst& codec);
    int GetNumOfRecordingDevices(int& count);
    int GetNumOfPlayoutDevices(int& count);
    int GetRecordingDeviceName(int index, char name[128], char guid[128]);
    int GetPlayoutDeviceName(int index, char name[128], char guid[128]);
    int SetAudioSendCodec(int streamId, const webrtc::CodecInst& codec);
    int StartAudioReceive(int streamId);
    int StopAudioReceive(int streamId);
    int StartAudioPlayout(int streamId);
    int StopAudioPlayout(int streamId);
    int StartAudioSend(int streamId);
    int StopAudioSend(int streamId);
    int SetInputMute(int streamId, bool mute);
    int SetRecordingDevice(int index);
    int SetPlayoutDevice(int index);
    int SetLoudspeakerStatus(bool on);
    int SetMicVolume(unsigned volume);
    int SetSpeakerVolume(unsigned volume);
    int SetUserId(const std::string& userId);
    int NetStart();
    int NetStop();
    int EnableMixMicMute(int streamId, bool enable);
    int AudioSendPause(int streamId, bool send);
    int VideoDeviceNumberOfCapabilities(unsigned deviceIndex);
    int GetVideoDeviceCaptureCapability(unsigned deviceIndex, unsigned capabilityIndex, unsigned& width,
                                        unsigned& height, unsigned& maxFps, unsigned& videoType);
    int SetVideoSendCodec(int streamId, int videoCodecId, int width, int height, int startBitrate,
                          int maxBitrate, int minBitrate, int targetBitrate, int maxFramerate,
                          const std::string& payloadName, int codecOption, bool codecFlag, int useX264,
                          bool live);
    int StartVideoCapture(int streamId, int cameraId, std::shared_ptr<platform::View> view);
    int StopVideoCapture(int streamId, int captureId);
    int ChangeCamera(int streamId);
    int SetVideoReceiveCodec(int streamId, int videoCodecId, int width, int height);
    int StartRendererVideo(int streamId, std::shared_ptr<platform::View> view);
    int StopRendererVideo(int streamId, std::shared_ptr<platform::View> view);
    int SetRotateCapturedFrames(int streamId, int orientation);
    int GetSDKVersion(char version[20]);
    int SetSDKSink(AveObserver* sink);
    int StartPublishStream(int& streamId, int mediaType, unsigned videoId, unsigned audioId, int clientType,
                           int videoCodecId, int audioCodecId, int videoBitrate, int width, int height,
                           bool audioFec, const std::string& message, const std::string& serverIp,
                           int serverPort);
    int StopPublishStream(int streamId, int mediaType, unsigned videoId, unsigned audioId);
    int StartPlayStream(int& streamId, int mediaType, unsigned localVideoId, unsigned localAudioId,
                        unsigned videoId, unsigned audioId, int clientType, int videoCodecId,
                        int videoBitrate, int width, int height, int audioCodecId, const std::string& message,
                        const std::string& serverIp, int serverPort);
    int StopPlayStream(int streamId, int mediaType, unsigned videoId, unsigned audioId);
    int RePublish(int mediaType, unsigned videoId, unsigned audioId, const std::string& message,
                  const std::string& serverIp, int serverPort);
    int RePlay(int mediaType, unsigned videoId, unsigned audioId, const std::string& message,
               const std::string& serverIp, int serverPort);

    // Inspection (tests and the engine's own parts).
    webrtc::OVRTCUdp& transport() { return *transport_; }
    webrtc::OVRTCCallBack& callback() { return *callback_; }
    webrtc::MediaEngineDevices& devices() { return *devices_; }
    // Runs `fn` with the stream (or null) under the engine lock.
    template <class Fn>
    auto withStream(int streamId, Fn&& fn) {
        std::lock_guard lock(*lock_);
        return fn(call_->find(streamId));
    }
    size_t streamCount();

private:
    MediaEngine();
    void report(int code, const std::string& text, int result);
    // Runs `op` on the stream's send or receive channel under the lock and reports
    // "<tag> <name> channel <channel> ret <result>"; -1 without a report for an unknown stream.
    template <class Op>
    int onChannel(int streamId, bool receiving, int code, int tag, const char* name, Op&& op);
    MediaEngineStream* find(int streamId) { return call_->find(streamId); }

    std::shared_ptr<std::mutex> lock_;
    std::unique_ptr<webrtc::MediaEngineDevices> devices_;
    std::unique_ptr<MediaEngineCall> call_;
    std::unique_ptr<webrtc::OVRTCUdp> transport_;
    std::unique_ptr<webrtc::OVRTCCallBack> callback_;
    std::unique_ptr<webrtc::OVRTCExternalPcmCapture> externalPcm_;
    std::unique_ptr<MediaEngineMonitor> monitor_;
    int streamIdCounter_ = -1;
    bool netStarted_ = false;
};
