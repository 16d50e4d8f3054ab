/*
 * Runs the media engine's life and the publishing side of a room. A publish goes from startPulish
 * through getMediaServer and markId to publishWithIds, which offers the stream to the servers in
 * turn, sets up codecs and capture and then pushes a "stream" status. The stream enters
 * publishMap_ only when that status is accepted. publishStatusMap_ keeps the status text under the
 * same key, so that a stream can be announced again without a new publish. The mutex mu_ guards
 * these maps, the names and the server list; engine calls are made outside it.
 */
#include "media/V3_MediaManager.h"

#include "media/AudioCodec.h"
#include "media/MediaTimings.h"
#include "media/StreamCallBack.h"
#include "media/VideoCodec.h"
#include "media/VideoCodecInst.h"
#include "platform/av/CaptureAccess.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/OperationQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/View.h"
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "sdk/v3/manager/ResponseUtils.h"
#include "sdk/v3/manager/SignalHttp.h"
#include "sdk/v3/manager/StatusManagerDelegate.h"
#include "sdk/v3/manager/V3_ConnectManager.h"
#include "sdk/v3/manager/V3_Url.h"
#include "sdk/v3/manager/V3_UserManager.h"

#include <fmt/format.h>

namespace {
constexpr const char* kV3MediaManagerTag = "V3_MediaManager";
constexpr const char* kDefaultNamespace = "orvi";
constexpr double kHttpTimeoutSeconds = 10.0;
constexpr int32_t kVideoCodecType = 0;  // H.264
constexpr int32_t kAudioCodecType = 0;

void failReceipt(const std::shared_ptr<ReceiptDelegate>& receipt, std::string text) {
    // Callers may pass no receipt; the error is then dropped here, so the failure paths need no
    // null check of their own.
    if (receipt) receipt->onError(std::move(text));
}

// The error of a reply that is not an array of ids.
std::optional<int64_t> idAt(const platform::Json& ids, std::size_t index) {
    // Type and size are checked before indexing, because reading past the end of the array is not
    // allowed. The reply [11, 12] gives 11 at index 0 and 12 at index 1. For [11] index 1 gives no
    // value, and neither does an id sent as text, which makes the publish fail.
    if (!ids.is_array() || ids.size() <= index || !ids[index].is_number_integer()) return std::nullopt;
    return ids[index].get<int64_t>();
}

// A receipt that passes errors to `receipt` unchanged and successes to `next`.
template <class T>
std::shared_ptr<Receipt<T>> then(std::shared_ptr<ReceiptDelegate> receipt,
                                 typename Receipt<T>::Success next) {
    return Receipt<T>::init(std::move(next),
                            [receipt](const std::string& error) { failReceipt(receipt, error); });
}
}  // namespace

// ---- Creation, names, engine life ---------------------------------------------------------------

std::shared_ptr<V3_MediaManager> V3_MediaManager::create() {
    return std::shared_ptr<V3_MediaManager>(new V3_MediaManager());
}

V3_MediaManager::V3_MediaManager()
    : playStreamQueue_(platform::OperationQueue::create("playStreamQueue", 1)) {}

V3_MediaManager::~V3_MediaManager() = default;

std::string V3_MediaManager::getStreamKey(int64_t aid, int64_t vid) {
    // Key of publishMap_ and publishStatusMap_. Ids 11 and 12 give "11_12"; a video-only stream
    // has audio id 0 and so the key "0_12". Lookups must use the ids the stream was published
    // with, that zero included, or they find nothing.
    return fmt::format("{}_{}", aid, vid);
}

void V3_MediaManager::start() {
    if (engineRunning_) return;
    platform::runOnMainAndWait([this] {
        // Checked again on the main thread: another start may have finished while this one waited,
        // and the engine must not be created twice.
        if (engineRunning_) return;
        {
            // The exclusive hold covers the bring-up and ends with this block, before
            // setPlayoutDevice makes its own calls through withEngine. The sink is set before the
            // network starts, so it is in place for the first network events.
            std::unique_lock use(engineUse_);
            ave_.AveCreate();
            ave_.AveSetSDKSink(&StreamCallBack::shared());
            ave_.AveNetStart();
            // setUserId may have run before the engine was created, so the stored id is handed
            // over now; an empty one is not sent.
            const std::string userId = getUserId();
            if (!userId.empty()) ave_.AveSetUserId(userId.c_str());
            engineRunning_ = true;
        }
        setPlayoutDevice();
        requestAccessForVideo();
        requestAccessForAudio();
    });
}

void V3_MediaManager::destroy() {
    // The task is posted and not waited for, so when called off the main thread destroy can return
    // while the engine still runs. The weak reference keeps the waiting task from prolonging the
    // manager's life.
    std::weak_ptr<V3_MediaManager> weak = weak_from_this();
    platform::dispatchMain([weak] {
        auto self = weak.lock();
        if (!self || !self->engineRunning_) return;
        // Waits for engine calls under way on other threads (a recovery round, a device control).
        std::unique_lock use(self->engineUse_);
        // The sink is taken away first, so that the engine has no receiver left while its network
        // stops and it is destroyed.
        self->ave_.AveSetSDKSink(nullptr);
        self->ave_.AveNetStop();
        self->ave_.AveDestroy();
        self->engineRunning_ = false;
        self->isPlayoutDevice_ = false;
    });
}

void V3_MediaManager::setPlayoutDevice() {
    withEngine([&] { return ave_.AveSetRecordingDevice(0, 2); });
    // The engine reports success as 0. Only the playout result is kept; the result for the
    // recording device is not looked at.
    isPlayoutDevice_ = withEngine([&] { return ave_.AveSetPlayoutDevice(0); }) == 0;
}

void V3_MediaManager::requestAccessForVideo() {
    using platform::CaptureAccess;
    // Asks only while the user has not decided. No callback is passed, so start goes on without
    // waiting for the answer.
    if (CaptureAccess::authorizationStatus(platform::CaptureMediaType::Video) ==
        platform::CaptureAuthorizationStatus::NotDetermined)
        CaptureAccess::requestAccess(platform::CaptureMediaType::Video, nullptr);
}

void V3_MediaManager::requestAccessForAudio() {
    using platform::CaptureAccess;
    if (CaptureAccess::authorizationStatus(platform::CaptureMediaType::Audio) ==
        platform::CaptureAuthorizationStatus::NotDetermined)
        CaptureAccess::requestAccess(platform::CaptureMediaType::Audio, nullptr);
}

std::string V3_MediaManager::getNamespace() const {
    return OrviSDK::getMediaServerNamespace().value_or(kDefaultNamespace);
}

std::string V3_MediaManager::getVersion() const {
    // Without an engine the buffer is left as made: the text is empty.
    char version[20] = {};
    ovrtc_impl().AveGetSDKVersion(version);
    // Ends the text inside the buffer even if the engine filled all 20 bytes, so at most 19
    // characters are returned.
    version[sizeof version - 1] = '\0';
    return version;
}

void V3_MediaManager::setUserId(const std::string& userId) {
    {
        // The id is stored before the engine is told, since start reads the stored copy for an
        // engine created later. The lock ends before the engine call.
        std::lock_guard lock(mu_);
        mediaUserId_ = userId;
    }
    withEngine([&] { return ave_.AveSetUserId(userId.c_str()); });
}

std::string V3_MediaManager::getUserId() const {
    std::lock_guard lock(mu_);
    return mediaUserId_;
}

void V3_MediaManager::setUserName(const std::string& name) {
    std::lock_guard lock(mu_);
    mediaUserName_ = name;
}

void V3_MediaManager::setRoomName(const std::string& name) {
    std::lock_guard lock(mu_);
    mediaRoomName_ = name;
}

void V3_MediaManager::setMediaShouldRecord(bool record) {
    std::lock_guard lock(mu_);
    mediaShouldRecord_ = record;
}

bool V3_MediaManager::getMediaShouldRecord() const {
    std::lock_guard lock(mu_);
    return mediaShouldRecord_;
}

std::string V3_MediaManager::getMsg() const {
    std::string userId, roomId;
    // Both managers are asked before mu_ is taken. A manager that is absent or of another class,
    // or that has no id yet, leaves the text empty and the message is still built.
    if (auto connect = std::dynamic_pointer_cast<V3_ConnectManager>(OrviSDKManager::getConnectManager()))
        userId = connect->getSubscribe().use_id.value_or("");
    if (auto users = std::dynamic_pointer_cast<V3_UserManager>(OrviSDKManager::getUserManager()))
        roomId = users->loginRoomSdkId().value_or("");
    // The fields are read directly from here on: getMediaShouldRecord would lock mu_ a second
    // time.
    std::lock_guard lock(mu_);
    platform::logInfo(kV3MediaManagerTag, "self.mediaShouldRecord = {}", mediaShouldRecord_ ? "YES" : "NO");
    const platform::Json msg = {{"user_id", userId},
                                {"user_name", mediaUserName_},
                                {"room_id", roomId},
                                {"room_name", mediaRoomName_},
                                {"role", 0},
                                {"live", mediaShouldRecord_},
                                {"namespace", getNamespace()},
                                {"signalling_key", OrviSDKManager::getOrganizationCipher()},
                                {"signalling_address", "0.0.0.0"},
                                {"client_type", OrviSDKManager::getSdk()},
                                {"version", OrviSDKManager::getOrviSDKVersion()}};
    return JsonUtils::getJsonStringByDictionary(msg);
}

std::shared_ptr<platform::View> V3_MediaManager::createSurfaceView(const platform::Rect& frame) {
    return platform::View::create(frame);
}

// ---- Servers and ids ----------------------------------------------------------------------------

void V3_MediaManager::getMediaServer(std::shared_ptr<Receipt<MediaServerBean>> receipt) {
    // A transport failure passes on the HTTP error, a refused request the reply's own text. On
    // success the server list is stored on the main thread before the receipt is told, because the
    // publish that follows reads it through mediaServerBean. If the manager is gone by then, the
    // list is not stored but the receipt still gets it.
    std::weak_ptr<V3_MediaManager> weak = weak_from_this();
    orvi::postSignal(
        V3_Url::sharedInstance().mediaServerSelect(), platform::Json{{"namespace", getNamespace()}},
        kHttpTimeoutSeconds, [weak, receipt](orvi::SignalReply reply) {
            if (reply.transportFailed) return failReceipt(receipt, reply.httpError);
            if (!reply.success) return failReceipt(receipt, reply.text.value_or(""));
            auto bean = MediaServerBean::fromData(
                ResponseUtils::getData(JsonUtils::getDictionaryByJsonString(reply.text.value_or(""))));
            platform::dispatchMain([weak, receipt, bean] {
                if (auto self = weak.lock()) {
                    std::lock_guard lock(self->mu_);
                    self->mediaServerBean_ = bean;
                }
                if (receipt) receipt->onSuccess(bean);
            });
        });
}

MediaServerBean V3_MediaManager::mediaServerBean() const {
    std::lock_guard lock(mu_);
    return mediaServerBean_;
}

void V3_MediaManager::markId(int32_t count, const std::string& idExtend,
                             std::shared_ptr<Receipt<platform::Json>> receipt) {
    // The request carries the session token, so it needs a connection and a session; without
    // either the receipt fails at once and nothing is sent.
    auto connect = OrviSDKManager::getConnectManager();
    if (!connect || !connect->isConnect())
        return failReceipt(receipt, OrviSDK::formatOperationError(OrviSDK::errorMessage("没有建立连接")));
    auto session = connect->getSession();
    if (!session)
        return failReceipt(receipt, OrviSDK::formatUnknownError(OrviSDK::errorMessage("没有Session信息")));
    const platform::Json body = {{"tag", "media"},
                                 {"num", count},
                                 {"index_extend", idExtend},
                                 {"session_token", session->session_token}};
    orvi::postSignal(
        V3_Url::sharedInstance().onlyIndex(), body, kHttpTimeoutSeconds,
        orvi::completion(std::move(receipt), [](const orvi::SignalReply& reply) {
            // A reply that is not an array passes an empty one: it holds no ids.
            return JsonUtils::getArrayByJsonString(reply.text.value_or("")).value_or(platform::Json::array());
        }));
}

// ---- Publishing ---------------------------------------------------------------------------------

void V3_MediaManager::startPulish(const std::string& idExtend, StreamReceipt receipt) {
    startPulish(0, true, true, idExtend, std::move(receipt));
}

void V3_MediaManager::startPulish(int32_t cameraId, bool hasVideo, bool hasAudio, const std::string& idExtend,
                                  StreamReceipt receipt) {
    // The numbers after idExtend are width, height, maximum bitrate and maximum frame rate; the
    // leading 2 is the content type.
    startPulish(2, cameraId, hasVideo, hasAudio, idExtend, 320, 180, 500, 10, std::move(receipt));
}

void V3_MediaManager::startPulish(int32_t contentType, int32_t cameraId, bool hasVideo, bool hasAudio,
                                  const std::string& idExtend, int32_t width, int32_t height,
                                  int32_t maxBitrate, int32_t maxFramerate, StreamReceipt receipt) {
    start();
    // Three steps follow, each begun by the success of the one before: server list, two ids,
    // publish. The callbacks hold the manager weakly, so a pending request does not keep it alive.
    // An error in the first two steps goes straight to the caller's receipt.
    std::weak_ptr<V3_MediaManager> weak = weak_from_this();
    getMediaServer(then<MediaServerBean>(receipt, [=](const MediaServerBean&) {
        auto self = weak.lock();
        if (!self) return;
        self->markId(2, idExtend, then<platform::Json>(receipt, [=](const platform::Json& ids) {
                         // Brings publishWithIds to the main thread, whichever thread the ids
                         // arrive on.
                         platform::dispatchMain([=] {
                             auto self = weak.lock();
                             if (!self) return;
                             // The order of the reply decides the roles: the first id is for
                             // audio, the second for video.
                             const auto aid = idAt(ids, 0), vid = idAt(ids, 1);
                             if (!aid || !vid) {
                                 // No ids to publish under: no server can take the stream.
                                 platform::logWarn(kV3MediaManagerTag, "id reply without two ids: {}",
                                                   ids.dump());
                                 return failReceipt(
                                     receipt, OrviSDK::formatUnknownError(OrviSDK::errorMessage("发布失败")));
                             }
                             self->publishWithIds(contentType, cameraId, hasVideo, hasAudio, idExtend, width,
                                                  height, maxBitrate, maxFramerate, *aid, *vid, receipt);
                         });
                     }));
    }));
}

void V3_MediaManager::publishWithIds(int32_t contentType, int32_t cameraId, bool hasVideo, bool hasAudio,
                                     const std::string& idExtend, int32_t width, int32_t height,
                                     int32_t maxBitrate, int32_t maxFramerate, int64_t aid, int64_t vid,
                                     StreamReceipt receipt) {
    // 1 is audio only, 2 video only, 3 both. A medium that is not sent gets id 0 although an id
    // was fetched for it: with ids 11 and 12 a video-only publish goes on as 0 and 12. That pair
    // is then used for the engine, the status and the map key alike.
    const int32_t mediaType = (hasVideo ? 2 : 0) + (hasAudio ? 1 : 0);
    if (hasVideo && !hasAudio) aid = 0;
    if (hasAudio && !hasVideo) vid = 0;
    const int32_t videoCode = VideoCodec::sharedInstance().getCode(kVideoCodecType);
    const int32_t audioCode = AudioCodec::sharedInstance().getCode(kAudioCodecType);
    // The engine takes unsigned ids, video before audio; the 64-bit values stay in use for the key
    // and the status.
    const auto vidU = static_cast<unsigned>(vid), aidU = static_cast<unsigned>(aid);
    const std::string msg = getMsg();

    int streamId = -1;
    std::optional<MediaServerIpBean> accepted;
    for (const MediaServerIpBean& server : mediaServerBean().pubIpList) {
        // Reset for each server, so that the id of a refused attempt is not carried into the next
        // one.
        streamId = -1;
        const int rc = withEngine([&] {
            return ave_.AveStartPublishStream(&streamId, mediaType, vidU, aidU, OrviSDKManager::getSdk(),
                                              videoCode, audioCode, maxBitrate, width, height, false,
                                              msg.c_str(), server.ip.c_str(), server.port);
        });
        if (rc == 0) {
            // The first server that takes the stream ends the search; its address is written into
            // the status below.
            accepted = server;
            break;
        }
        // A refused attempt is stopped before the next server is tried, with the id the engine
        // left, or -1 if it set none.
        withEngine([&] { return ave_.AveStopPublishStream(streamId, mediaType, vidU, aidU); });
    }
    // Also the outcome when the server list is empty, as the loop then never runs.
    if (!accepted)
        return failReceipt(receipt, OrviSDK::formatUnknownError(OrviSDK::errorMessage("发布失败")));

    auto record = std::make_shared<V3_StreamStatus>();
    record->publish_video_type = mediaType;
    record->publish_stream_id = streamId;
    // Made before the capture starts because AveStartVideoCapture is given this view. The receipts
    // of the publish and of the later stop hand out the same one.
    record->svr = createSurfaceView({{0, 0}, {double(width), double(height)}});

    VideoCodecInst codec;
    codec.width = width;
    codec.height = height;
    // Start and minimum are half the maximum by integer division: 500 gives 250, and so does 501.
    // The status record further down repeats these numbers, so both places must change together.
    codec.startBitrate = maxBitrate / 2;
    codec.maxBitrate = maxBitrate;
    codec.minBitrate = maxBitrate / 2;
    codec.targetBitrate = maxBitrate;
    codec.maxFramerate = maxFramerate;
    codec.useX264 = getMediaShouldRecord() ? 1 : 0;

    // A publish that fails after the server took it stops what it started (the engine stream and
    // the capture), so no stream runs that nobody holds (DECISIONS: failed starts).
    bool captureStarted = false, audioStarted = false;
    // The two flags are captured by reference, so the lambda sees them as they stand at the
    // failing step. If the audio codec is refused after the camera started, the capture is stopped
    // and then the stream; if the video codec is refused, only the stream. The references make it
    // valid only during this call.
    auto abandon = [=, this, &captureStarted, &audioStarted](const char* cause) {
        if (captureStarted) withEngine([&] { return ave_.AveStopVideoCapture(streamId, 0); });
        if (audioStarted) withEngine([&] { return ave_.AveStopAudioSend(streamId); });
        withEngine([&] { return ave_.AveStopPublishStream(streamId, mediaType, vidU, aidU); });
        failReceipt(receipt, OrviSDK::formatUnknownError(OrviSDK::errorMessage(cause)));
    };
    if (hasVideo) {
        if (publishStep("AveSetVideoSendCodec", [&] {
                return ave_.AveSetVideoSendCodec(streamId, videoCode, width, height, codec.startBitrate,
                                                 codec.maxBitrate, codec.minBitrate, codec.targetBitrate,
                                                 codec.maxFramerate, "H264", 3, false, codec.useX264, false);
            }) != 0)
            return abandon("AveSetVideoSendCodec");
        if (publishStep("AveStartVideoCapture",
                        [&] { return ave_.AveStartVideoCapture(streamId, cameraId, record->svr); }) != 0)
            return abandon("AveStartVideoCapture");
        // Set only after the engine accepted the capture, so that abandon does not stop one that
        // never began.
        captureStarted = true;
    }
    if (hasAudio) {
        if (publishStep("AveSetAudioSendCodec",
                        [&] { return ave_.AveSetAudioSendCodec(streamId, audioCode); }) != 0)
            return abandon("AveSetAudioSendCodec");
        if (publishStep("AveStartAudioSend", [&] { return ave_.AveStartAudioSend(streamId); }) != 0)
            return abandon("AveStartAudioSend");
        audioStarted = true;
    }

    StatusInfoBean info;
    info.width = width;
    info.height = height;
    info.max_bitrate = maxBitrate;
    info.min_bitrate = maxBitrate / 2;
    info.target_bitrate = maxBitrate;
    info.avg_bitrate = maxBitrate / 2;
    info.start_bitrate = maxBitrate / 2;
    info.max_framerate = maxFramerate;
    // These are the ids as adjusted above, so the pair read back by getStreamByStatus builds the
    // same key as here.
    info.aid = aid;
    info.vid = vid;
    // The status carries the values of getFlag, while the engine was given those of getCode; the
    // two must not be swapped.
    info.video_codec_code = VideoCodec::sharedInstance().getFlag(kVideoCodecType);
    info.audio_codec_code = AudioCodec::sharedInstance().getFlag(kAudioCodecType);
    info.server_group = getNamespace();
    info.ip = accepted->ip;
    info.content_type = contentType;
    info.video_type = mediaType;
    // The caller's own fields stay beside "stream_info". A text that does not hold a JSON object
    // is replaced by an empty object, as the entry needs one to be stored in.
    platform::Json extend = JsonUtils::getDictionaryByJsonString(idExtend).value_or(platform::Json::object());
    if (!extend.is_object()) extend = platform::Json::object();
    // Stored as JSON text inside the outer object, not as a nested object; streamInfoOf accepts
    // only that form.
    extend["stream_info"] = JsonUtils::toJson(info);
    const std::string statusExtend = JsonUtils::getJsonStringByDictionary(extend);

    std::weak_ptr<V3_MediaManager> weak = weak_from_this();
    const bool video = captureStarted, audio = audioStarted;
    addPublishStatus(
        statusExtend,
        Receipt<std::string>::init(
            [=](const std::string& statusId) {
                // Runs once the status is accepted. Until then the stream is not in publishMap_,
                // so isPublish does not count it and stopPulish cannot find it. The record gets
                // its ids and status id before it is put in the map, so readers of the map find it
                // complete.
                auto self = weak.lock();
                if (!self) return;
                record->status_id = statusId;
                record->publish_aid = aid;
                record->publish_vid = vid;
                {
                    std::lock_guard lock(self->mu_);
                    self->publishMap_[getStreamKey(aid, vid)] = record;
                }
                if (receipt) receipt->onSuccess(Stream{.aid = aid, .vid = vid, .view = record->svr});
            },
            [=](const std::string& error) {
                // The engine already runs the stream at this point, so a refused status undoes it
                // in the same order as abandon. The engine calls come before the lock. The erase
                // is needed because addPublishStatus stores the text before it pushes it.
                if (auto self = weak.lock()) {
                    if (video) self->withEngine([&] { return self->ave_.AveStopVideoCapture(streamId, 0); });
                    if (audio) self->withEngine([&] { return self->ave_.AveStopAudioSend(streamId); });
                    self->withEngine(
                        [&] { return self->ave_.AveStopPublishStream(streamId, mediaType, vidU, aidU); });
                    // The stream is gone, so there is nothing to announce again.
                    std::lock_guard lock(self->mu_);
                    self->publishStatusMap_.erase(getStreamKey(aid, vid));
                }
                failReceipt(receipt, error);
            }));
}

void V3_MediaManager::addPublishStatus(const std::string& statusExtend, StatusIdReceipt receipt) {
    Status status;
    status.status_extend = statusExtend;
    // The ids are read back from the text itself, so no caller can file it under other ids. A text
    // without a readable "stream_info" counts as ids 0 and 0 and lands under "0_0".
    const Stream stream = getStreamByStatus(status);
    {
        std::lock_guard lock(mu_);
        publishStatusMap_[getStreamKey(stream.aid, stream.vid)] = statusExtend;
    }
    if (auto statuses = OrviSDKManager::getStatusManager())
        statuses->pushStatus("stream", statusExtend, std::move(receipt));
}

void V3_MediaManager::addPublishStatus(int64_t aid, int64_t vid, StatusIdReceipt receipt) {
    // Announces a published stream again from its stored text; the engine is not touched. It is
    // refused when no text is kept for these ids.
    const std::string key = getStreamKey(aid, vid);
    std::optional<std::string> text;
    {
        std::lock_guard lock(mu_);
        if (auto it = publishStatusMap_.find(key); it != publishStatusMap_.end()) text = it->second;
    }
    if (!text)
        return failReceipt(receipt,
                           OrviSDK::formatOperationError(OrviSDK::errorMessage("没有找到正在播放的这个流")));
    auto statuses = OrviSDKManager::getStatusManager();
    if (statuses) {
        // A status with the same two ids that is still listed blocks the repeat, which would
        // otherwise show the stream twice.
        for (const Status& status : statuses->getStatusArr("stream").value_or(std::vector<Status>{})) {
            const Stream shown = getStreamByStatus(status);
            if (shown.aid == aid && shown.vid == vid)
                return failReceipt(
                    receipt, OrviSDK::formatOperationError(OrviSDK::errorMessage("已经存在这个状态了")));
        }
    }
    if (text->empty())
        return failReceipt(receipt, OrviSDK::formatOperationError(OrviSDK::errorMessage("没有找到这个状态")));
    std::weak_ptr<V3_MediaManager> weak = weak_from_this();
    addPublishStatus(*text, then<std::string>(receipt, [weak, key, receipt](const std::string& statusId) {
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->mu_);
            // The record must take the new status id, because stopPulish deletes the status by it.
            // A stream stopped in the meantime has no record left, and then only the receipt gets
            // the id.
            if (auto it = self->publishMap_.find(key); it != self->publishMap_.end())
                it->second->status_id = statusId;
        }
        if (receipt) receipt->onSuccess(statusId);
    }));
}

std::optional<StatusInfoBean> V3_MediaManager::streamInfoOf(const std::string& statusExtend) {
    // Two parses are needed: the outer text gives an object whose "stream_info" is again a text.
    // If either is not an object, or the entry is missing or not a text, there is no value.
    auto extend = JsonUtils::getDictionaryByJsonString(statusExtend);
    if (!extend || !extend->is_object()) return std::nullopt;
    auto it = extend->find("stream_info");
    if (it == extend->end() || !it->is_string()) return std::nullopt;
    auto info = JsonUtils::getDictionaryByJsonString(it->get<std::string>());
    if (!info || !info->is_object()) return std::nullopt;
    return JsonUtils::parser<StatusInfoBean>(*info);
}

Stream V3_MediaManager::getStreamByStatus(const Status& status) {
    Stream stream;
    const auto bean = streamInfoOf(status.status_extend);
    // An unreadable status gives a default stream with both ids 0, not an error.
    if (!bean) return stream;
    stream.aid = bean->aid;
    stream.vid = bean->vid;
    stream.contentType = bean->content_type;
    // Type 3 sets both flags, 1 only audio, 2 only video; another value sets neither.
    stream.hasAudio = bean->video_type == 3 || bean->video_type == 1;
    stream.hasVideo = bean->video_type == 3 || bean->video_type == 2;
    return stream;
}

void V3_MediaManager::stopPulish(ViewReceipt receipt) {
    std::shared_ptr<V3_StreamStatus> only;
    {
        std::lock_guard lock(mu_);
        // Works only while exactly one stream is published, as otherwise it is open which one is
        // meant; with none or several it returns without calling the receipt. The lock ends before
        // the other overload is called, which takes mu_ itself.
        if (publishMap_.size() != 1) return;
        only = publishMap_.begin()->second;
    }
    stopPulish(only->publish_aid, only->publish_vid, std::move(receipt));
}

void V3_MediaManager::stopPulish(int64_t aid, int64_t vid, ViewReceipt receipt) {
    start();
    const std::string key = getStreamKey(aid, vid);
    std::shared_ptr<V3_StreamStatus> record;
    {
        std::lock_guard lock(mu_);
        if (auto it = publishMap_.find(key); it != publishMap_.end()) {
            // Both entries go under one lock, so a second stop of the same ids finds nothing and
            // fails instead of stopping the engine stream twice. The record lives on through this
            // pointer for the calls below.
            record = it->second;
            publishMap_.erase(it);
            publishStatusMap_.erase(key);
        }
    }
    if (!record)
        return failReceipt(receipt,
                           OrviSDK::formatOperationError(OrviSDK::errorMessage("没有找到正在发布的这个流")));
    const int id = record->publish_stream_id;
    const int type = record->publish_video_type;
    // Undoes what the publish started: type 3 stops capture and sound, 2 only capture, 1 only
    // sound. The stream itself is stopped last.
    if (type == 2 || type == 3) withEngine([&] { return ave_.AveStopVideoCapture(id, 0); });
    if (type == 1 || type == 3) withEngine([&] { return ave_.AveStopAudioSend(id); });
    withEngine([&] {
        return ave_.AveStopPublishStream(id, type, static_cast<unsigned>(record->publish_vid),
                                         static_cast<unsigned>(record->publish_aid));
    });
    auto statuses = OrviSDKManager::getStatusManager();
    if (!statuses) return;
    // The receipt gets the view only after the status is deleted. If the deletion fails it gets
    // the error, yet the stream is already stopped and out of both maps, so calling stopPulish
    // again does not retry the deletion.
    statuses->deleteStatus(record->status_id, then<void>(receipt, [receipt, record] {
                               if (receipt) receipt->onSuccess(record->svr);
                           }));
}

void V3_MediaManager::refuseNextPublishStep(std::string step) {
    std::lock_guard lock(mu_);
    refusedPublishStep_ = std::move(step);
}

bool V3_MediaManager::isPublish() const {
    std::lock_guard lock(mu_);
    return !publishMap_.empty();
}

bool V3_MediaManager::isPublish(int64_t aid, int64_t vid) const {
    std::lock_guard lock(mu_);
    return publishMap_.contains(getStreamKey(aid, vid));
}

std::shared_ptr<V3_StreamStatus> V3_MediaManager::getPublishStreamStatus(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = publishMap_.find(key);
    // The record is shared with the map, not copied, so it stays usable after a stop removes it;
    // an unknown key gives null.
    return it == publishMap_.end() ? nullptr : it->second;
}

std::vector<Stream> V3_MediaManager::getPublishStreamArr() const {
    // The list is a snapshot built under the lock, so the caller can walk it while streams come
    // and go. Only the ids are filled in; the view is left out on purpose and the other fields
    // keep their defaults.
    std::lock_guard lock(mu_);
    std::vector<Stream> streams;
    for (const auto& [key, record] : publishMap_)
        streams.push_back(Stream{.aid = record->publish_aid, .vid = record->publish_vid, .view = nullptr});
    return streams;
}
