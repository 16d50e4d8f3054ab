// The student's, the assistant's and the listener's reconnection.
#include "foundation/controller/UIViewController+PushVC.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/tools/OVUserExtend.h"
#include "media/OrviMediaManager.h"
#include "platform/core/DispatchQueue.h"

namespace {

constexpr const char* kReconnectionOffStageHud = "你已被下台";

}  // namespace

void FollowerInteractiveViewController::onSelfDisconnect() {
    interactiveView()->startOfflineTime();
}

void FollowerInteractiveViewController::onSelfConnect(const Room& room) {
    if (isLeaving()) return;
    const auto main = interactiveView();
    main->stopOfflineTime();
    replaceUserStatuList();
    refreshOpenMemberList();
    seedStage(room, /*firstLogin=*/false);
    synSnapShot(room);
    snapshotClearVideo();
    synPlayStreams();
    recoverVideoSnapShot(false);
    snapshotClearFile();
    main->recoverySnapShot();
    if (!takesTheStage()) return;

    // The stage snapshots, newest first, so that the take-down compared below is the latest one.
    const auto plan = orvi::SnapshotReplay::fromRoom(room);
    orvi::SnapshotReplay stages;
    stages.startSpeak = orvi::newestFirst(plan.startSpeak);
    stages.stopSpeak = orvi::newestFirst(plan.stopSpeak);
    const auto stage = stages.stageFor(loginId());
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    fetchRoomStatus([weak, stage](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
        platform::dispatchMain([weak, reply = std::move(reply), stage] {
            if (auto self = weak.lock()) self->resumeStage(reply, stage);
        });
    });
}

void FollowerInteractiveViewController::resumeStage(const std::optional<platform::Json>& reply,
                                                    const orvi::SnapshotReplay::Stage& stage) {
    if (isLeaving()) return;
    applyRoomStatus(reply);
    if (stage.start) {
        publish();
        isUP = true;
        noteStageInvitation(stage.start->add_time);
    }
    // A take-down stored before the last invitation this member obeyed is stale: the take-down is
    // stored under a name the publisher does not delete, so it outlives a re-invitation.
    const bool takenDown = stage.stop && !(stage.stop->add_time < lastStageInvitation);
    if (takenDown) {
        PushVC::showTextHUD(*this, kReconnectionOffStageHud);
        stopPublish();
    }
    if (!stage.start && !takenDown) reannounceOwnStream();
}

void FollowerInteractiveViewController::reannounceOwnStream() {
    auto facade = OrviMediaManager::sharedInstance();
    if (!facade->isPublish()) return;
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    // A failed announcement is neither reported nor retried.
    facade->reConnectPublish(Receipt<std::string>::init(
        [weak](const std::string& /*statusId*/) {
            platform::dispatchMain([weak] {
                auto self = weak.lock();
                if (!self || !self->audioAllBan) return;
                self->rewriteOwnRecord(nullptr, [](const std::string& member) -> std::optional<std::string> {
                    auto rewrite = OVUserExtend::rewritePrivilege(
                        member, OVUserExtend::PrivilegeWriter::RoomWideMute, /*roomWideMuteOn=*/true);
                    if (!rewrite) return std::nullopt;
                    return rewrite->text;
                });
            });
        },
        [](const std::string&) {}));
}
