/*
 * Carries out the three member actions of a controlling role (switching a privilege, changing the
 * stage, removing from the room) and keeps the local member entries in step with them. They differ
 * in when local state moves: a stage change marks the entry before its message goes out, a
 * privilege change refreshes the list after acceptance, and a removal drops the entry only after
 * success. A removal whose answer stays uncertain is handed to a watch, which decides from the
 * room's own member events and a time limit. Completions that touch the room hold it weakly and do
 * nothing once it is gone.
 */
#include "live/roles/MemberControl.h"

#include "foundation/controller/UIViewController+PushVC.h"
#include "live/room/InteractiveViewController.h"
#include "live/room/RoomTimings.h"
#include "live/tools/OVMamberView.h"
#include "media/OrviMediaManager.h"
#include "media/V3_MediaManager.h"
#include "platform/core/Log.h"
#include "platform/core/Timer.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "ui/popups/OVAlertView.h"

#include <fmt/printf.h>

namespace orvi {

namespace {
constexpr const char* kMemberControlTag = "MemberControl";
constexpr int32_t kUserExtendFailed = 1003;

// A removal the service did not confirm, settled by what the room shows next: the member's leave
// (or loss) within RoomTimings::unconfirmedRemovalSeconds confirms it; none by then means it did not happen
// (D11: the watch is bounded).
struct RemovalWatch {
    std::string sessionId;
    std::function<void()> removed;
    std::function<void()> failed;
    // Weak because the listener's blocks own this watch; a strong pointer back would keep both
    // alive in a cycle.
    std::weak_ptr<UserDelegate> listener;
    std::shared_ptr<platform::Timer> bound;
    bool settled = false;

    void settle(bool left) {
        // A leave, a loss of link and the timer can each arrive here. The first one wins, and the
        // flag is set before the outcome runs, so a second call cannot run another.
        if (settled) return;
        settled = true;
        if (bound) bound->invalidate();
        auto users = OrviSDKManager::getUserManager();
        if (auto l = listener.lock(); users && l) users->removeDelegate(l);
        platform::logInfo(kMemberControlTag, "unconfirmed removal of session {} settled: {}", sessionId,
                          left ? "the member left" : "the member stayed");
        (left ? removed : failed)();
    }
};

// Matches the session, not the user: the same person present under another session id does not
// count. Without a user manager the answer is false.
bool inRoom(const std::string& sessionId) {
    auto users = OrviSDKManager::getUserManager();
    if (!users) return false;
    for (const auto& user : users->getUserArr()) {
        if (user.session_id == sessionId) return true;
    }
    return false;
}

void watchRemoval(const std::string& sessionId, std::function<void()> removed, std::function<void()> failed) {
    auto users = OrviSDKManager::getUserManager();
    auto watch = std::make_shared<RemovalWatch>();
    watch->sessionId = sessionId;
    watch->removed = std::move(removed);
    watch->failed = std::move(failed);
    // No timer or listener exists yet, so this settles by running `removed` at once, before the
    // function returns.
    if (!users || !inRoom(sessionId)) return watch->settle(true);  // gone before the answer was due
    auto listener = std::make_shared<UserDelegate>();
    // The room reports every member's departure, so other sessions must be filtered out.
    const auto left = [watch](const User& user) {
        if (user.session_id == watch->sessionId) watch->settle(true);
    };
    listener->userOut = left;
    listener->userDisconnect = left;
    watch->listener = listener;
    users->addDelegate(listener);
    // Fires once and reads the member list again instead of assuming the member stayed, so a
    // departure that no event reported still counts as a removal.
    watch->bound =
        platform::Timer::scheduled(RoomTimings::current().unconfirmedRemovalSeconds, false,
                                   [watch](platform::Timer&) { watch->settle(!inRoom(watch->sessionId)); });
}
}  // namespace

bool toggleMemberPrivilege(InteractiveViewController& room, const OVUserSelectStatu& member,
                           OVUserExtend::PrivilegeWriter writer, PrivilegeChanged changed) {
    // Built from the extension in the caller's copy of the entry, not from a fresh look-up.
    auto rewrite = OVUserExtend::rewritePrivilege(member.user.user_extend, writer);
    if (!rewrite) {
        platform::logWarn(kMemberControlTag,
                          "the member's user extension is not a record; its privilege stays");
        return false;
    }
    auto users = OrviSDKManager::getUserManager();
    if (!users) return false;
    // Requires a room already owned by a shared_ptr.
    std::weak_ptr<InteractiveViewController> weak =
        std::static_pointer_cast<InteractiveViewController>(room.shared_from_this());
    users->update(member.user.session_id, rewrite->text,
                  Receipt<>::init(
                      [weak, rewrite = *rewrite, changed = std::move(changed)] {
                          auto self = weak.lock();
                          if (!self) return;
                          self->refreshOpenMemberList();
                          if (changed) changed(rewrite);
                      },
                      [weak](const std::string& error) {
                          auto self = weak.lock();
                          if (!self) return;
                          self->saveLog(2, kUserExtendFailed, error, InteractiveViewController::kGeneralLog);
                          self->uplog(InteractiveViewController::kGeneralLog);
                      }));
    // True means only that the request was handed over; acceptance or refusal arrives later in the
    // receipt.
    return true;
}

StageChange toggleMemberStage(InteractiveViewController& room, const OVUserSelectStatu& member) {
    // The list hands over a copy of the member's entry: the entry itself takes the new flag.
    auto changed = member;
    // Only the copy is flipped; `member.hasStream` keeps the old state and selects the branch
    // below.
    changed.hasStream = !member.hasStream;
    auto rpc = OrviRpcIOManager::sharedInstance();
    if (member.hasStream) {
        room.updateUserStatusWithStat(changed);
        rpc->sendRpcOnStage(member.user, false, "", nullptr);
        return StageChange::TakenDown;
    }
    // Tested before the entry is written, so a refusal leaves the flag as it was. With
    // maxInteractive 6, a count of 5 goes on to invite and a count of 6 is refused.
    if (room.checkRemoteStudentStreamNum() == room.maxInteractive) {
        PushVC::showTextHUD(room, kStageFullText);
        return StageChange::StageFull;
    }
    room.updateUserStatusWithStat(changed);
    // The member publishes only after the invitation, so usually no played stream is theirs.
    const auto userId = member.userId();
    // This key stays when no played stream matches. An empty user id matches nothing, so a stream
    // lacking an id is not mistaken for this member's.
    std::string key = V3_MediaManager::getStreamKey(0, 0);
    for (const auto& stream : OrviMediaManager::sharedInstance()->getStreamArr()) {
        if (stream && !userId.empty() && stream->user_extend.user_id == userId) {
            key = V3_MediaManager::getStreamKey(stream->stream_info.aid, stream->stream_info.vid);
            break;
        }
    }
    rpc->sendRpcOnStage(member.user, true, key, nullptr);
    return StageChange::Invited;
}

void confirmMemberRemoval(InteractiveViewController& room, const OVUserSelectStatu& member,
                          std::string removedText, std::string failedText) {
    std::weak_ptr<InteractiveViewController> weak =
        std::static_pointer_cast<InteractiveViewController>(room.shared_from_this());
    // Owns copies of the user and the text, since it runs long after `member` may have gone. It
    // serves both a confirmed answer and a watch that sees the member leave.
    auto removed = [weak, user = member.user, removedText = std::move(removedText)] {
        auto self = weak.lock();
        if (!self) return;
        PushVC::showTextHUDInWindow(removedText);
        self->removeUserStatus(user);
        self->refreshOpenMemberList();
    };
    auto failed = [weak, removed, user = member.user,
                   failedText = std::move(failedText)](const std::string& error) {
        if (!weak.lock()) return;
        // Splits a definite refusal, which ends here with the entry kept, from an answer that
        // leaves the outcome open.
        if (!OrviSDK::isUnconfirmed(error)) {
            platform::logWarn(kMemberControlTag, "removal failed: {}", error);
            PushVC::showTextHUDInWindow(failedText);
            return;
        }
        // The request may still reach the service: neither a success nor a failure yet.
        platform::logWarn(kMemberControlTag, "removal not confirmed: {}", error);
        // Shown before the watch starts, because the watch may report the removal immediately and
        // that notice has to come last.
        PushVC::showTextHUDInWindow(kRemovalUnconfirmedText);
        watchRemoval(user.session_id, removed, [weak, failedText] {
            if (weak.lock()) PushVC::showTextHUDInWindow(failedText);
        });
    };
    // Nothing is sent until the user confirms. `failed` already took its own copy of `removed`, so
    // both can be moved into the alert's block.
    auto alert = OVAlertView::initAlertView(
        fmt::sprintf("您确定将 %s 移出课堂吗？", member.member().user_nickname), "确定", "取消",
        [user = member.user, removed = std::move(removed), failed = std::move(failed)] {
            OrviRpcIOManager::sharedInstance()->sendRpcKick(user, Receipt<>::init(removed, failed));
        },
        nullptr);
    alert->showInView(room.view());
}

}  // namespace orvi
