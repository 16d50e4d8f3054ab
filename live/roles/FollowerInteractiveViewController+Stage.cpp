// On-stage publishing of the student and the assistant: the on-stage RPCs, the own publication with
// its retries, leaving the stage, and the settings panel's video switch.
#include "foundation/controller/UIViewController+PushVC.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/RoleControllers.h"
#include "live/room/EitherReceipt.h"
#include "live/room/OVLiveSetting.h"
#include "live/tools/OVChatModel.h"
#include "live/tools/OVMamberView.h"
#include "live/tools/OVUserExtend.h"
#include "media/OrviMediaManager.h"
#include "media/V3_MediaManager.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "sdk/NSObject+ParserModel.h"
#include "sdk/OrviSDKManager.h"

#include <fmt/format.h>

namespace {

constexpr const char* kStageTag = "stage";
constexpr double kPublishRetrySeconds = 2.0;
// published() refills the counter with this value, and each failure that schedules a retry lowers
// it by one. publishFailed() gives up when it finds the counter below zero.
constexpr int64_t kPublishRetries = 3;
constexpr int64_t kFollowerHoverType = 1;
constexpr int32_t kPublishedCode = 621;
constexpr int32_t kUserLookupFailedCode = 1002;
constexpr int32_t kUserUpdateFailedCode = 1003;
constexpr int32_t kPublishFailedCode = 1011;
constexpr const char* kOnStageHud = "你已被上台";
constexpr const char* kOffStageHud = "你已被下台";
constexpr const char* kGaveUpHud = "尝试3次发布失败，请检查本地网络是否正常";

// The published status as the 621 record carries it: its view as the empty text.
std::string publishedRecord(const OrviStatus& status) {
    platform::Json record = ParserModel::parserToDic(status);
    record["view"] = "";
    // A record that cannot be turned into text is logged as an empty object, so the 621 entry
    // still goes out.
    return ParserModel::dicToJsonString(record).value_or("{}");
}

// The own record's rewrite for one privilege change.
std::function<std::optional<std::string>(const std::string&)> privilegeChange(
    OVUserExtend::PrivilegeWriter writer, bool roomWideMuteOn = false) {
    // The writer and the flag are captured by value because the rewrite runs later, when the user
    // lookup answers. An empty result makes rewriteOwnRecord() send nothing.
    return [writer, roomWideMuteOn](const std::string& member) -> std::optional<std::string> {
        auto rewrite = OVUserExtend::rewritePrivilege(member, writer, roomWideMuteOn);
        if (!rewrite) return std::nullopt;
        return rewrite->text;
    };
}

// The work is done when this returns, on either path, so callers may capture locals by reference.
// The direct call matters: a synchronous dispatch to the main queue from the main thread would
// deadlock.
void onMain(const std::function<void()>& work) {
    if (platform::RunLoop::isMainThread())
        work();
    else
        platform::DispatchQueue::main()->sync(work);
}

}  // namespace

const FollowerInteractiveViewController::StageTexts& FollowerInteractiveViewController::stageTexts(
    FollowerRole role) {
    // Both tables are static, so the returned reference stays valid for good. Any role but the
    // assistant gets the student's entry. The two flags decide whether a failed publish is logged
    // and whether the own tile goes before or after the stop is answered.
    static const StageTexts student{"发布失败，2秒后尝试重新播放", "学生推流失败", true, false};
    static const StageTexts assistant{"发布失败，2秒后尝试重新发布", "助教推流失败", false, true};
    return role == FollowerRole::Assistant ? assistant : student;
}

void FollowerInteractiveViewController::logStage(const char* method, int line) {
    saveMethodLog(fmt::format("MARK: -[{} {}], {}", className(), method, line));
}

// ---- On-stage RPCs ------------------------------------------------------------------------------

void FollowerInteractiveViewController::receiveRpcOnStage(const Rpc& rpc, bool on) {
    if (!takesTheStage()) return;
    if (on) {
        // The time noted here is what resumeStage() weighs a stored take-down against after a
        // reconnection. With an invitation at 200, a take-down stored at 150 is stale and skipped,
        // while one stored at 200 or later still takes the member off the stage.
        noteStageInvitation(static_cast<double>(rpc.add_time));
        PushVC::showTextHUD(*this, kOnStageHud);
        publish();  // on the main thread: it has sent its request (or refused) when it returns
        // This has to be set before published() checks it on the main thread, otherwise the new
        // publication counts as off stage and is stopped at once.
        isUP = true;
    } else {
        PushVC::showTextHUD(*this, kOffStageHud);
        stopPublish();
    }
}

void FollowerInteractiveViewController::receiveRpcOnStageError(const Rpc& rpc) {
    if (followerRole() != FollowerRole::Assistant) return;
    // The text arrives with the RPC and its length is not known here, so it is cut before it goes
    // into the HUD.
    PushVC::showTextHUD(*this, OVChatModel::cutToUnits(rpc.message, OVChatModel::kMaxNoticeUnits));
}

// ---- Publishing ---------------------------------------------------------------------------------

void FollowerInteractiveViewController::publish() {
    logStage("publish", __LINE__);
    // Retries and the video switch also come through here, so a member who was disabled in the
    // meantime is stopped at this point without touching the claim below.
    if (!takesTheStage() || isDisable) return;
    // The task queue and the main thread both start publishes: only one of them may go on.
    bool idle = false;
    // The claim is held until published() or publishFailed() clears it on the main thread. A call
    // that comes in between returns without a request and is not queued for later.
    if (!isPublishing.compare_exchange_strong(idle, true)) return;
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    // The media facade is a main-thread object.
    onMain([&] {
        // The video and camera flags are read when the request is sent. Changing them later does
        // not alter a running publication, which is why changePublish() stops and publishes again.
        orvi::publishOwnStream(roomModel.room_id.value_or(""), hasPublishVideo, isFrontCamera,
                               Receipt<std::shared_ptr<OrviStatus>>::init(
                                   [weak](const std::shared_ptr<OrviStatus>& status) {
                                       auto self = weak.lock();
                                       if (self && status) self->published(status);
                                   },
                                   [weak](const std::string& error) {
                                       if (auto self = weak.lock()) self->publishFailed(error);
                                   }));
    });
}

// The microphone, the log entry and the snapshot call are handled straight away on the answering
// thread. The controller's state and its views change only in the main-thread block that follows.
void FollowerInteractiveViewController::published(const std::shared_ptr<OrviStatus>& status) {
    auto facade = OrviMediaManager::sharedInstance();
    // A user who switched the own microphone off stays muted in the new publication.
    facade->enableMicMute(!hasSelfPublishMic);
    saveLog(1, kPublishedCode, publishedRecord(*status), kGeneralLog);
    if (auto rpcs = OrviRpcIOManager::sharedInstance())
        rpcs->onStageDeleteSnapshot(status->user_extend.user_id, nullptr);
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    platform::dispatchMain([weak, status] {
        auto self = weak.lock();
        if (!self) return;
        // Stored before the isUP check because stopPublish() and stopped() take the tile and the
        // stream key from it. Without it the early stop below would have no publication to name.
        self->selfTempStatus = status;
        // Gives back the claim taken in publish(). If it stayed set, every later publish would
        // return without sending anything.
        self->isPublishing = false;
        self->rePublishTime = kPublishRetries;
        // Taken off the stage while this publication was under way (the take-down found nothing
        // to stop yet): it is stopped at once rather than left running off stage.
        if (!self->isUP) {
            self->stopPublish();
            return;
        }
        OrviMediaManager::sharedInstance()->changePublisRotateCapturedFramesRotate(90);
        self->interactiveView()->addStream(status);
        // Marks the own entry on stage and refreshes a shown member list.
        self->updateUserStatusWithOnStageWithStatus(*status);
        self->syncSettingsPanel(true);
        // audioAllBan comes from the last applied room status. Without a room-wide mute the own
        // record needs no second rewrite.
        if (!self->audioAllBan) return;
        // The room sees a new publisher under a room-wide mute muted.
        self->rewriteOwnRecord(
            nullptr, privilegeChange(OVUserExtend::PrivilegeWriter::RoomWideMute, /*roomWideMuteOn=*/true));
    });
}

// Logging depends on the role and happens at once. The counter, the HUD and the retry are left to
// the main thread, where published() changes the same state.
void FollowerInteractiveViewController::publishFailed(const std::string& error) {
    const StageTexts& texts = stageTexts(followerRole());
    if (texts.logsFailures) {
        saveLog(2, kPublishFailedCode, error, kGeneralLog);
        uplog(kGeneralLog);
    }
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    platform::dispatchMain([weak] {
        auto self = weak.lock();
        if (!self) return;
        const StageTexts& texts = stageTexts(self->followerRole());
        self->isPublishing = false;
        // The check comes before the decrement, so a failure that finds 0 still schedules a retry
        // and leaves -1. The failure after that ends here, tells the room and schedules nothing
        // more.
        if (self->rePublishTime < 0) {
            // Given up: the counter stays negative until a publish succeeds, so the next failure
            // gives up at once.
            PushVC::showTextHUD(*self, kGaveUpHud);
            if (auto rpcs = OrviRpcIOManager::sharedInstance())
                rpcs->sendRpcOnStageError(texts.failureRpc, nullptr);
            return;
        }
        PushVC::showTextHUD(*self, texts.retryHud);
        --self->rePublishTime;
        // The retry goes through publish() and so passes its checks again. It does not look at
        // isUP: a member taken off the stage during the wait is caught in published(). The weak
        // pointer keeps the timer from holding the controller alive.
        platform::Clock::shared().schedule(kPublishRetrySeconds, platform::DispatchQueue::main(), [weak] {
            if (auto room = weak.lock()) room->publish();
        });
    });
}

// ---- Leaving the stage --------------------------------------------------------------------------

void FollowerInteractiveViewController::stopPublish() {
    logStage("stopPublish", __LINE__);
    if (!takesTheStage()) return;
    // One role loses its tile here, before the stop is answered; the other keeps it until
    // stopped() runs. Both places need selfTempStatus, which only stopped() clears.
    if (stageTexts(followerRole()).removesTileAtOnce) interactiveView()->removeStream(selfTempStatus);
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    auto answered = [weak] {
        if (auto self = weak.lock()) self->stopped();
    };
    auto facade = OrviMediaManager::sharedInstance();
    if (facade->isPublish()) {
        // Success and failure of the stop lead to the same callback, so the clean-up in stopped()
        // does not depend on how the stop went.
        facade->stopPulish(orvi::either<std::shared_ptr<platform::View>>(answered));
    } else {
        // The facade answers nothing when it has no stream to stop; that counts as a failed stop,
        // so the take-down snapshot ("stopSpeak_0_0" without a publication) still goes.
        platform::dispatchMain(answered);
    }
    // Cleared now rather than in stopped(), so a publication still under way finds the member off
    // stage when it succeeds.
    isUP = false;
    // Back to the defaults for the next time on stage. Otherwise published() would mute a new
    // publication because of a choice made in the last one. The settings panel is synced
    // afterwards because it shows these values.
    hasSelfPublishMic = true;
    hasPublishVideo = true;
    hasPublishAudio = true;
    syncSettingsPanel(false);
    // Leaving the stage withdraws the brush, granted or not.
    rewriteOwnRecord(
        [weak](const User& own) {
            // Runs as soon as the own user is fetched, before the privilege change is worked out,
            // so the on-stage mark goes even if no change can be sent.
            if (auto self = weak.lock()) self->updateUserStatusWithDownStageWithUser(own);
        },
        privilegeChange(OVUserExtend::PrivilegeWriter::OffStage));
    interactiveView()->setHoverButtonType(kFollowerHoverType);
    interactiveView()->closeBrush();
}

void FollowerInteractiveViewController::stopped() {
    // Without a stored status both ids are 0, and the key is built from those zeros.
    const int64_t aid = selfTempStatus ? selfTempStatus->stream_info.aid : 0;
    const int64_t vid = selfTempStatus ? selfTempStatus->stream_info.vid : 0;
    if (auto rpcs = OrviRpcIOManager::sharedInstance())
        rpcs->downStageDeleteSnapshot(V3_MediaManager::getStreamKey(aid, vid), nullptr);
    if (!stageTexts(followerRole()).removesTileAtOnce) interactiveView()->removeStream(selfTempStatus);
    // Cleared last, since the stream key and the late tile removal above both read it.
    selfTempStatus = nullptr;
}

// ---- Video switch -------------------------------------------------------------------------------

void FollowerInteractiveViewController::changePublishVideoStat() {
    logStage("changePublishVideoStat", __LINE__);
    if (!takesTheStage()) return;
    // Only the flag changes here; the camera follows once changePublish() has published again with
    // it.
    hasPublishVideo = !hasPublishVideo;
    changePublish();
}

void FollowerInteractiveViewController::changePublish() {
    logStage("changePublish", __LINE__);
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    // The stop and the new publish are separate tasks in this order, and the first waits for the
    // stop. isUP stays as it is, unlike in stopPublish(), so published() keeps the new stream. The
    // tile is removed because published() adds one for the new status.
    addTaskToQueue([weak] {
        orvi::stopOwnStreamAndWait(weak, [weak] {
            if (auto self = weak.lock()) self->interactiveView()->removeStream(self->selfTempStatus);
        });
    });
    addTaskToQueue([weak] {
        // This starts on the task queue, not the main thread; publish() moves its media request
        // over by itself.
        if (auto self = weak.lock()) self->publish();
    });
}

// ---- Shared steps -------------------------------------------------------------------------------

void FollowerInteractiveViewController::syncSettingsPanel(bool enabled) {
    // A view outside a window or a closed panel leaves nothing to update. The values live in the
    // controller, so nothing is lost.
    auto* window = view()->window();
    if (!window) return;
    auto panel = window->viewWithTag<OVLiveSetting>(OVLiveSetting::kWindowTag);
    if (!panel) return;
    panel->setVideoValue(hasPublishVideo, hasSelfPublishMic, isFrontCamera);
    panel->setFunctionBtn(enabled);
}

void FollowerInteractiveViewController::rewriteOwnRecord(
    std::function<void(const User&)> fetched,
    std::function<std::optional<std::string>(const std::string&)> rewrite) {
    // Looks up the own user, passes it to the optional fetched step, turns its extension text into
    // the new one and sends that as an update. It returns before the answers arrive, so callers
    // must not count on the change being made.
    auto users = OrviSDKManager::getUserManager();
    if (!users) return;
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    users->getSelfUser(Receipt<User>::init(
        [weak, fetched, rewrite](const User& ownUser) {
            auto self = weak.lock();
            if (!self) return;
            const auto* own = &ownUser;
            if (fetched) fetched(*own);
            auto text = rewrite(own->user_extend);
            // Text that cannot be rewritten is left alone rather than replaced, and the stored
            // record stays as it was.
            if (!text) {
                platform::logWarn(kStageTag,
                                  "the own user extension is not a record: no privilege change sent");
                return;
            }
            auto users = OrviSDKManager::getUserManager();
            if (!users) return;
            users->update(own->session_id, *text,
                          Receipt<>::init(
                              [weak] {
                                  // An open member list is refreshed only after the update has
                                  // succeeded.
                                  if (auto self = weak.lock()) self->refreshOpenMemberList();
                              },
                              [weak](const std::string& error) {
                                  if (auto self = weak.lock()) {
                                      self->saveLog(2, kUserUpdateFailedCode, error, kGeneralLog);
                                      self->uplog(kGeneralLog);
                                  }
                              }));
        },
        [weak](const std::string& error) {
            // When the lookup fails, neither the fetched step nor the rewrite runs. The change is
            // logged and dropped, not retried.
            if (auto self = weak.lock()) {
                self->saveLog(2, kUserLookupFailedCode, error, kGeneralLog);
                self->uplog(kGeneralLog);
            }
        }));
}
