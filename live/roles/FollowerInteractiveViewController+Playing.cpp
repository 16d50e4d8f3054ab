// The student, the assistant and the listener play the teacher and the members on stage (D3,
// `mayPlay`; members' camera streams stop at maxInteractive). The teacher's shared media opens in a
// shared-media window; the assistant places it at once, the others a second later.
#include "foundation/tools/ModelMapping.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/StreamPlaying.h"
#include "live/room/OVFileViewMoveModel.h"
#include "media/OrviMediaManager.h"
#include "platform/core/DispatchQueue.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"

#include <fmt/format.h>

namespace {

namespace playing = orvi::playing;
using playing::StreamStatus;

// Chooses the streams to play and keeps the main view in step with them. synPlayStreams goes
// through the whole stream list and onStatusAdd handles one new status; both read the own member
// first, filter with mayPlay and pass on the blocks made here. Those blocks lead back to
// playSuccess, playError or adoptPlayed, and hold the room weakly because the answer may come
// after it has closed. playSuccess adds the tile or window before stored layouts are applied to
// it, and onStatusDelete stops the stream before taking its view away.
playing::PlayOutcome outcomeOf(const std::weak_ptr<FollowerInteractiveViewController>& weak) {
    return {[weak](const StreamStatus& status) {
                if (auto room = weak.lock()) room->playSuccess(status);
            },
            [weak](const StreamStatus& status) {
                if (auto room = weak.lock()) room->playError(status);
            },
            [weak](const StreamStatus& status) {
                if (auto room = weak.lock()) playing::adoptPlayed(*room, status);
            }};
}

// Both conditions must hold: shared-media content whose owner may not command the room is not
// given the shared-media window by playSuccess.
bool isTeacherShared(const OrviStatus& status) {
    return status.stream_info.content_type == playing::kSharedMediaContent &&
           OrviRpcIOManager::commands(orvi::ownerOf(status));
}

}  // namespace

void FollowerInteractiveViewController::synPlayStreams() {
    saveMethodLog(fmt::format("MARK: -[{} synPlayStreams], {}", className(), __LINE__));
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    playing::readSelfMember(*this, /*recordFailure=*/true, [weak](const std::optional<OrviUser>& self) {
        auto room = weak.lock();
        // The own id is needed to leave out the own camera, so without the own member nothing is
        // played.
        if (!room || !self) return;
        // Read inside the answer, so the list is the one that holds after the look-up and not
        // before it.
        const auto streams = OrviMediaManager::sharedInstance()->getStreamArr();
        if (streams.empty()) return;
        room->saveMethodLog(fmt::format("{} 路流", streams.size()));
        StreamStatus teacherVideo, teacherShared;
        std::vector<StreamStatus> others;
        for (const auto& status : streams) {
            const int32_t content = status->stream_info.content_type;
            if (!room->mayPlay(*status)) continue;
            const bool teacher = playing::isTeacherStream(*status);
            if (content == playing::kCameraContent && teacher) {
                // The first teacher camera in the list wins. A second one is dropped here and does
                // not fall through to the members, where it would use up a place.
                if (!teacherVideo) teacherVideo = status;
            } else if (content == playing::kSharedMediaContent) {
                if (!teacherShared) teacherShared = status;
            } else if (content == playing::kCameraContent && status->user_extend.user_id != self->user_id) {
                // Compared by account, so a camera published by another session of the same
                // account is left out too.
                others.push_back(status);
            }
        }
        const auto outcome = outcomeOf(weak);
        // The teacher's streams are queued ahead of the members' and do not count towards the
        // limit.
        for (const auto& first : {teacherVideo, teacherShared})
            if (first) playing::queuePlay(*room, first, outcome);
        // With maxInteractive at 6 and eight member cameras, the first six in list order are
        // queued and the last two are not.
        for (size_t i = 0; i < others.size() && static_cast<int64_t>(i) < room->maxInteractive; ++i)
            playing::queuePlay(*room, others[i], outcome);
    });
}

void FollowerInteractiveViewController::onStatusAdd(const Status& status) {
    // Runs for a status of any kind, before the tag is looked at.
    checkStartTime();
    if (status.tag != playing::kStreamTag) return;
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    // The status is copied into the task, since it is used only when its turn in the queue comes.
    addTaskToQueue([weak, status] {
        auto room = weak.lock();
        if (!room) return;
        playing::readSelfMember(
            *room, /*recordFailure=*/true, [weak, status](const std::optional<OrviUser>& self) {
                auto stream = playing::streamStatusOf(status);
                if (!self || !stream || weak.expired()) return;
                const int32_t content = stream->stream_info.content_type;
                if (content == playing::kCameraContent && stream->user_extend.user_id == self->user_id)
                    return;
                auto room = weak.lock();
                // Checked after the look-up, so that permission and limit are judged by the room
                // as it stands just before the request.
                if (!room || !room->mayPlay(*stream) || !playing::withinLimit(*room, *stream)) return;
                // Requested directly and not through queuePlay, as this status has already waited
                // in the task queue.
                playing::requestPlay(stream, outcomeOf(weak));
            });
    });
}

void FollowerInteractiveViewController::playAnnouncedStreams() {
    synPlayStreams();
}

void FollowerInteractiveViewController::onStatusDelete(const Status& status) {
    checkStartTime();
    auto stream = playing::streamStatusOf(status);
    if (!stream) return;
    // A stream that was not being played has nothing to stop, and its view is not touched.
    if (OrviMediaManager::sharedInstance()->isPlay(stream)) {
        std::weak_ptr<OVNewInteractiveView> view = interactiveView();
        // The view goes only in the completion of the stop. The block holds the main view weakly,
        // so a screen closed meanwhile is left alone.
        playing::stopStream(*this, stream, [view, stream] {
            auto v = view.lock();
            if (!v) return;
            if (stream->stream_info.content_type == playing::kSharedMediaContent)
                v->removeFileWithContentType3();
            else
                v->removeStream(stream);
        });
    }
    // Outside the check above: the member's state is updated even when the stream was not played
    // here.
    updateUserStatusWithDownStageWithStatus(*stream);
}

void FollowerInteractiveViewController::playSuccess(const std::shared_ptr<OrviStatus>& status) {
    saveMethodLog(fmt::format("MARK: -[{} playSuccess:], {}", className(), __LINE__));
    const bool shared = isTeacherShared(*status);
    const bool placeLater = followerRole() != FollowerRole::Assistant;
    if (shared) {
        interactiveView()->addFileWithContentType3(status);
        // The window has to be added first, as the stored records move a window that is already
        // there.
        if (!placeLater) placeSharedMediaWindow();
    } else {
        interactiveView()->addStream(status);
    }
    updateUserStatusWithOnStageWithStatus(*status);
    // These steps follow the adding of the tile or window, so that what they restore can apply to
    // it.
    recoverVideoSnapShot(false);
    playing::restoreKeptTile(*this, *status);
    personVideoHideSnapShot();
    if (shared && placeLater) {
        std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
        platform::DispatchQueue::main()->after(kSharedMediaPlaceDelay, [weak] {
            if (auto room = weak.lock()) room->placeSharedMediaWindow();
        });
    }
}

void FollowerInteractiveViewController::playError(const std::shared_ptr<OrviStatus>& status) {
    // The retry gets the same set of blocks, so a later success ends in playSuccess and a later
    // failure can come back here.
    playing::retryPlay(selfPtr(), status, outcomeOf(selfPtr()));
}

// Applies the records that synSnapShot stored to a shared-media window that opened after the login
// replay. The place comes first and the stacking order second, as in that replay.
void FollowerInteractiveViewController::placeSharedMediaWindow() {
    const auto view = interactiveView();
    auto recordOf = [](const OVSnapShotModel& stored) {
        // A message that cannot be read gives nothing, and both loops skip it.
        return orvi::modelWithJSONText<OVFileViewMoveModel>(stored.message.value_or(""));
    };
    for (const auto& stored : docPosArr) {
        auto record = recordOf(stored);
        // Only the shared-media window's own record is used; replaying the others would put
        // windows moved since then back in their stored places.
        if (record && record->ID == OVNewInteractiveView::kSharedMediaID) view->fileMove(*record);
    }
    // Not filtered by window, since the stacking order concerns the windows together.
    for (const auto& stored : docsmainArr)
        if (auto record = recordOf(stored)) view->fileMove(*record);
}
