/*
 * Runs each public operation as the same short sequence: take the engine lock, find the stream if
 * one is named, call the device, stream or transport layer, then post the result as a log event.
 * Starting a publish or play stream builds the local side first (voice channel, descriptions,
 * stream object added to the call) and only then sends the request to the media server. Stopping
 * one takes the local side down before it sends its request. The stream id given out at start is
 * the key for later calls, and publish and play streams draw it from one counter. The lock is a
 * plain mutex, so code that holds it must not call another locking method of the engine.
 */
#include "media/MediaEngine.h"

#include "platform/core/Log.h"

#include <cstring>
#include <fmt/printf.h>

using namespace webrtc;

namespace {

// Guards instance(), which must be touched only while this mutex is held. Create and Destroy both
// call this function first, so the mutex is constructed before the engine pointer and, at process
// exit, destroyed after it.
std::mutex& instanceMutex() {
    static std::mutex mu;
    return mu;
}

// Holds the engine, or null before the first Create and after Destroy. If Destroy is not called,
// the engine is torn down when statics are destroyed at exit.
std::unique_ptr<MediaEngine>& instance() {
    static std::unique_ptr<MediaEngine> engine;
    return engine;
}

}  // namespace

// ---- Life cycle --------------------------------------------------------------------------------

MediaEngine* MediaEngine::Create() {
    // Concurrent first calls are serialized here, so one engine is built and later callers get the
    // same pointer. The pointer is not owning and dangles after Destroy.
    std::lock_guard lock(instanceMutex());
    // The constructor is private, so std::make_unique could not reach it; reset(new ...) inside a
    // member function can.
    if (!instance()) instance().reset(new MediaEngine());
    return instance().get();
}

void MediaEngine::Destroy() {
    // The engine is moved into this local under the mutex and destroyed when the function returns,
    // after the mutex is released. The teardown therefore does not block a concurrent Create,
    // which finds a null pointer and builds a new engine. Moving from an empty instance leaves
    // nothing to destroy.
    std::unique_ptr<MediaEngine> engine;
    {
        std::lock_guard lock(instanceMutex());
        engine = std::move(instance());
    }
}

// Members are initialized in the order the class declares them, not in the order of this list.
// call_ needs the voice engine of devices_, so devices_ must stay declared before it.
MediaEngine::MediaEngine()
    : lock_(std::make_shared<std::mutex>()),
      devices_(std::make_unique<MediaEngineDevices>()),
      call_(std::make_unique<MediaEngineCall>(devices_->voiceEngine())),
      transport_(std::make_unique<OVRTCUdp>()),
      callback_(std::make_unique<OVRTCCallBack>()),
      externalPcm_(std::make_unique<OVRTCExternalPcmCapture>()) {
    // The transport gets a raw pointer to the sink, so the destructor has to clear it before
    // callback_ is freed.
    transport_->SetCallBack(callback_.get());
    // The monitor is made last because it receives raw pointers to three other parts. It shares
    // ownership of the engine's own mutex, so its work and the engine's operations can exclude
    // each other.
    monitor_ = std::make_unique<MediaEngineMonitor>(callback_.get(), devices_.get(), call_.get(), lock_);
}

MediaEngine::~MediaEngine() {
    // The monitor goes first, since it holds raw pointers to the sink, the devices and the call
    // that are released below.
    monitor_.reset();
    // The link stops delivering before the call and its streams go, and the streams go before the
    // voice engine whose channels they use.
    if (netStarted_) transport_->Stop();
    // The receiver slot is emptied before the call is destroyed, so the transport is left with no
    // pointer into a call that no longer exists.
    transport_->ReceiverSlot().receiver = nullptr;
    call_.reset();
    devices_.reset();
    // The transport's raw pointer to the sink is cleared while both objects are still alive;
    // callback_ is freed only after the transport itself.
    transport_->SetCallBack(nullptr);
    transport_.reset();
    callback_.reset();
    externalPcm_.reset();
}

// Takes the engine lock, so it must not be called from inside a withStream callback, which already
// holds that lock and would deadlock.
size_t MediaEngine::streamCount() {
    std::lock_guard lock(*lock_);
    return call_->size();
}

// Takes no lock itself; the operations in this file call it while they hold lock_. The result is
// passed as a separate value even where the text already contains it.
void MediaEngine::report(int code, const std::string& text, int result) {
    callback_->PostLog(code, text, result);
}

// The operation runs with the engine lock held, so the lambdas below work on monitor_ and devices_
// directly and must not call public engine methods. A result of 0 from StartAudioSend on channel 2
// is logged as "269 StartAudioSend channel 2 ret 0" under code 1506.
template <class Op>
int MediaEngine::onChannel(int streamId, bool receiving, int code, int tag, const char* name, Op&& op) {
    std::lock_guard lock(*lock_);
    auto* stream = find(streamId);
    if (!stream) return -1;
    // A stream has separate channels for receiving and sending; receive and playout operations
    // pass true here, codec and send operations pass false.
    const int channel = receiving ? stream->receiveChannel() : stream->sendChannel();
    const int ret = op(channel);
    report(code, fmt::sprintf("%d %s channel %d ret %d\n", tag, name, channel, ret), ret);
    return ret;
}

// ---- Audio and devices --------------------------------------------------------------------------

int MediaEngine::InitCore() {
    std::lock_guard lock(*lock_);
    // Both settings are applied whatever the other returns, and the results are added, so 0 means
    // both succeeded if failures are negative. Two results of -1 would be returned and logged as
    // -2.
    const int ret = devices_->SetNsStatus(false, kNsDefault) + devices_->SetEcStatus(false, kEcDefault);
    report(1500, fmt::sprintf("%d %s ret %d\n", 84, "InitCore", ret), ret);
    return ret;
}

// The volume, codec and device queries from here on only take the lock and forward to devices_.
// They post no log event, so the return value is the only sign of a failure.
int MediaEngine::GetSpeakerVolume(unsigned& volume) {
    std::lock_guard lock(*lock_);
    return devices_->GetSpeakerVolume(volume);
}

int MediaEngine::GetMicVolume(unsigned& volume) {
    std::lock_guard lock(*lock_);
    return devices_->GetMicVolume(volume);
}

int MediaEngine::GetAudioNumOfCodecs() {
    std::lock_guard lock(*lock_);
    return devices_->NumOfCodecs();
}

int MediaEngine::GetAudioCodec(int index, CodecInst& codec) {
    std::lock_guard lock(*lock_);
    return devices_->GetCodec(index, codec);
}

int MediaEngine::GetNumOfRecordingDevices(int& count) {
    std::lock_guard lock(*lock_);
    return devices_->GetNumOfRecordingDevices(count);
}

int MediaEngine::GetNumOfPlayoutDevices(int& count) {
    std::lock_guard lock(*lock_);
    return devices_->GetNumOfPlayoutDevices(count);
}

int MediaEngine::GetRecordingDeviceName(int index, char name[128], char guid[128]) {
    std::lock_guard lock(*lock_);
    return devices_->GetRecordingDeviceName(index, name, guid);
}

int MediaEngine::GetPlayoutDeviceName(int index, char name[128], char guid[128]) {
    std::lock_guard lock(*lock_);
    return devices_->GetPlayoutDeviceName(index, name, guid);
}

// The codec is applied to the stream's send channel; the lambda captures it by reference, which is
// enough because onChannel runs the lambda before it returns.
int MediaEngine::SetAudioSendCodec(int streamId, const CodecInst& codec) {
    return onChannel(streamId, false, 1501, 176, "SetAudioSendCodec",
                     [&](int channel) { return devices_->SetSendCodec(channel, codec); });
}

int MediaEngine::StartAudioReceive(int streamId) {
    return onChannel(streamId, true, 1502, 206, "StartAudioReceive",
                     [&](int channel) { return devices_->StartReceive(channel); });
}

int MediaEngine::StopAudioReceive(int streamId) {
    return onChannel(streamId, true, 1503, 220, "StopAudioReceive",
                     [&](int channel) { return devices_->StopReceive(channel); });
}

// The stream is entered in the monitor and the PCM sink attached before playout starts, so the
// first played audio already has a receiver. Only the result of StartPlayout is returned.
int MediaEngine::StartAudioPlayout(int streamId) {
    return onChannel(streamId, true, 1504, 236, "StartAudioPlayout", [&](int channel) {
        monitor_->addPlayout(streamId, channel);
        devices_->SetRemotePCMSink(channel, callback_.get());
        return devices_->StartPlayout(channel);
    });
}

int MediaEngine::StopAudioPlayout(int streamId) {
    return onChannel(streamId, true, 1505, 252, "StopAudioPlayout", [&](int channel) {
        // The stream leaves the monitor's list before playing() is asked, so the answer covers the
        // remaining streams. With streams 0 and 1 playing, stopping 0 keeps the sink and stopping
        // 1 then removes it.
        monitor_->removePlayout(streamId);
        // The sink takes the mix of every played stream: it goes with the last of them.
        if (!monitor_->playing()) devices_->SetRemotePCMSink(channel, nullptr);
        return devices_->StopPlayout(channel);
    });
}

// The sink for captured audio is attached before sending starts, so it misses no early frames;
// StopAudioSend detaches it before the channel stops.
int MediaEngine::StartAudioSend(int streamId) {
    return onChannel(streamId, false, 1506, 269, "StartAudioSend", [&](int channel) {
        monitor_->setSending(true);
        devices_->SetLocalPCMSink(channel, callback_.get());
        return devices_->StartSend(channel);
    });
}

int MediaEngine::StopAudioSend(int streamId) {
    return onChannel(streamId, false, 1507, 286, "StopAudioSend", [&](int channel) {
        monitor_->setSending(false);
        devices_->SetLocalPCMSink(channel, nullptr);
        return devices_->StopSend(channel);
    });
}

// Mutes on the send channel of the stream. It bypasses onChannel, so neither success nor failure
// is logged.
int MediaEngine::SetInputMute(int streamId, bool mute) {
    std::lock_guard lock(*lock_);
    auto* stream = find(streamId);
    if (!stream) return -1;
    return devices_->SetInputMute(stream->sendChannel(), mute);
}

int MediaEngine::SetRecordingDevice(int index) {
    std::lock_guard lock(*lock_);
    const int ret = devices_->SetRecordingDevice(index);
    report(1508, fmt::sprintf("%d %s index %d ret %d\n", 405, "SetRecordingDevice", index, ret), ret);
    return ret;
}

int MediaEngine::SetPlayoutDevice(int index) {
    std::lock_guard lock(*lock_);
    const int ret = devices_->SetPlayoutDevice(index);
    report(1509, fmt::sprintf("%d %s index %d ret %d\n", 416, "SetPlayoutDevice", index, ret), ret);
    return ret;
}

int MediaEngine::SetLoudspeakerStatus(bool on) {
    std::lock_guard lock(*lock_);
    return devices_->SetLoudspeakerStatus(on);
}

int MediaEngine::SetMicVolume(unsigned volume) {
    std::lock_guard lock(*lock_);
    const int ret = devices_->SetMicVolume(volume);
    report(1510, fmt::sprintf("%d %s volume %u ret %d\n", 433, "SetMicVolume", volume, ret), ret);
    return ret;
}

int MediaEngine::SetSpeakerVolume(unsigned volume) {
    std::lock_guard lock(*lock_);
    const int ret = devices_->SetSpeakerVolume(volume);
    report(1511, fmt::sprintf("%d %s volume %u ret %d\n", 444, "SetSpeakerVolume", volume, ret), ret);
    return ret;
}

int MediaEngine::SetUserId(const std::string& userId) {
    std::lock_guard lock(*lock_);
    // The three steps all run even if one fails, and the sum is returned, so a nonzero value does
    // not tell which step failed. The language does not fix the order in which the operands of +
    // are evaluated, so no step may come to depend on another having run first.
    const int ret = transport_->SetSink() + transport_->SetUserId(userId) + transport_->EnableWaitForReply();
    report(1512, fmt::sprintf("%d %s ret %d\n", 556, "SetUserId", ret), ret);
    return ret;
}

int MediaEngine::NetStart() {
    std::lock_guard lock(*lock_);
    // A second start without a stop in between returns -1 without touching the transport and
    // without a log event. The flag is set whatever Start returns, so NetStop is what permits
    // another NetStart.
    if (netStarted_) return -1;
    netStarted_ = true;
    const int ret = transport_->Start();
    report(15120, fmt::sprintf("%d %s ret %d\n", 571, "NetStart", ret), ret);
    return ret;
}

int MediaEngine::NetStop() {
    std::lock_guard lock(*lock_);
    // Refuses to stop a link that is not marked as started. The destructor reads the same flag, so
    // after NetStop it does not stop the transport again.
    if (!netStarted_) return -1;
    netStarted_ = false;
    const int ret = transport_->Stop();
    report(15121, fmt::sprintf("%d %s ret %d\n", 586, "NetStop", ret), ret);
    return ret;
}

// The flag goes to CaptureSoundCard on the stream's send channel; the microphone mute is handled
// by SetInputMute instead.
int MediaEngine::EnableMixMicMute(int streamId, bool enable) {
    std::lock_guard lock(*lock_);
    auto* stream = find(streamId);
    if (!stream) return -1;
    const int ret = devices_->CaptureSoundCard(stream->sendChannel(), enable);
    report(1518,
           fmt::sprintf("%d %s channel %d enable %d ret %d\n", 714, "EnableMixMicMute", stream->sendChannel(),
                        int(enable), ret),
           ret);
    return ret;
}

// The flag is the wanted sending state: false pauses and true resumes. The id goes straight to the
// transport without a stream lookup, so an unknown id also returns 0. The number logged as
// "channel" is the stream id.
int MediaEngine::AudioSendPause(int streamId, bool send) {
    std::lock_guard lock(*lock_);
    transport_->SetAudioSendEnabled(streamId, send);
    report(1519,
           fmt::sprintf("%d %s channel %d enable %d ret %d\n", 726, "AudioSendPause", streamId, int(send), 0),
           0);
    return 0;
}

// ---- Video --------------------------------------------------------------------------------------

int MediaEngine::VideoDeviceNumberOfCapabilities(unsigned deviceIndex) {
    std::lock_guard lock(*lock_);
    const int ret = devices_->NumberOfCapabilities(int32_t(deviceIndex));
    report(1526,
           fmt::sprintf("%d %s device_id %d ret %d\n", 946, "VideoDeviceNumberOfCapabilities",
                        int(deviceIndex), ret),
           ret);
    return ret;
}

int MediaEngine::GetVideoDeviceCaptureCapability(unsigned deviceIndex, unsigned capabilityIndex,
                                                 unsigned& width, unsigned& height, unsigned& maxFps,
                                                 unsigned& videoType) {
    std::lock_guard lock(*lock_);
    // The device layer fills signed 32-bit values, which cannot bind to the caller's unsigned
    // references. The locals are copied out only on success, so the caller's variables keep their
    // old values when the query fails.
    int32_t w = 0, h = 0, fps = 0, type = 0;
    const int ret = devices_->GetCapability(int32_t(deviceIndex), int32_t(capabilityIndex), w, h, fps, type);
    if (ret == 0) {
        width = unsigned(w);
        height = unsigned(h);
        maxFps = unsigned(fps);
        videoType = unsigned(type);
    }
    report(1527,
           fmt::sprintf("%d %s device_id %d ret %d\n", 962, "GetVideoDeviceCaptureCapability",
                        int(deviceIndex), ret),
           ret);
    return ret;
}

// The bitrates arrive in the order start, max, min, target but go to the stream as min, target,
// max, after the frame rate. All are plain ints, so the compiler would not catch a swap.
// videoCodecId is used only in the log text.
int MediaEngine::SetVideoSendCodec(int streamId, int videoCodecId, int width, int height, int startBitrate,
                                   int maxBitrate, int minBitrate, int targetBitrate, int maxFramerate,
                                   const std::string& payloadName, int codecOption, bool codecFlag,
                                   int useX264, bool live) {
    (void)startBitrate;  // the call's start rate is the encoder stream's target
    (void)payloadName;   // always H.264
    std::lock_guard lock(*lock_);
    auto* stream = find(streamId);
    if (!stream) return -1;
    const int ret = stream->SetVideoSendCodec(width, height, maxFramerate, minBitrate, targetBitrate,
                                              maxBitrate, useX264, live, codecOption, codecFlag);
    report(1526,
           fmt::sprintf("%d %s channel %d codecid %d isx264 %d live %d ret %d\n", 1001, "SetVideoSendCodec",
                        streamId, videoCodecId, useX264, int(live), ret),
           ret);
    return ret;
}

// The stream id is handed to the stream as well, and the view pointer is moved, so the engine
// keeps no reference of its own to the view.
int MediaEngine::StartVideoCapture(int streamId, int cameraId, std::shared_ptr<platform::View> view) {
    std::lock_guard lock(*lock_);
    auto* stream = find(streamId);
    if (!stream) return -1;
    const int ret = stream->StartVideoCapture(streamId, cameraId, std::move(view));
    report(1527,
           fmt::sprintf("%d %s channel %d cameraid %d ret %d\n", 1017, "StartVideoCapture", streamId,
                        cameraId, ret),
           ret);
    return ret;
}

// captureId only appears in the log; the stream stops its own capture, whichever id is passed.
int MediaEngine::StopVideoCapture(int streamId, int captureId) {
    std::lock_guard lock(*lock_);
    auto* stream = find(streamId);
    if (!stream) return -1;
    const int ret = stream->StopVideoCapture();
    report(1528,
           fmt::sprintf("%d %s channel %d captuerId %d ret %d\n", 1032, "StopVideoCapture", streamId,
                        captureId, ret),
           ret);
    return ret;
}

// Returns 0 for any known stream, since the stream's method gives no result to pass on, and posts
// no log event.
int MediaEngine::ChangeCamera(int streamId) {
    std::lock_guard lock(*lock_);
    auto* stream = find(streamId);
    if (!stream) return -1;
    stream->ChangeCamera();
    return 0;
}

// Only the width and height reach the stream; videoCodecId is logged but selects nothing.
int MediaEngine::SetVideoReceiveCodec(int streamId, int videoCodecId, int width, int height) {
    std::lock_guard lock(*lock_);
    auto* stream = find(streamId);
    if (!stream) return -1;
    const int ret = stream->SetVideoReceiveCodec(width, height);
    report(1531,
           fmt::sprintf("%d %s channel %d codecid %d width %d height %d ret %d\n", 1104,
                        "SetVideoReceiveCodec", streamId, videoCodecId, width, height, ret),
           ret);
    return ret;
}

// The stream is given the sink as a raw pointer for its frames. This holds because the destructor
// destroys the call and its streams before callback_.
int MediaEngine::StartRendererVideo(int streamId, std::shared_ptr<platform::View> view) {
    std::lock_guard lock(*lock_);
    auto* stream = find(streamId);
    if (!stream) return -1;
    const int ret = stream->StartRendererVideo(streamId, std::move(view), callback_.get());
    report(1532, fmt::sprintf("%d %s channel %d ret %d\n", 1119, "StartRendererVideo", streamId, ret), ret);
    return ret;
}

// The view argument is ignored; the stream is identified by its id alone.
int MediaEngine::StopRendererVideo(int streamId, std::shared_ptr<platform::View>) {
    std::lock_guard lock(*lock_);
    auto* stream = find(streamId);
    if (!stream) return -1;
    const int ret = stream->StopRendererVideo();
    report(1533, fmt::sprintf("%d %s channel %d ret %d\n", 1134, "StopRendererVideo", streamId, ret), ret);
    return ret;
}

int MediaEngine::SetRotateCapturedFrames(int streamId, int orientation) {
    std::lock_guard lock(*lock_);
    auto* stream = find(streamId);
    if (!stream) return -1;
    return stream->SetRotateCapturedFrames(orientation);
}

int MediaEngine::GetSDKVersion(char version[20]) {
    std::strncpy(version, kVersion, 20);
    return 0;
}

int MediaEngine::SetSDKSink(AveObserver* sink) {
    std::lock_guard lock(*lock_);
    // The sink is set before the event below is posted, so the version line can reach the new
    // sink. The engine passes the pointer on without taking ownership.
    callback_->SetSink(sink);
    report(1600, fmt::sprintf("%d %s version %s\n", 1218, "SetSDKSink", kVersion), 0);
    return 0;
}

// ---- Publishing and playing ---------------------------------------------------------------------

int MediaEngine::StartPublishStream(int& streamId, int mediaType, unsigned videoId, unsigned audioId,
                                    int clientType, int videoCodecId, int audioCodecId, int videoBitrate,
                                    int width, int height, bool audioFec, const std::string& message,
                                    const std::string& serverIp, int serverPort) {
    static constexpr const char* kName = "StartPublishStream";
    std::lock_guard lock(*lock_);
    // The counter starts at -1, so the first id is 0. A failed attempt uses up its id too, which
    // leaves gaps but never reuses a number.
    const int id = ++streamIdCounter_;

    const auto videoDescription = [&] {
        VideoStreamDescription video;
        video.ssrc = videoId;
        // The division comes first and drops the remainder: a videoBitrate of 500 gives a minimum
        // of 166 * 1000 = 166000 bps, while the start and maximum rates are 500000. Values below 3
        // give a minimum of 0.
        video.minBitrateBps = videoBitrate / 3 * 1000;
        video.startBitrateBps = video.maxBitrateBps = videoBitrate * 1000;
        video.width = width;
        video.height = height;
        return video;
    };
    if (mediaType == 1 || mediaType == 3) {
        // Audio-only and combined publishing share this path; the flag selects the log codes and
        // whether the video description is handed over.
        const bool both = mediaType == 3;
        const int channel = devices_->CreateChannelWithConfig();
        if (channel < 0) {
            report(both ? 1540 : 1536, fmt::sprintf("%d %s channel %d\n", both ? 1319 : 1240, kName, channel),
                   -1);
            return -1;
        }
        AudioStreamDescription audio;
        audio.channel = channel;
        audio.ssrc = audioId;
        audio.fec = audioFec;
        const int fetched = devices_->GetCodec(audioCodecId, audio.codec);
        if (fetched != 0) {
            // The voice channel belongs to this function until a stream has taken it over, so each
            // failure after its creation has to delete it here.
            devices_->DeleteChannel(channel);
            report(both ? 1541 : 1537, fmt::sprintf("%d %s ret %d\n", both ? 1346 : 1261, kName, fetched),
                   fetched);
            return -1;
        }
        const auto video = videoDescription();
        auto stream = MediaEngineStream::CreatePublish(call_->call(), transport_.get(), mediaType, &audio,
                                                       both ? &video : nullptr);
        if (!stream) {
            devices_->DeleteChannel(channel);
            report(both ? 1542 : 1538, fmt::sprintf("%d %s ret %d\n", both ? 1377 : 1276, kName, -1), -1);
            return -1;
        }
        // The call takes ownership of the stream; later operations reach it through find with this
        // id.
        call_->add(id, std::move(stream));
    } else if (mediaType == 2) {
        const auto video = videoDescription();
        auto stream =
            MediaEngineStream::CreatePublish(call_->call(), transport_.get(), mediaType, nullptr, &video);
        if (!stream) {
            report(1539, fmt::sprintf("%d %s ret %d\n", 1306, kName, -1), -1);
            return -1;
        }
        call_->add(id, std::move(stream));
    }

    streamId = id;
    // Registration comes before the request. If the transport returns an error, the stream, its id
    // and its registration stay in place, and StopPublishStream with that id takes them down.
    monitor_->registerStream(id);
    const int ret = transport_->StartPublish(mediaType, videoId, int32_t(videoId), audioId, int32_t(audioId),
                                             clientType, videoCodecId, videoBitrate, width, height,
                                             audioCodecId, message, serverIp, serverPort);
    report(1543,
           fmt::sprintf(
               "%d %s mediaType %d videoStreamId %u videoStreamId %u audioStreamId %u audioStreamId %u "
               "clientType %d videoCodecID %d videoBitrate %d width %d height %d audioCodecID %d serverIp %s "
               "serverPort %d ret %d\n",
               1400, kName, mediaType, videoId, videoId, audioId, audioId, clientType, videoCodecId,
               videoBitrate, width, height, audioCodecId, serverIp, serverPort, ret),
           ret);
    return ret;
}

// mediaType must be the one used at start, because it decides whether a voice channel is deleted.
// An unknown stream returns -1 before anything is sent to the media server.
int MediaEngine::StopPublishStream(int streamId, int mediaType, unsigned videoId, unsigned audioId) {
    static constexpr const char* kName = "StopPublishStream";
    std::lock_guard lock(*lock_);
    if (mediaType >= 1 && mediaType <= 3) {
        auto* stream = find(streamId);
        if (!stream) {
            const int code = mediaType == 1 ? 1545 : mediaType == 2 ? 1546 : 1547;
            const int tag = mediaType == 1 ? 1433 : mediaType == 2 ? 1449 : 1463;
            report(code,
                   fmt::sprintf("%d %s mediaType %d videoStreamId %u audioStreamId %u\n", tag, kName,
                                mediaType, videoId, audioId),
                   -1);
            return -1;
        }
        // The channel number is read now because remove destroys the stream and leaves this
        // pointer dangling.
        const int channel = stream->sendChannel();
        // The stream (with the send stream on its channel) goes before the channel.
        call_->remove(streamId);
        // A video-only stream was created without a voice channel, so there is none to delete.
        if (mediaType != 2) devices_->DeleteChannel(channel);
    }
    monitor_->unregisterStream(streamId);
    const int ret = transport_->StopPublish(mediaType, videoId, audioId);
    report(1548,
           fmt::sprintf("%d %s mediaType %d videoStreamId %u audioStreamId %u ret %d\n", 1476, kName,
                        mediaType, videoId, audioId, ret),
           ret);
    return ret;
}

// The local ids identify this side and videoId and audioId the remote streams to be played; both
// pairs go into the descriptions and the transport request. Most log lines for failures show the
// local pair.
int MediaEngine::StartPlayStream(int& streamId, int mediaType, unsigned localVideoId, unsigned localAudioId,
                                 unsigned videoId, unsigned audioId, int clientType, int videoCodecId,
                                 int videoBitrate, int width, int height, int audioCodecId,
                                 const std::string& message, const std::string& serverIp, int serverPort) {
    static constexpr const char* kName = "StartPlayStream";
    std::lock_guard lock(*lock_);
    const int id = ++streamIdCounter_;
    // For a failed channel creation: the text carries the channel value that was returned, while
    // the event's result is fixed at -1.
    const auto channelReport = [&](int code, int tag, int channel) {
        report(code,
               fmt::sprintf("%d %s mediaType %d videoStreamId %u audioStreamId %u channel %d\n", tag, kName,
                            mediaType, localVideoId, localAudioId, channel),
               -1);
    };
    const auto resultReport = [&](int code, int tag, int ret) {
        report(code,
               fmt::sprintf("%d %s mediaType %d videoStreamId %u audioStreamId %u ret %d\n", tag, kName,
                            mediaType, localVideoId, localAudioId, ret),
               ret);
    };
    // The sync flag is true only for media type 3, where audio and video are played together. The
    // bitrate is split as for publishing: 800 gives a minimum of 266000 bps and a start and
    // maximum of 800000.
    const auto videoDescription = [&](bool sync) {
        VideoStreamDescription video;
        video.localSsrc = localVideoId;
        video.remoteSsrc = videoId;
        video.minBitrateBps = videoBitrate / 3 * 1000;
        video.startBitrateBps = video.maxBitrateBps = videoBitrate * 1000;
        video.width = width;
        video.height = height;
        video.sync = sync;
        return video;
    };
    // The codec is left for the caller to fill through GetCodec, which is why the result is kept
    // in a non-const variable.
    const auto audioDescription = [&](int channel, bool sync) {
        AudioStreamDescription audio;
        audio.channel = channel;
        audio.localSsrc = localAudioId;
        audio.remoteSsrc = audioId;
        audio.decoderFactory = devices_->decoderFactory();
        audio.sync = sync;
        return audio;
    };

    if (mediaType == 1) {
        const int channel = devices_->CreateChannel();
        if (channel < 0) {
            channelReport(1555, 1500, channel);
            return -1;
        }
        auto audio = audioDescription(channel, false);
        // The codec is looked up before the stream is made, so a failed lookup has only the
        // channel to undo.
        const int fetched = devices_->GetCodec(audioCodecId, audio.codec);
        if (fetched != 0) {
            devices_->DeleteChannel(channel);
            resultReport(1556, 1520, fetched);
            return -1;
        }
        auto stream = MediaEngineStream::CreatePlay(call_->call(), transport_.get(), 1, &audio, nullptr);
        if (!stream) {
            devices_->DeleteChannel(channel);
            resultReport(1557, 1534, -1);
            return -1;
        }
        call_->add(id, std::move(stream));
    } else if (mediaType == 2) {
        const auto video = videoDescription(false);
        auto stream = MediaEngineStream::CreatePlay(call_->call(), transport_.get(), 2, nullptr, &video);
        if (!stream) {
            resultReport(1558, 1563, -1);
            return -1;
        }
        call_->add(id, std::move(stream));
    } else if (mediaType == 3) {
        const int channel = devices_->CreateChannel();
        if (channel < 0) {
            channelReport(1571, 1575, channel);
            return -1;
        }
        auto audio = audioDescription(channel, true);
        const auto video = videoDescription(true);
        const int fetched = devices_->GetCodec(audioCodecId, audio.codec);
        auto stream = MediaEngineStream::CreatePlay(call_->call(), transport_.get(), 3, &audio, &video);
        const int sum = fetched + (stream ? 0 : -1);
        if (stream)
            call_->add(id, std::move(stream));
        else
            devices_->DeleteChannel(channel);
        if (sum != 0) {
            resultReport(1559, 1614, sum);
            return -1;
        }
    }

    streamId = id;
    // As with publishing, the stream is registered before the request goes out, and a transport
    // error is returned with the local stream still in place under the id already written to
    // streamId.
    monitor_->registerStream(id);
    const int ret = transport_->StartPlay(
        mediaType, localVideoId, int32_t(localVideoId), localAudioId, int32_t(localAudioId), videoId, audioId,
        clientType, videoCodecId, videoBitrate, width, height, audioCodecId, message, serverIp, serverPort);
    report(1560,
           fmt::sprintf(
               "%d %s mediaType %d, videoStreamId %u, videoStreamId %u, audioStreamId %u, audioStreamId %u, "
               "videoPlayId %u, audioPlayId %u, clientType %d, videoCodecId %d, videoBitrate %d, width %d, "
               "height %d, audioCodecId %d, serverIp %s, serverPort %d streamid %d ret %d\n",
               1635, kName, mediaType, localVideoId, localVideoId, localAudioId, localAudioId, videoId,
               audioId, clientType, videoCodecId, videoBitrate, width, height, audioCodecId, serverIp,
               serverPort, id, ret),
           ret);
    return ret;
}

// Mirrors StopPublishStream on the receive channel, with the same need for the media type used at
// start. For types 1 to 3 an unknown id ends the call before the monitor or the transport is
// touched.
int MediaEngine::StopPlayStream(int streamId, int mediaType, unsigned videoId, unsigned audioId) {
    static constexpr const char* kName = "StopPlayStream";
    std::lock_guard lock(*lock_);
    if (mediaType >= 1 && mediaType <= 3) {
        auto* stream = find(streamId);
        if (!stream) {
            const int code = mediaType == 1 ? 1562 : mediaType == 2 ? 1563 : 1564;
            const int tag = mediaType == 1 ? 1664 : mediaType == 2 ? 1678 : 1691;
            report(code,
                   fmt::sprintf("%d %s mediaType %d videoStreamId %u audioStreamId %u streamid %d\n", tag,
                                kName, mediaType, videoId, audioId, streamId),
                   -1);
            return -1;
        }
        const int channel = stream->receiveChannel();
        // The monitor drops the stream from its playout list before the stream and its channel go,
        // so it is not left with the number of a deleted channel. This also covers a caller that
        // did not call StopAudioPlayout first.
        monitor_->removePlayout(streamId);
        call_->remove(streamId);
        if (mediaType != 2) devices_->DeleteChannel(channel);
    }
    monitor_->unregisterStream(streamId);
    const int ret = transport_->StopPlay(mediaType, videoId, audioId);
    report(1565,
           fmt::sprintf("%d %s mediaType %d videoStreamId %u audioStreamId %u streamid %d ret %d\n", 1703,
                        kName, mediaType, videoId, audioId, streamId, ret),
           ret);
    return ret;
}

// Works on the transport alone: it takes the media ids, not the engine's stream id, and leaves the
// local stream, its channel and its registration as they are.
int MediaEngine::RePublish(int mediaType, unsigned videoId, unsigned audioId, const std::string& message,
                           const std::string& serverIp, int serverPort) {
    std::lock_guard lock(*lock_);
    const int ret = transport_->RePublish(mediaType, videoId, audioId, message, serverIp, serverPort);
    report(1544,
           fmt::sprintf(
               "%d %s mediaType %d videoStreamId %u audioStreamId %u serverIp %s serverPort %d ret %d\n",
               1414, "RePublish", mediaType, videoId, audioId, serverIp, serverPort, ret),
           ret);
    return ret;
}

// The playing counterpart of RePublish, with the same limits: no stream lookup is made, so an id
// that is not being played is left for the transport to judge.
int MediaEngine::RePlay(int mediaType, unsigned videoId, unsigned audioId, const std::string& message,
                        const std::string& serverIp, int serverPort) {
    std::lock_guard lock(*lock_);
    const int ret = transport_->RePlay(mediaType, videoId, audioId, message, serverIp, serverPort);
    report(1561,
           fmt::sprintf(
               "%d %s mediaType %d videoStreamId %u audioStreamId %u serverIp %s serverPort %d ret %d\n",
               1646, "RePlay", mediaType, videoId, audioId, serverIp, serverPort, ret),
           ret);
    return ret;
}
