/*
 * Translates calls made in terms of rooms and statuses into calls on the media session, which is
 * looked up anew for each one. Publishing first fetches the own user, then starts the stream on
 * the main thread and stores the result in publishStatus; the controls of the published stream
 * take their ids from there. Playing and stopping take the ids from a status, which
 * streamStatusOf() decodes from the room's JSON extension. Events from the session are forwarded
 * to whichever callbacks are set.
 */
#include "media/OrviMediaManager.h"

#include "media/MediaManagerDelegate.h"
#include "platform/av/AudioSession.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/ui/View.h"
#include "sdk/JsonUtils.h"
#include "sdk/NSObject+ParserModel.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/StatusManagerDelegate.h"
#include "sdk/v3/manager/User.h"
#include "sdk/v3/manager/UserManagerDelegate.h"
#include "sdk/v3/manager/V3_UserManager.h"

#include <mutex>

namespace {
constexpr const char* kOrviMediaManagerTag = "OrviMediaManager";
using namespace ParserModel;

std::shared_ptr<MediaManagerDelegate> session() {
    // Can be null, so callers check it before use.
    return OrviSDKManager::getMediaManager();
}

void fail(const std::shared_ptr<ReceiptDelegate>& receipt, const std::string& error) {
    if (receipt) receipt->onError(error);
}
}  // namespace

std::shared_ptr<OrviMediaManager> OrviMediaManager::sharedInstance() {
    static std::once_flag once;
    static std::shared_ptr<OrviMediaManager> instance;
    std::call_once(once, [] {
        // initPrivate() has to wait until the shared_ptr owns the object: it calls
        // shared_from_this(), which would throw std::bad_weak_ptr inside the constructor.
        instance = std::shared_ptr<OrviMediaManager>(new OrviMediaManager());
        instance->initPrivate();
    });
    return instance;
}

void OrviMediaManager::initPrivate() {
    // Runs once per process, so the session has to exist by the first sharedInstance() call for
    // this listener to be registered.
    if (auto media = session()) media->addDelegate(shared_from_this());
}

// ---- Publishing ---------------------------------------------------------------------------------

void OrviMediaManager::publishStreamWith(const std::string& roomId, StatusReceipt receipt) {
    publishStreamWith(roomId, 320, 180, std::move(receipt));
}

void OrviMediaManager::publishStreamWith(const std::string& roomId, int32_t width, int32_t height,
                                         StatusReceipt receipt) {
    // In parameter order: audio on, video on, camera 0, bitrate limit 500, framerate limit 10.
    publishStreamWith(roomId, width, height, true, true, 0, 500, 10, std::move(receipt));
}

void OrviMediaManager::publishStreamWith(const std::string& roomId, int32_t width, int32_t height, bool audio,
                                         bool video, int32_t cameraId, int32_t maxBitrate,
                                         int32_t maxFramerate, StatusReceipt receipt) {
    auto users = OrviSDKManager::getUserManager();
    // Without a user manager the call ends here and the receipt hears nothing; the same holds
    // below when the session is gone.
    if (!users) return;
    std::weak_ptr<OrviMediaManager> weak = weak_from_this();
    users->getSelfUser(Receipt<User>::init(
        [=](const User& user) {
            // Moves to the main thread, where this class and its publishStatus are used. The
            // lambda copies the user, the room id and the receipt, because publishStreamWith() may
            // have returned long before it runs.
            platform::dispatchMain([=] {
                auto self = weak.lock();
                auto media = session();
                if (!self || !media) return;
                // The member's record, and its text as the id extension carries it ("" when the
                // member's user_extend is not a record), without a session token (D2).
                const auto parsed = OrviUser::fromUserExtend(user.user_extend);
                // An unreadable user_extend does not stop the publish: a default OrviUser stands
                // in, and its role is sent while an empty user_id is left out below.
                const OrviUser member = parsed.value_or(OrviUser{});
                const std::string memberText =
                    parsed ? V3_UserManager::withoutSessionToken(ModelToJsonString(member).value_or("")) : "";
                // user_extend is put in as JSON text inside the JSON object, not as a nested
                // object. streamStatusOf() expects the same form under that key.
                platform::Json extend = {
                    {"user_extend", memberText}, {"room_id", roomId}, {"role", member.role}};
                if (!member.user_id.empty()) extend["user_id"] = member.user_id;
                // Falls back to an empty JSON object, so a failed conversion still leaves valid
                // JSON to publish with.
                const std::string idExtend = dicToJsonString(extend).value_or("{}");
                // Video is passed before audio, the reverse of this method's own parameters. Both
                // are bool, so the compiler would not notice a swap.
                media->startPulish(2, cameraId, video, audio, idExtend, width, height, maxBitrate,
                                   maxFramerate,
                                   Receipt<Stream>::init(
                                       [weak, member, receipt](const Stream& stream) {
                                           auto self = weak.lock();
                                           if (!self) return;
                                           auto status = std::make_shared<OrviStatus>();
                                           status->stream_info.aid = stream.aid;
                                           status->stream_info.vid = stream.vid;
                                           // Derived from which ids are set: aid 5 with vid 0
                                           // gives 1, aid 0 with vid 7 gives 2, and anything else,
                                           // such as 5 with 7, gives 3.
                                           status->stream_info.video_type =
                                               stream.aid != 0 && stream.vid == 0
                                                   ? 1
                                                   : (stream.aid == 0 && stream.vid != 0 ? 2 : 3);
                                           status->view = stream.view;
                                           status->user_extend = member;
                                           // Stored before the receipt is told, so a success
                                           // handler can use the stream controls at once with the
                                           // new ids. A failed publish leaves the previous status
                                           // in place.
                                           self->publishStatus = status;
                                           if (receipt) receipt->onSuccess(status);
                                       },
                                       [receipt](const std::string& error) { fail(receipt, error); }));
            });
        },
        [receipt](const std::string& error) {
            fail(receipt, error);
            platform::logInfo(kOrviMediaManagerTag, "发布时获取用户信息失败");
        }));
}

void OrviMediaManager::stopPulish(ViewReceipt receipt) {
    // publishStatus stays as it was, so the ids of the stopped stream remain available to
    // reConnectPublish() and the controls.
    if (auto media = session()) media->stopPulish(std::move(receipt));
}

bool OrviMediaManager::isPublish() const {
    auto media = session();
    // Asks the session rather than testing publishStatus, which outlives the stream it describes.
    return media && media->isPublish();
}

void OrviMediaManager::reConnectPublish(StatusIdReceipt receipt) {
    platform::logInfo(kOrviMediaManagerTag, "reConnectPublish aid = {},vid = {}", publishedAid(),
                      publishedVid());
    // Uses the ids of the last successful publish, or 0 and 0 when there was none. publishStatus
    // itself is not changed by the answer.
    if (auto media = session()) media->addPublishStatus(publishedAid(), publishedVid(), std::move(receipt));
}

std::vector<Stream> OrviMediaManager::publishingStream() const {
    auto media = session();
    return media ? media->getPublishStreamArr() : std::vector<Stream>{};
}

// ---- Controls of the published stream -----------------------------------------------------------

bool OrviMediaManager::stopPublishAudio() {
    auto media = session();
    // The audio controls address the stream by its audio id and the video controls by its video
    // id. In all four, false can also mean that there is no media session.
    return media && media->stopAudioPublish(publishedAid());
}

bool OrviMediaManager::resumePublishAudio() {
    auto media = session();
    return media && media->startAudioPublish(publishedAid());
}

bool OrviMediaManager::stopPublishVideo() {
    auto media = session();
    return media && media->stopVideoPublish(publishedVid());
}

bool OrviMediaManager::resumePublishVideo() {
    auto media = session();
    return media && media->startVideoPublish(publishedVid());
}

void OrviMediaManager::switchCamera() {
    // Camera and rotation act on the video id, the microphone mute on the audio id. These three
    // return nothing, so a missing session goes unnoticed by the caller.
    if (auto media = session()) media->switchCamera(publishedVid());
}

void OrviMediaManager::enableMicMute(bool mute) {
    if (auto media = session()) media->enableMicMute(publishedAid(), mute);
}

void OrviMediaManager::changePublisRotateCapturedFramesRotate(int32_t rotation) {
    if (auto media = session()) media->changeCaptureRotate(publishedVid(), rotation);
}

// ---- Playing ------------------------------------------------------------------------------------

void OrviMediaManager::playStream(const std::shared_ptr<OrviStatus>& status, StatusReceipt receipt) {
    auto media = session();
    // A missing session or status ends the call without an answer to the receipt.
    if (!media || !status) return;
    const int64_t aid = status->stream_info.aid, vid = status->stream_info.vid;
    if (media->isPlay(aid, vid)) return;  // already played: neither callback
    media->startPlay(aid, vid, true, true,
                     Receipt<std::shared_ptr<platform::View>>::init(
                         [status, receipt](const std::shared_ptr<platform::View>& view) {
                             // Written into the caller's own record, which the lambda keeps alive
                             // until the answer comes. The view is set before onSuccess, so the
                             // handler can show it straight away.
                             status->view = view;
                             // The room plays and records at once, mixed with other audio, through Bluetooth
                             // and the loudspeaker; a refusal changes nothing here.
                             platform::AudioSession::shared().setCategory(
                                 platform::kAudioSessionCategoryPlayAndRecord,
                                 platform::kAudioSessionOptionMixWithOthers |
                                     platform::kAudioSessionOptionAllowBluetooth |
                                     platform::kAudioSessionOptionDefaultToSpeaker);
                             if (receipt) receipt->onSuccess(status);
                         },
                         [receipt](const std::string& error) { fail(receipt, error); }));
}

void OrviMediaManager::stopPlay(const std::shared_ptr<OrviStatus>& status, ViewReceipt receipt) {
    auto media = session();
    if (!media || !status) return;
    // Only the ids are read from the status; its view is left set, and removing it from the screen
    // is up to the caller.
    media->stopPlay(status->stream_info.aid, status->stream_info.vid, std::move(receipt));
}

bool OrviMediaManager::isPlay(const std::shared_ptr<OrviStatus>& status) const {
    auto media = session();
    // Compares by ids, so a record made by a later getStreamArr() gives the same answer as the one
    // that was passed to playStream().
    return media && status && media->isPlay(status->stream_info.aid, status->stream_info.vid);
}

void OrviMediaManager::stopAllStream() {
    auto media = session();
    if (!media) return;
    // Goes through the room's announced streams rather than playingStreams(), and does not ask
    // isPlay() first. The null receipt means that the outcome of each stop is not reported.
    for (const auto& status : getStreamArr())
        media->stopPlay(status->stream_info.aid, status->stream_info.vid, nullptr);
}

std::shared_ptr<OrviStatus> OrviMediaManager::streamStatusOf(const Status& status) {
    auto st = std::make_shared<OrviStatus>();
    // Assigns only the Status part of the new record; the members that OrviStatus adds keep their
    // defaults until the extension is read.
    static_cast<Status&>(*st) = status;
    // Decoded in two steps: the extension is a JSON object, and its user_extend and stream_info
    // values are strings that hold JSON of their own.
    const auto extend = jsonStringToDic(status.status_extend);
    if (extend && extend->is_object()) {
        // Yields nothing both for a missing key and for a value that is not a string, so a number
        // or a nested object counts as absent instead of making get() throw.
        auto text = [&](const char* key) -> std::optional<std::string> {
            auto it = extend->find(key);
            return it != extend->end() && it->is_string() ? std::optional(it->get<std::string>())
                                                          : std::nullopt;
        };
        st->user_extend = jsonStrToModel<OrviUser>(text("user_extend"));
        st->stream_info = jsonStrToModel<OrviStream>(text("stream_info"));
        // Plain text, so it is taken as it is, without a second decoding.
        st->room_sdk_id = text("room_sdk_id").value_or("");
    }
    return st;
}

std::vector<std::shared_ptr<OrviStatus>> OrviMediaManager::getStreamArr() const {
    std::vector<std::shared_ptr<OrviStatus>> result;
    auto statuses = OrviSDKManager::getStatusManager();
    // No status manager and no "stream" statuses look the same to the caller: an empty list.
    if (!statuses) return result;
    for (const Status& status : statuses->getStatusArr("stream").value_or(std::vector<Status>{})) {
        platform::logDebug(kOrviMediaManagerTag, "getStreamArr = status.session_id = {}", status.session_id);
        // Each call builds new records, so a view that playStream() stored in an earlier record is
        // not in these. Match records by their ids, not by pointer.
        result.push_back(streamStatusOf(status));
    }
    return result;
}

std::vector<Stream> OrviMediaManager::playingStreams() const {
    auto media = session();
    return media ? media->getPlayStreamArr() : std::vector<Stream>{};
}

void OrviMediaManager::aveStop() {
    // Touches only the session: publishStatus and the callbacks set on this object stay.
    if (auto media = session()) media->destroy();
}

// ---- Events -------------------------------------------------------------------------------------

void OrviMediaManager::outAveAlarmLogLevel(int32_t level, int32_t errorCode, const std::string& error_log,
                                           int32_t logLen) {
    // Calling an empty std::function throws std::bad_function_call, hence the check here and in
    // the handlers below. Each callback runs directly on the thread that delivers the event,
    // before the handler returns.
    if (outAveAlarmLogBlock) outAveAlarmLogBlock(level, errorCode, error_log, logLen);
}

void OrviMediaManager::onRtcpStatusStreamId(uint32_t streamId, uint32_t cumulativeLost, uint32_t fractionLost,
                                            uint32_t jitter, bool upload) {
    if (onRtcpStatusBlock) onRtcpStatusBlock(streamId, cumulativeLost, fractionLost, jitter, upload);
}

void OrviMediaManager::outAveLocalVolumeLevel(uint32_t level) {
    // The status is null before the first successful publish, so the callback has to allow for
    // that.
    if (outAveLocalVolumeBlock) outAveLocalVolumeBlock(publishStatus, level);
}

void OrviMediaManager::outAveRemoteVolumeLevelStreamid(int32_t streamId, uint32_t level) {
    // Tested first, so the session and stream lookup is skipped when nobody listens. Without a
    // session the callback still runs, with an empty stream.
    if (!outAveRemoteVolumeBlock) return;
    auto media = session();
    outAveRemoteVolumeBlock(media ? media->getStreamByStreamId(streamId) : std::nullopt, level);
}

void OrviMediaManager::outAveBandwidthSendBandwidth(int64_t sent, int64_t received) {
    if (outAveBandBlock) outAveBandBlock(sent, received);
}

void OrviMediaManager::outAveStreamBandwidth(int64_t sent, int64_t received) {
    // Same signature as outAveBandBlock, so mixing up the two callbacks would compile unnoticed.
    if (outAveStreamBandBlock) outAveStreamBandBlock(sent, received);
}

void OrviMediaManager::onAveRTSPDisconnetEvent(int64_t id, int32_t error) {
    if (onAveRTSPDisconnetEventBlock) onAveRTSPDisconnetEventBlock(id, error);
}

void OrviMediaManager::outAveRemoteYuv(const MediaData& data, int32_t len, int32_t streamId, int32_t width,
                                       int32_t height) {
    // The frame data is passed on by reference for the duration of the call, without a copy made
    // here.
    if (outAveRemoteYuvBlock) outAveRemoteYuvBlock(data, len, streamId, width, height);
}

void OrviMediaManager::outAveLocalYuv(const MediaData& data, int32_t len, int32_t streamId, int32_t width,
                                      int32_t height) {
    if (outAveLocalYuvBlock) outAveLocalYuvBlock(data, len, streamId, width, height);
}

void OrviMediaManager::inAveLocalYuv(const MediaData& data, int32_t len, int32_t streamId, int32_t width,
                                     int32_t height) {
    // A separate hook from outAveLocalYuvBlock, although both have the type Frame; each handler
    // calls only the callback that matches its own name.
    if (inAveLocalYuvBlock) inAveLocalYuvBlock(data, len, streamId, width, height);
}

void OrviMediaManager::outAveLocalPcm(const MediaData& data, int32_t len, int32_t channel,
                                      int32_t sampleRateHz) {
    if (outAveLocalPcmBlock) outAveLocalPcmBlock(data, len, channel, sampleRateHz);
}

void OrviMediaManager::outAveRemotePcm(const MediaData& data, int32_t len, int32_t channel,
                                       int32_t sampleRateHz) {
    if (outAveRemotePcmBlock) outAveRemotePcmBlock(data, len, channel, sampleRateHz);
}

void OrviMediaManager::outRTSPPCM(const MediaData& data, int32_t len) {
    if (outRTSPPCMBlock) outRTSPPCMBlock(data, len);
}
