// The second half of the media session: playing, recovery, device controls and live push.
#include "media/AudioCodec.h"
#include "media/MediaTimings.h"
#include "media/V3_MediaManager.h"
#include "media/VideoCodec.h"
#include "platform/av/ScreenRecorder.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/OperationQueue.h"
#include "platform/device/Device.h"
#include "platform/ui/View.h"
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/StatusManagerDelegate.h"

#include <condition_variable>
#include <cstdlib>
#include <fmt/format.h>

namespace {
constexpr const char* kV3MediaManagerPlayTag = "V3_MediaManager";
constexpr int32_t kPlayClientType = 2;
// The answer of a queued play that a stop cancelled before it started.
constexpr const char* kPlayCancelled = "播放已取消";

// Takes the base receipt type, so play, live and level requests can all report through it. A null
// receipt means the caller wants no answer, and the error is dropped.
void failPlayReceipt(const std::shared_ptr<ReceiptDelegate>& receipt, std::string text) {
    if (receipt) receipt->onError(std::move(text));
}

// For requests that cannot be met, such as a second play of one stream. `where` has to stay a
// default argument: it is then evaluated at each call, so the location belongs to the code that
// reports the error and not to this helper.
std::string operationError(std::string_view reason,
                           platform::SourceLocation where = platform::SourceLocation::current()) {
    return OrviSDK::formatOperationError(OrviSDK::errorMessage(reason, where));
}

// The counterpart of operationError for a failed engine step or an unusable id reply. Callers pass
// the name of the engine call as the reason.
std::string unknownError(std::string_view reason,
                         platform::SourceLocation where = platform::SourceLocation::current()) {
    return OrviSDK::formatUnknownError(OrviSDK::errorMessage(reason, where));
}
}  // namespace

// One play from its request until its operation ends: the done flag the operation waits for, and
// the cancel flag a stop sets while the play is still queued or being set up.
struct V3_MediaManager::QueuedPlay {
    // The ids as announced in the room, not the local ones. These and the next three fields are
    // filled in before the play is queued and are not changed afterwards, so they are read without
    // a lock.
    int64_t aid = 0;
    int64_t vid = 0;
    bool hasVideo = false;
    bool hasAudio = false;
    ViewReceipt receipt;

    // Guards `done` and `cancelled`. It may be taken while playMu_ is held, so code that holds it
    // must not go on to take playMu_.
    std::mutex mu;
    std::condition_variable changed;
    // Goes from false to true once. The queue operation sleeps until then, so a path of the play
    // that ends without finish() would block the plays queued behind it.
    bool done = false;
    // Set by stopPlay and never cleared. The play looks at it when its turn comes, again when the
    // local ids arrive, and once more when the engine setup is complete.
    bool cancelled = false;

    // Sets the flag under the same mutex the waiting operation uses, so the wake-up cannot fall
    // between its test of `done` and its sleep.
    void finish() {
        std::lock_guard lock(mu);
        done = true;
        changed.notify_all();
    }
    bool isCancelled() {
        std::lock_guard lock(mu);
        return cancelled;
    }
    bool isDone() {
        std::lock_guard lock(mu);
        return done;
    }
};

// ---- Playing ------------------------------------------------------------------------------------

void V3_MediaManager::startPlay(int64_t aid, int64_t vid, ViewReceipt receipt) {
    // An id of 0 stands for a missing kind: (7, 0) asks for audio alone, (0, 9) for video alone,
    // (7, 9) for both.
    startPlay(aid, vid, vid != 0, aid != 0, std::move(receipt));
}

void V3_MediaManager::startPlay(int64_t aid, int64_t vid, bool hasVideo, bool hasAudio, ViewReceipt receipt) {
    // Runs before a lock is taken: off the main thread it waits for the main thread, which itself
    // takes mu_ and playMu_, so calling it with either held could deadlock.
    start();
    auto play = std::make_shared<QueuedPlay>();
    play->aid = aid;
    play->vid = vid;
    play->hasVideo = hasVideo;
    play->hasAudio = hasAudio;
    play->receipt = receipt;
    {
        // The check and the queueing under one lock: two requests for one stream queue one play.
        std::lock_guard queued(playMu_);
        bool playing;
        {
            // Lock order is playMu_ first, then mu_. Code that holds mu_ must therefore not ask
            // for playMu_; stopPlay and isPlay leave their mu_ block before they call queuedPlay.
            std::lock_guard lock(mu_);
            playing = playMap_.contains(getStreamKey(aid, vid));
        }
        // A finished play stays queued until its operation wakes; it no longer counts: a play
        // that succeeded is in the play map, one that failed plays nothing.
        for (const auto& q : shouldPlaySet_)
            playing = playing || (q->aid == aid && q->vid == vid && !q->isDone());
        if (playing) return failPlayReceipt(receipt, operationError("这个流已经播放了"));
        shouldPlaySet_.push_back(play);
    }
    // The operation holds the session weakly, so plays waiting in the queue do not keep it alive
    // after its owners let go.
    std::weak_ptr<V3_MediaManager> weak = weak_from_this();
    playStreamQueue_->addOperation([weak, play] {
        // runPlay returns as soon as the server lookup is requested. The play is finished later on
        // the main thread, which is why the operation has to wait below to keep the next play from
        // starting.
        if (auto self = weak.lock()) self->runPlay(play);
        // Waits for the main-thread part, without holding the session.
        const double check = orvi::MediaTimings::current().playCheckSeconds;
        std::unique_lock lock(play->mu);
        while (!play->done && !weak.expired()) {
            // The end of the session does not signal `changed`, so the wait is cut into intervals
            // and `weak` is tested after each. After a normal finish() the notification ends the
            // wait at once.
            play->changed.wait_for(lock, std::chrono::duration<double>(check));
        }
        // Released before playMu_ is taken. startPlay and queuedPlay lock in the other direction,
        // playMu_ and then the play's own mutex through isDone(), so holding both here could
        // deadlock.
        lock.unlock();
        if (auto self = weak.lock()) {
            std::lock_guard queued(self->playMu_);
            std::erase(self->shouldPlaySet_, play);
        }
    });
}

// Checks the request and starts the chain of server lookup, local ids and engine setup. Whichever
// way the chain ends, it must call finish() exactly where it ends, because the play queue stands
// still until then.
void V3_MediaManager::runPlay(const std::shared_ptr<QueuedPlay>& play) {
    if (play->isCancelled()) {
        failPlayReceipt(play->receipt, operationError(kPlayCancelled));
        return play->finish();
    }
    // The announcement is read when the play's turn comes, not when it was requested, so a stream
    // that left the room while the play was queued fails here.
    const auto info = getStatusInfo(play->aid, play->vid);
    if (!info) {
        failPlayReceipt(play->receipt, operationError("没有找到对应的状态信息"));
        return play->finish();
    }
    // What is played is what was asked for and is also announced. A video_type of 1 rules out
    // video and 2 rules out audio: a request for both on a type 1 stream plays audio alone, and a
    // request for video alone on it fails below.
    const bool playAudio = play->hasAudio && info->video_type != 2;
    const bool playVideo = play->hasVideo && info->video_type != 1;
    if (!playAudio && !playVideo) {
        failPlayReceipt(play->receipt, operationError("既不播放音频也不播放视频"));
        return play->finish();
    }
    std::weak_ptr<V3_MediaManager> weak = weak_from_this();
    // Shared by the lookup and the id call. It captures the play and not the session, so it can
    // still answer and release the queue when the session is gone.
    auto failed = [play](const std::string& error) {
        failPlayReceipt(play->receipt, error);
        play->finish();
    };
    getMediaServer(Receipt<MediaServerBean>::init(
        [=](const MediaServerBean&) {
            // The bean passed in is not used: playWithIds reads the stored one through
            // mediaServerBean(). With the session gone there is nobody to play for, but the
            // operation must still be released.
            auto self = weak.lock();
            if (!self) return play->finish();
            // Two ids are requested, one for each kind, even if one kind is not played;
            // playWithIds sets the spare one to 0.
            self->markId(2, "",
                         Receipt<platform::Json>::init(
                             [=](const platform::Json& ids) {
                                 platform::dispatchMain([=] {
                                     auto self = weak.lock();
                                     if (!self) return play->finish();
                                     // The order of the tests matters: the array and size checks
                                     // come first, so neither element is read from a shorter
                                     // reply.
                                     const bool two = ids.is_array() && ids.size() >= 2 &&
                                                      ids[0].is_number_integer() &&
                                                      ids[1].is_number_integer();
                                     if (!two) {
                                         // No local ids: no server can take the play.
                                         platform::logWarn(kV3MediaManagerPlayTag,
                                                           "id reply without two ids: {}", ids.dump());
                                         return failed(unknownError("AveStartPlayStream"));
                                     }
                                     // The first id becomes the local audio id, the second the
                                     // local video id. `info` was copied into the closure, so the
                                     // announcement outlives runPlay, which returned long before.
                                     self->playWithIds(play, *info, playVideo, playAudio,
                                                       ids[0].get<int64_t>(), ids[1].get<int64_t>());
                                 });
                             },
                             failed));
        },
        failed));
}

// The main-thread part of a play: finds a subscribe server that takes the stream, sets up the
// receiving side and records the play under its announced ids. The local ids name the play towards
// the engine, and recovery later finds it by them.
void V3_MediaManager::playWithIds(const std::shared_ptr<QueuedPlay>& play, const StatusInfoBean& info,
                                  bool playVideo, bool playAudio, int64_t localAid, int64_t localVid) {
    if (play->isCancelled()) {
        failPlayReceipt(play->receipt, operationError(kPlayCancelled));
        return play->finish();
    }
    // 2 for video plus 1 for audio, so both give 3. runPlay has turned away a play of neither, so
    // 0 does not occur. The same number is kept in the record and decides what stopPlay and
    // recovery do.
    const int32_t mediaType = (playVideo ? 2 : 0) + (playAudio ? 1 : 0);
    // Must come before the unsigned copies are made below. The zero is also stored in the record,
    // and recover() relies on it: it clears the same id before it looks for the play.
    if (!playAudio) localAid = 0;
    if (!playVideo) localVid = 0;
    auto& videoCodec = VideoCodec::sharedInstance();
    auto& audioCodec = AudioCodec::sharedInstance();
    // The announcement names its codecs by flag. The codec tables turn the flag into a type and
    // the type into the code the engine calls take.
    const int32_t videoCode = videoCodec.getCode(videoCodec.getTypeByFlag(info.video_codec_code));
    const int32_t audioCode = audioCodec.getCode(audioCodec.getTypeByFlag(info.audio_codec_code));
    const auto localVidU = static_cast<unsigned>(localVid), localAidU = static_cast<unsigned>(localAid);
    const std::string msg = getMsg();

    std::shared_ptr<V3_StreamStatus> record;
    // Servers are tried in list order and the first that accepts ends the loop. mediaServerBean()
    // returns a copy, so a lookup that replaces the stored lists meanwhile does not disturb the
    // loop.
    for (const MediaServerIpBean& server : mediaServerBean().subIpList) {
        int streamId = -1;
        const int rc = withEngine([&] {
            return ave_.AveStartPlayStream(
                &streamId, mediaType, localVidU, localAidU, static_cast<unsigned>(info.vid),
                static_cast<unsigned>(info.aid), kPlayClientType, videoCode, info.max_bitrate, info.width,
                info.height, audioCode, msg.c_str(), server.ip.c_str(), server.port);
        });
        // Also taken when the engine is not running, since withEngine then answers -1 without
        // making the call.
        if (rc != 0) {
            withEngine([&] { return ave_.AveStopPlayStream(streamId, mediaType, localVidU, localAidU); });
            failPlayReceipt(play->receipt, unknownError("AveStartPlayStream"));
            continue;
        }
        record = std::make_shared<V3_StreamStatus>();
        // A kind that is not played is recorded as 0, for the announced id as well as the local
        // one.
        record->play_vid = playVideo ? info.vid : 0;
        record->play_vid_loc = playVideo ? localVid : 0;
        record->play_aid = playAudio ? info.aid : 0;
        record->play_aid_loc = playAudio ? localAid : 0;
        record->play_video_type = mediaType;
        record->play_stream_id = streamId;
        break;
    }
    if (!record) return play->finish();

    const int id = record->play_stream_id;
    const int32_t maxBitrate = info.max_bitrate;
    // Made for audio plays too, since the success answer passes this view whatever is played. Its
    // size is the announced width and height.
    record->svr = createSurfaceView({{0, 0}, {double(info.width), double(info.height)}});

    // A play that fails after the server took it stops what it started, so no engine stream runs
    // that the session does not hold (DECISIONS: failed starts).
    bool receiving = false, playingOut = false;
    // Undoes the steps in reverse: playout, receiving, then the stream itself. It captures the two
    // flags by reference, so it sees what has been started at the moment it is called.
    auto abandon = [&](const std::string& error) {
        if (playingOut) withEngine([&] { return ave_.AveStopAudioPlayout(id); });
        if (receiving) withEngine([&] { return ave_.AveStopAudioReceive(id); });
        withEngine([&] { return ave_.AveStopPlayStream(id, mediaType, localVidU, localAidU); });
        failPlayReceipt(play->receipt, error);
        play->finish();
    };
    // Half the announced bitrate is an integer division: 1001 gives 500 beside the full 1001.
    if (playVideo && withEngine([&] {
                         return ave_.AveSetVideoReceiveCodec(id, videoCode, info.width, info.height,
                                                             maxBitrate / 2, maxBitrate, maxBitrate / 2,
                                                             maxBitrate, info.max_framerate, "H264");
                     }) != 0)
        return abandon(unknownError("AveSetVideoReceiveCodec"));
    if (playAudio) {
        if (withEngine([&] { return ave_.AveStartAudioReceive(id); }) != 0)
            return abandon(unknownError("AveStartAudioReceive"));
        // Set after the call succeeded, so abandon does not stop a step that never started.
        receiving = true;
        if (withEngine([&] { return ave_.AveStartAudioPlayout(id); }) != 0)
            return abandon(unknownError("AveStartAudioPlayout"));
        playingOut = true;
    }
    {
        // A stop that came while the play was being set up wins: the play is not recorded.
        std::lock_guard cancel(play->mu);
        std::lock_guard lock(mu_);
        // The key is the full announced pair even if one kind is played: an audio-only play of (7,
        // 9) is stored under "7_9" while its record has play_vid 0. Stops and queries therefore
        // need both announced ids.
        if (!play->cancelled) playMap_[getStreamKey(info.aid, info.vid)] = record;
    }
    if (play->isCancelled()) return abandon(operationError(kPlayCancelled));
    if (play->receipt) play->receipt->onSuccess(record->svr);
    if (playVideo && withEngine([&] { return ave_.AveStartRendererVideo(id, record->svr); }) != 0)
        failPlayReceipt(play->receipt, unknownError("AveStartRendererVideo"));
    // Comes after the renderer call, so the next queued play does not begin while this one still
    // makes engine calls.
    play->finish();
}

// Finds a play that is waiting or being set up. The returned pointer keeps it valid even if its
// operation removes it from the list right afterwards.
std::shared_ptr<V3_MediaManager::QueuedPlay> V3_MediaManager::queuedPlay(int64_t aid, int64_t vid) const {
    std::lock_guard queued(playMu_);
    for (const auto& q : shouldPlaySet_) {
        if (q->aid == aid && q->vid == vid && !q->isDone()) return q;
    }
    return nullptr;
}

// Takes the record out of the map first and talks to the engine afterwards without mu_. Of two
// stops for one stream, one gets the record and the other does not find it.
void V3_MediaManager::stopPlay(int64_t aid, int64_t vid, ViewReceipt receipt) {
    start();
    std::shared_ptr<V3_StreamStatus> record;
    {
        std::lock_guard lock(mu_);
        if (auto it = playMap_.find(getStreamKey(aid, vid)); it != playMap_.end()) {
            record = it->second;
            playMap_.erase(it);
        }
    }
    if (!record) {
        // Still queued or being set up: the play is cancelled and no engine call names a stream
        // the session does not hold.
        if (auto play = queuedPlay(aid, vid)) {
            {
                std::lock_guard lock(play->mu);
                play->cancelled = true;
            }
            // There is no view to hand back yet, so success carries a null one. The play's own
            // receipt is answered separately, with the cancel error, when the play notices the
            // flag.
            if (receipt) receipt->onSuccess(std::shared_ptr<platform::View>());
            return;
        }
        return failPlayReceipt(receipt, operationError("没有找到正在播放的这个流"));
    }
    const int id = record->play_stream_id;
    const int type = record->play_video_type;
    // Types 2 and 3 contain video, 1 and 3 audio. Rendering and audio are ended before the stream
    // they belong to.
    if (type == 2 || type == 3) withEngine([&] { return ave_.AveStopRendererVideo(id, record->svr); });
    if (type == 1 || type == 3) {
        withEngine([&] { return ave_.AveStopAudioReceive(id); });
        withEngine([&] { return ave_.AveStopAudioPlayout(id); });
    }
    const int rc = withEngine([&] {
        return ave_.AveStopPlayStream(id, type, static_cast<unsigned>(record->play_vid_loc),
                                      static_cast<unsigned>(record->play_aid_loc));
    });
    // An engine answer of -3 counts as stopped too. Any other code ends up in the error text, for
    // example "AveStopPlayStream:-1" when the engine is not running. The record has left the map
    // in either case.
    if (rc == 0 || rc == -3) {
        if (receipt) receipt->onSuccess(record->svr);
        return;
    }
    failPlayReceipt(receipt, unknownError(fmt::format("AveStopPlayStream:{}", rc)));
}

bool V3_MediaManager::isPlay() const {
    std::lock_guard lock(mu_);
    return !playMap_.empty();
}

bool V3_MediaManager::isPlay(int64_t aid, int64_t vid) const {
    {
        std::lock_guard lock(mu_);
        if (playMap_.contains(getStreamKey(aid, vid))) return true;
    }
    return queuedPlay(aid, vid) != nullptr;
}

std::shared_ptr<V3_StreamStatus> V3_MediaManager::getPlayStreamStatus(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = playMap_.find(key);
    return it == playMap_.end() ? nullptr : it->second;
}

// Lists what is actually played: the id of a kind that is not played is 0, so a pair from here can
// differ from the announced pair that keys the map. The view is left null.
std::vector<Stream> V3_MediaManager::getPlayStreamArr() const {
    std::lock_guard lock(mu_);
    std::vector<Stream> streams;
    for (const auto& [key, record] : playMap_)
        streams.push_back(Stream{.aid = record->play_aid, .vid = record->play_vid, .view = nullptr});
    return streams;
}

// Reads the room's "stream" statuses anew on each call and returns the first whose two ids both
// match. Statuses without stream information are passed over; without a status manager the answer
// is empty.
std::optional<StatusInfoBean> V3_MediaManager::getStatusInfo(int64_t aid, int64_t vid) const {
    auto statuses = OrviSDKManager::getStatusManager();
    if (!statuses) return std::nullopt;
    for (const Status& status : statuses->getStatusArr("stream").value_or(std::vector<Status>{})) {
        auto bean = streamInfoOf(status.status_extend);
        if (bean && bean->aid == aid && bean->vid == vid) return bean;
    }
    return std::nullopt;
}

// Publications are searched before plays, so a stream id present in both maps is answered with the
// publication.
std::optional<Stream> V3_MediaManager::getStreamByStreamId(int32_t streamId) const {
    std::lock_guard lock(mu_);
    for (const auto& [key, record] : publishMap_) {
        if (record->publish_stream_id == streamId)
            return Stream{.aid = record->publish_aid, .vid = record->publish_vid, .view = nullptr};
    }
    for (const auto& [key, record] : playMap_) {
        if (record->play_stream_id == streamId)
            return Stream{.aid = record->play_aid, .vid = record->play_vid, .view = nullptr};
    }
    return std::nullopt;
}

int32_t V3_MediaManager::getSpeechOutputLevel(int64_t aid, int64_t vid, std::shared_ptr<Receipt<>> receipt) {
    if (!isPlay(aid, vid)) {
        failPlayReceipt(receipt, operationError("没有找到正在播放的这个流"));
        return -1;
    }
    std::lock_guard lock(mu_);
    for (const auto& [key, record] : playMap_) {
        if (record->play_aid == aid && record->play_vid == vid) return record->play_stream_id;
    }
    return 0;
}

// ---- Recovery -----------------------------------------------------------------------------------

void V3_MediaManager::rePublish(int64_t aid, int64_t vid, int32_t mediaType) {
    recover(true, aid, vid, mediaType, 0);
}

void V3_MediaManager::rePlay(int64_t aid, int64_t vid, int32_t mediaType) {
    recover(false, aid, vid, mediaType, 0);
}

// Matches by the local ids and by the exact type: a play of audio and video is found with 3 and
// both ids, but not with 1 and its audio id alone.
bool V3_MediaManager::isPlayByLocalId(int64_t aid, int64_t vid, int32_t mediaType) const {
    std::lock_guard lock(mu_);
    for (const auto& [key, r] : playMap_) {
        if (mediaType == 1 && r->play_video_type == 1 && r->play_aid_loc == aid) return true;
        if (mediaType == 2 && r->play_video_type == 2 && r->play_vid_loc == vid) return true;
        if (mediaType == 3 && r->play_video_type == 3 && r->play_aid_loc == aid && r->play_vid_loc == vid)
            return true;
    }
    return false;
}

// One round of recovery (main thread): the lookup, then the servers one by one on the global
// queue; a refusal waits before the next server, a round of refusals or a failed lookup before
// the next round. The chain ends when a server accepts or the stream is no longer held; a re-play
// whose announcement left the room ends after a bound of rounds (D11).
void V3_MediaManager::recover(bool publish, int64_t aid, int64_t vid, int32_t mediaType,
                              int32_t roundsWithoutStatus) {
    start();
    // Clears the id of the kind that is not involved. Records of one-kind plays hold 0 there, and
    // the search for the announcement below compares both local ids.
    if (mediaType == 2) {
        if (publish) platform::logInfo(kV3MediaManagerPlayTag, "rePublish (mediaType == 2)");
        aid = 0;
    } else if (mediaType == 1) {
        if (publish) platform::logInfo(kV3MediaManagerPlayTag, "rePublish (mediaType == 1)");
        vid = 0;
    }
    if (publish && !isPublish(aid, vid)) {
        platform::logInfo(kV3MediaManagerPlayTag, "rePublish return");
        return;
    }
    if (!publish) {
        if (!isPlayByLocalId(aid, vid, mediaType)) return;
        // The announcement of what is played: gone from the room, the round counts towards the bound.
        bool announced = false;
        {
            // The announced pairs are copied out first, so mu_ is not held while getStatusInfo
            // calls the status manager.
            std::vector<std::pair<int64_t, int64_t>> played;
            {
                std::lock_guard lock(mu_);
                for (const auto& [key, r] : playMap_) {
                    if (r->play_aid_loc == aid && r->play_vid_loc == vid)
                        played.emplace_back(r->play_aid, r->play_vid);
                }
            }
            for (const auto& [a, v] : played) announced = announced || getStatusInfo(a, v).has_value();
        }
        // The count rises in rounds without an announcement and travels with the chain as a
        // parameter. With a bound of 3, the first three such rounds go on to the servers and the
        // fourth ends the re-play. Publications skip this block.
        if (!announced && ++roundsWithoutStatus > orvi::MediaTimings::current().recoveryRoundsWithoutStatus) {
            platform::logWarn(kV3MediaManagerPlayTag, "rePlay {} ends: the stream is no longer announced",
                              getStreamKey(aid, vid));
            return;
        }
    }
    std::weak_ptr<V3_MediaManager> weak = weak_from_this();
    getMediaServer(Receipt<MediaServerBean>::init(
        [=](const MediaServerBean& bean) {
            // A heap copy, because the delayed steps run after this callback and its `bean` are
            // gone. Publications use the publish servers, plays the subscribe servers.
            auto servers =
                std::make_shared<std::vector<MediaServerIpBean>>(publish ? bean.pubIpList : bean.subIpList);
            // Each scheduled step holds the chain; the chain holds itself only weakly.
            auto tryServer = std::make_shared<std::function<void(std::size_t)>>();
            std::weak_ptr<std::function<void(std::size_t)>> weakTry = tryServer;
            *tryServer = [=](std::size_t index) {
                auto self = weak.lock();
                if (!self) return;
                // Read again at each step, so changed timings apply to a chain that is already
                // running.
                const auto timings = orvi::MediaTimings::current();
                // With two servers that both refuse, index 2 ends the round and schedules the
                // next. An empty list gets here at index 0.
                if (index >= servers->size()) {
                    return self->retryRecovery(publish, aid, vid, mediaType, roundsWithoutStatus,
                                               timings.recoveryRoundWaitSeconds);
                }
                const auto& server = (*servers)[index];
                const std::string msg = self->getMsg();
                const int rc = self->withEngine([&] {
                    const auto v = static_cast<unsigned>(vid), a = static_cast<unsigned>(aid);
                    return publish ? self->ave_.AveRePublish(mediaType, v, a, msg.c_str(), server.ip.c_str(),
                                                             server.port)
                                   : self->ave_.AveRePlay(mediaType, v, a, msg.c_str(), server.ip.c_str(),
                                                          server.port);
                });
                if (rc == 0) return;
                // Cannot come back null: the closure that runs this step owns the function. `next`
                // passes that ownership to the following step, and when none is scheduled the
                // chain frees itself.
                auto next = weakTry.lock();
                platform::DispatchQueue::global()->after(timings.recoveryServerWaitSeconds,
                                                         [next, index] { (*next)(index + 1); });
            };
            platform::DispatchQueue::global()->async([tryServer] { (*tryServer)(0); });
        },
        [=](const std::string&) {
            // A failed lookup starts a new round as well, with its own waiting time. The count of
            // rounds without an announcement is passed on unchanged.
            if (auto self = weak.lock())
                self->retryRecovery(publish, aid, vid, mediaType, roundsWithoutStatus,
                                    orvi::MediaTimings::current().recoveryLookupWaitSeconds);
        }));
}

// Waits on the global queue and then moves to the main thread, where recover() has to run. The
// session is held weakly, so a pending retry does not keep it alive, and the chain ends when it is
// gone.
void V3_MediaManager::retryRecovery(bool publish, int64_t aid, int64_t vid, int32_t mediaType,
                                    int32_t roundsWithoutStatus, double delaySeconds) {
    std::weak_ptr<V3_MediaManager> weak = weak_from_this();
    platform::DispatchQueue::global()->after(delaySeconds, [=] {
        platform::dispatchMain([=] {
            if (auto self = weak.lock()) self->recover(publish, aid, vid, mediaType, roundsWithoutStatus);
        });
    });
}

// ---- Device controls ----------------------------------------------------------------------------

std::shared_ptr<V3_StreamStatus> V3_MediaManager::publishedBy(int64_t id, bool byVideo) const {
    std::lock_guard lock(mu_);
    for (const auto& [key, record] : publishMap_) {
        if ((byVideo ? record->publish_vid : record->publish_aid) == id) return record;
    }
    return nullptr;
}

void V3_MediaManager::switchCamera(int64_t vid) {
    start();
    // The engine call runs outside mu_, here and in the other controls, so a slow device does not
    // hold up queries on the stream maps. An unknown id does nothing.
    if (auto record = publishedBy(vid, true))
        withEngine([&] { return ave_.AveChangeCamera(record->publish_stream_id); });
}

void V3_MediaManager::changeCaptureRotate(int64_t vid, int32_t rotate) {
    start();
    // Unlike switchCamera, this applies to each publication with the video id. The stream ids are
    // collected under the lock and used after it is released.
    std::vector<int> ids;
    {
        std::lock_guard lock(mu_);
        for (const auto& [key, record] : publishMap_) {
            if (record->publish_vid == vid) ids.push_back(record->publish_stream_id);
        }
    }
    for (int id : ids) withEngine([&] { return ave_.AveSetRotateCapturedFrames(id, rotate); });
}

void V3_MediaManager::loudSpeaker() {
    start();
    withEngine([&] { return ave_.AveSetLoudspeakerStatus(true); });
}

void V3_MediaManager::microSpeaker() {
    start();
    withEngine([&] { return ave_.AveSetLoudspeakerStatus(false); });
}

void V3_MediaManager::setMicVolume(uint32_t volume) {
    start();
    withEngine([&] { return ave_.AveSetMicVolume(volume); });
}

void V3_MediaManager::setSpeakerVolume(uint32_t volume) {
    start();
    withEngine([&] { return ave_.AveSetSpeakerVolume(volume); });
}

void V3_MediaManager::enableMicMute(int64_t aid, bool mute) {
    start();
    if (auto record = publishedBy(aid, false))
        withEngine([&] { return ave_.AveSetInputMute(record->publish_stream_id, mute); });
}

// Stops the sending but leaves the publication in the map, which is how startAudioPublish can find
// it again. False means no such publication, an engine that is not running, or a refusal by the
// engine.
bool V3_MediaManager::stopAudioPublish(int64_t aid) {
    start();
    auto record = publishedBy(aid, false);
    return record && withEngine([&] { return ave_.AveStopAudioSend(record->publish_stream_id); }) == 0;
}

bool V3_MediaManager::startAudioPublish(int64_t aid) {
    start();
    auto record = publishedBy(aid, false);
    return record && withEngine([&] { return ave_.AveStartAudioSend(record->publish_stream_id); }) == 0;
}

// The video counterpart of stopAudioPublish: capturing stops while the record stays, so
// startVideoPublish can resume on the same stream id.
bool V3_MediaManager::stopVideoPublish(int64_t vid) {
    start();
    auto record = publishedBy(vid, true);
    return record && withEngine([&] { return ave_.AveStopVideoCapture(record->publish_stream_id, 0); }) == 0;
}

bool V3_MediaManager::startVideoPublish(int64_t vid) {
    start();
    auto record = publishedBy(vid, true);
    return record &&
           withEngine([&] { return ave_.AveStartVideoCapture(record->publish_stream_id, 0, nullptr); }) == 0;
}

// ---- Live push ----------------------------------------------------------------------------------

bool V3_MediaManager::canLive() const {
    // atoi reads the leading number: "10.3" gives 10, which is too low, and "11.0" gives 11, which
    // passes. A text that does not start with a number gives 0 and counts as unsupported.
    const int major = std::atoi(platform::Device::current().systemVersion().c_str());
    return platform::ScreenRecorder::shared().isAvailable() && major > 10;
}

void V3_MediaManager::startLive(const std::string& idExtend, int32_t width, int32_t height, int32_t frame,
                                int32_t orientation, std::shared_ptr<Receipt<>> receipt) {
    if (isLive_) return failPlayReceipt(receipt, operationError("不能重复推流"));
    if (!canLive()) return failPlayReceipt(receipt, operationError("设备不支持"));
    std::weak_ptr<V3_MediaManager> weak = weak_from_this();
    auto passError = [receipt](const std::string& error) { failPlayReceipt(receipt, error); };
    getMediaServer(Receipt<MediaServerBean>::init(
        [=](const MediaServerBean&) {
            auto self = weak.lock();
            if (!self) return;
            self->markId(2, idExtend,
                         Receipt<platform::Json>::init(
                             [=](const platform::Json& ids) {
                                 auto self = weak.lock();
                                 // A session that is gone yields an empty list, so the test below
                                 // also covers the null `self` before it is used. The list is a
                                 // copy, which keeps live.front() valid while the address is
                                 // built.
                                 const auto live = self ? self->mediaServerBean().pubLiveIpList
                                                        : std::vector<MediaServerIpBean>{};
                                 if (live.empty() || !ids.is_array() || ids.size() < 2) return;
                                 // The first live server is used, and the two ids joined by an
                                 // underscore name the stream: 7 and 8 give "7_8".
                                 const std::string url =
                                     fmt::format("rtmp://{}:{}/live/{}_{}", live.front().ip,
                                                 live.front().port, ids[0].dump(), ids[1].dump());
                                 self->startLiveWithUrl(url, width, height, frame, orientation,
                                                        Receipt<>::init(nullptr, nullptr));
                             },
                             passError));
        },
        passError));
}

void V3_MediaManager::startLiveWithUrl(const std::string&, int32_t, int32_t, int32_t, int32_t,
                                       std::shared_ptr<Receipt<>>) {}

void V3_MediaManager::liveMuted(bool) {}

bool V3_MediaManager::stopLive() {
    return false;
}
