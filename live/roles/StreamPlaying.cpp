/*
 * Carries a stream status from its announcement to a played tile and back. A raw status is parsed
 * into a stream record, checked against the room's limit, and played through the shared media
 * facade, either directly or as a task on the room's queue. Whether the status is still announced
 * is checked again at each delayed point, so waiting work ends by itself when a stream disappears.
 * Callbacks hold the room weakly, and the remaining helpers keep tiles matched to members whose
 * session or stream ids have changed.
 */
#include "live/roles/StreamPlaying.h"

#include "live/room/InteractiveViewController.h"
#include "live/tools/OVUserExtend.h"
#include "media/OrviMediaManager.h"
#include "media/V3_MediaManager.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "sdk/JsonUtils.h"
#include "sdk/NSObject+ParserModel.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "sdk/v3/manager/StatusManagerDelegate.h"
#include "sdk/v3/manager/User.h"
#include "sdk/v3/manager/UserManagerDelegate.h"

#include <algorithm>

namespace orvi::playing {

namespace {

constexpr const char* kRolePlayingTag = "RolePlaying";

// shared_from_this needs the room to be owned by a shared_ptr already, so this cannot be used from
// the room's constructor.
std::weak_ptr<OVBaseLiveViewController> weakRoom(OVBaseLiveViewController& room) {
    return std::static_pointer_cast<OVBaseLiveViewController>(room.shared_from_this());
}

}  // namespace

StreamStatus streamStatusOf(const Status& status) {
    if (status.tag != kStreamTag) return nullptr;
    // Valid JSON that is an array or a number is refused as well, since the stream's fields are
    // read from an object.
    const auto extend = ParserModel::jsonStringToDic(status.status_extend);
    if (!extend || !extend->is_object()) {
        platform::logWarn(kRolePlayingTag, "stream status {} refused: its extension is not a JSON object",
                          status.status_id);
        return nullptr;
    }
    return OrviMediaManager::streamStatusOf(status);
}

// A stream whose owner is not found counts as a member's, so its camera falls under the limit.
bool isTeacherStream(const OrviStatus& stream) {
    const auto owner = orvi::ownerOf(stream);
    return owner && OrviRpcIOManager::commandingRole(*owner) == kTeacherRole;
}

// With maxInteractive at 4, a member's camera passes while 3 play and is refused once 4 do. Shared
// media and the teacher's streams pass before the count is looked at.
bool withinLimit(const InteractiveViewController& room, const OrviStatus& stream) {
    if (stream.stream_info.content_type != kCameraContent || isTeacherStream(stream)) return true;
    if (room.playedMemberStreams() < room.maxInteractive) return true;
    platform::logWarn(kRolePlayingTag, "stream {} not played: {} members' streams play already",
                      stream.status_id, room.maxInteractive);
    return false;
}

// A missing status manager, an empty id and an absent stream list all count as not announced,
// which drops queued plays and ends retries.
bool isAnnounced(const OrviStatus& status) {
    auto statuses = OrviSDKManager::getStatusManager();
    if (!statuses || status.status_id.empty()) return false;
    const auto streams = statuses->getStatusArr(kStreamTag).value_or(std::vector<Status>{});
    return std::ranges::any_of(streams, [&](const Status& s) { return s.status_id == status.status_id; });
}

// At most one of the three outcomes is called for a request, and a null status reaches none of
// them.
void requestPlay(const StreamStatus& status, PlayOutcome outcome) {
    auto facade = OrviMediaManager::sharedInstance();
    if (!status) return;
    if (facade->isPlay(status)) {
        if (outcome.playingAlready) outcome.playingAlready(status);
        return;
    }
    facade->playStream(status, Receipt<StreamStatus>::init(
                                   [played = outcome.played, status](const StreamStatus& shown) {
                                       // The facade may report success without a status; the
                                       // requested one then stands in, so `played` gets a non-null
                                       // status either way.
                                       if (played) played(shown ? shown : status);
                                   },
                                   [failed = outcome.failed, status](const std::string& error) {
                                       platform::logInfo(kRolePlayingTag, "play of {}_{} failed: {}",
                                                         status->stream_info.aid, status->stream_info.vid,
                                                         error);
                                       // Nothing is retried here: a role that wants another
                                       // attempt calls retryPlay from its `failed` handler.
                                       if (failed) failed(status);
                                   }));
}

// `status` must not be null, as the task dereferences it. The sync holds the queue only until the
// request is made, not until the stream plays, so a slow play does not delay the tasks behind it.
void queuePlay(OVBaseLiveViewController& room, StreamStatus status, PlayOutcome outcome) {
    auto weak = weakRoom(room);
    room.addTaskToQueue([weak, status = std::move(status), outcome = std::move(outcome)] {
        // The media facade lives on the main thread; the queue keeps the requests in order.
        platform::DispatchQueue::main()->sync([&] {
            // Checked when the task runs rather than when it is queued, because the stream can end
            // while earlier tasks are being worked off.
            if (weak.expired() || !isAnnounced(*status)) return;
            requestPlay(status, outcome);
        });
    });
}

void retryPlay(const std::weak_ptr<OVBaseLiveViewController>& room, StreamStatus status,
               PlayOutcome outcome) {
    platform::DispatchQueue::main()->after(
        kRetrySeconds, [room, status = std::move(status), outcome = std::move(outcome)]() mutable {
            // Looked at after the delay, since the room can close or begin leaving within those
            // two seconds.
            auto strong = room.lock();
            if (!strong || strong->isDisable) return;
            if (!isAnnounced(*status)) {
                platform::logInfo(kRolePlayingTag, "no retry of {}_{}: its status is gone",
                                  status->stream_info.aid, status->stream_info.vid);
                return;
            }
            // The retry joins the end of the room's queue, where the announcement is checked once
            // more before the request.
            queuePlay(*strong, std::move(status), std::move(outcome));
        });
}

// `remove` is called unchecked and must not be empty. It runs even when the room is gone by then,
// so it has to guard its own references to the room.
void stopStream(OVBaseLiveViewController& room, const StreamStatus& status, std::function<void()> remove) {
    auto weak = weakRoom(room);
    OrviMediaManager::sharedInstance()->stopPlay(
        status, Receipt<std::shared_ptr<platform::View>>::init(
                    [remove](const std::shared_ptr<platform::View>&) { remove(); },
                    [weak, remove](const std::string& error) {
                        if (auto strong = weak.lock()) {
                            strong->saveLog(2, kStopFailedRecord, error,
                                            OVBaseLiveViewController::kGeneralLog);
                            strong->uplog(OVBaseLiveViewController::kGeneralLog);
                        }
                        remove();
                    }));
}

void adoptPlayed(InteractiveViewController& room, const StreamStatus& status) {
    const auto view = room.interactiveView();
    if (!status || !view) return;
    const auto tile = view->getStreamViewWithAid(status->stream_info.aid, status->stream_info.vid);
    // The same status id means the tile already follows this announcement, so there is nothing to
    // adopt.
    if (!tile || !tile->stream() || tile->stream()->status_id == status->status_id) return;
    // Matching stream ids are not enough: a tile that belongs to another user is left alone.
    if (tile->stream()->user_extend.user_id != status->user_extend.user_id) return;
    platform::logInfo(kRolePlayingTag, "stream {}_{} announced again by session {}: its tile follows it",
                      status->stream_info.aid, status->stream_info.vid, status->session_id);
    // A copy, so that setting the view leaves the caller's record unchanged. The view comes from
    // the tile's old record, which lets the picture go on without a new play request.
    auto adopted = std::make_shared<OrviStatus>(*status);
    adopted->view = tile->stream()->view;
    tile->setStream(adopted);
    room.updateUserStatusWithOnStageWithStatus(*adopted);
}

void restoreKeptTile(InteractiveViewController& room, const OrviStatus& stream) {
    // The lookup takes a User, so one is made up that carries nothing but the stream's member
    // record.
    User member;
    member.user_extend = JsonUtils::toJson(stream.user_extend);
    auto kept = InteractiveViewController::getOffLineUserStreamView(member, room.videoViewRecordArr);
    if (!kept || !kept->moveModel()) return;
    // A member who comes back publishes under new stream ids: the kept place is for the tile of the
    // stream that plays now.
    auto place = *kept->moveModel();
    // For example, a place kept under the key of the old aid and vid is applied under the key of
    // the new pair, with its other values unchanged.
    place.ID = V3_MediaManager::getStreamKey(stream.stream_info.aid, stream.stream_info.vid);
    room.interactiveView()->videoMove(place, false);
    // Dropped once applied, so that a later play of the same member does not move the tile back to
    // this place.
    std::erase(room.videoViewRecordArr, kept);
}

// `recordFailure` governs only the record and the upload: a failed read reaches `done` as an empty
// optional either way, even after the room is gone, so `done` must guard what it captures.
void readSelfMember(OVBaseLiveViewController& room, bool recordFailure,
                    std::function<void(const std::optional<OrviUser>&)> done) {
    auto users = OrviSDKManager::getUserManager();
    if (!users) return;
    auto weak = weakRoom(room);
    users->getSelfUser(Receipt<User>::init(
        [done](const User& user) { done(std::optional(OVUserExtend::readMember(user.user_extend))); },
        [weak, recordFailure, done](const std::string& error) {
            auto strong = weak.lock();
            if (strong && recordFailure) {
                strong->saveLog(2, kSelfUserRecord, error, OVBaseLiveViewController::kGeneralLog);
                strong->uplog(OVBaseLiveViewController::kGeneralLog);
            }
            done(std::nullopt);
        }));
}

}  // namespace orvi::playing
