// The teacher plays the streams of the students on stage and of every other publisher who is not a
// teacher; its own camera stream, announced back, is never played. A stream plays only when the
// stage allows it (D3, `mayPlay`); members' camera streams stop at maxInteractive.
#include "live/roles/StreamPlaying.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "media/OrviMediaManager.h"

#include <fmt/format.h>

namespace {

namespace playing = orvi::playing;

// Chooses which announced streams the teacher plays and follows each through to its tile.
// newSynPlayStreams goes through the media manager's whole list, while onStatusAdd handles one new
// stream; both ask mayPlay, respect a limit and pass the handlers built here. A success leads to
// playSuccess, which adds the tile and restores its place, and a failure leads to playError, which
// tries again. onStatusDelete stops the stream and takes its tile away.
playing::PlayOutcome outcomeOf(const std::weak_ptr<TeacherInteractiveViewController>& weak) {
    return {[weak](const playing::StreamStatus& status) {
                if (auto room = weak.lock()) room->playSuccess(status);
            },
            [weak](const playing::StreamStatus& status) {
                if (auto room = weak.lock()) room->playError(status);
            },
            [weak](const playing::StreamStatus& status) {
                if (auto room = weak.lock()) playing::adoptPlayed(*room, status);
            }};
}

}  // namespace

void TeacherInteractiveViewController::newSynPlayStreams() {
    saveMethodLog(fmt::format("MARK: -[TeacherInteractiveViewController newSynPlayStreams], {}", __LINE__));
    const auto streams = OrviMediaManager::sharedInstance()->getStreamArr();
    saveMethodLog(fmt::format("{} 路流", streams.size()));
    const auto outcome = outcomeOf(selfPtr());
    // Counts what this call queues, not what already plays. With maxInteractive at 6 and 8
    // suitable streams, the first 6 in list order are queued; skipped streams do not use up a
    // place.
    int64_t queued = 0;
    for (const auto& status : streams) {
        if (queued >= maxInteractive) break;
        if (status->stream_info.content_type != playing::kCameraContent ||
            playing::isTeacherStream(*status) || !mayPlay(*status))
            continue;
        playing::queuePlay(*this, status, outcome);
        ++queued;
    }
}

void TeacherInteractiveViewController::onStatusAdd(const Status& status) {
    if (status.tag != playing::kStreamTag) return;
    std::weak_ptr<TeacherInteractiveViewController> weak = selfPtr();
    addTaskToQueue([weak, status] {
        auto stream = playing::streamStatusOf(status);
        auto room = weak.lock();
        if (!stream || !room) return;
        // The own member is needed to recognise the teacher's own camera. If it cannot be read,
        // the stream is not played.
        playing::readSelfMember(*room, /*recordFailure=*/false,
                                [weak, stream](const std::optional<OrviUser>& self) {
                                    auto room = weak.lock();
                                    if (!room || !self) return;
                                    // Only the own camera stream is held back here; an own stream
                                    // of another content type goes on to the checks below.
                                    if (stream->stream_info.content_type == playing::kCameraContent &&
                                        stream->user_extend.user_id == self->user_id)
                                        return;
                                    // Checked after the member has been read, so the stage and the
                                    // limit count as they stand then, not as at the announcement.
                                    if (!room->mayPlay(*stream) || !playing::withinLimit(*room, *stream))
                                        return;
                                    playing::requestPlay(stream, outcomeOf(weak));
                                });
    });
}

void TeacherInteractiveViewController::playAnnouncedStreams() {
    newSynPlayStreams();
}

void TeacherInteractiveViewController::onStatusDelete(const Status& status) {
    auto stream = playing::streamStatusOf(status);
    if (!stream) return;
    std::weak_ptr<OVNewInteractiveView> view = interactiveView();
    // The tile is removed from stopStream's callback, with the view held weakly in case it is gone
    // by then.
    playing::stopStream(*this, stream, [view, stream] {
        if (auto v = view.lock()) v->removeStream(stream);
    });
    updateUserStatusWithDownStageWithStatus(*stream);
}

void TeacherInteractiveViewController::playSuccess(const std::shared_ptr<OrviStatus>& status) {
    saveMethodLog(fmt::format("MARK: -[TeacherInteractiveViewController playSuccess:], {}", __LINE__));
    // The tile must be in the main view before the stored layout is applied and a kept tile is
    // restored, since both place it.
    interactiveView()->addStream(status);
    updateUserStatusWithOnStageWithStatus(*status);
    recoverVideoSnapShot(true);
    playing::restoreKeptTile(*this, *status);
}

void TeacherInteractiveViewController::playError(const std::shared_ptr<OrviStatus>& status) {
    // The retry gets a fresh set of the same handlers, so another failure can come back here.
    playing::retryPlay(selfPtr(), status, outcomeOf(selfPtr()));
}
