#include "live/roles/MemberControl.h"

#include "foundation/controller/UIViewController+PushVC.h"
#include "live/room/InteractiveViewController.h"
#include "live/tools/OVMamberView.h"
#include "media/OrviMediaManager.h"
#include "media/V3_MediaManager.h"
#include "platform/core/Log.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "ui/popups/OVAlertView.h"

#include <fmt/printf.h>

namespace orvi {

namespace {
constexpr const char* kMemberControlTag = "MemberControl";
constexpr int32_t kUserExtendFailed = 1003;
}  // namespace

bool toggleMemberPrivilege(InteractiveViewController& room, const OVUserSelectStatu& member,
                           OVUserExtend::PrivilegeWriter writer, PrivilegeChanged changed) {
    auto rewrite = OVUserExtend::rewritePrivilege(member.user.user_extend, writer);
    if (!rewrite) {
        platform::logWarn(kMemberControlTag,
                          "the member's user extension is not a record; its privilege stays");
        return false;
    }
    auto users = OrviSDKManager::getUserManager();
    if (!users) return false;
    std::weak_ptr<InteractiveViewController> weak =
        std::static_pointer_cast<InteractiveViewController>(room.shared_from_this());
    users->update(member.user.session_id, rewrite->text,
                  ReceiptDelegate::init(
                      [weak, rewrite = *rewrite, changed = std::move(changed)](const std::any&) {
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
    return true;
}

StageChange toggleMemberStage(InteractiveViewController& room, const OVUserSelectStatu& member) {
    // The list hands over a copy of the member's entry: the entry itself takes the new flag.
    auto changed = member;
    changed.hasStream = !member.hasStream;
    auto rpc = OrviRpcIOManager::sharedInstance();
    if (member.hasStream) {
        room.updateUserStatusWithStat(changed);
        rpc->sendRpcOnStage(member.user, false, "", nullptr);
        return StageChange::TakenDown;
    }
    if (room.checkRemoteStudentStreamNum() == room.maxInteractive) {
        PushVC::showTextHUD(room, kStageFullText);
        return StageChange::StageFull;
    }
    room.updateUserStatusWithStat(changed);
    // The member publishes only after the invitation, so usually no played stream is theirs.
    const auto userId = member.userId();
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
    auto removed = [weak, user = member.user, removedText = std::move(removedText)](const std::any&) {
        auto self = weak.lock();
        if (!self) return;
        PushVC::showTextHUDInWindow(removedText);
        self->removeUserStatus(user);
        self->refreshOpenMemberList();
    };
    auto failed = [weak, failedText = std::move(failedText)](const std::string& error) {
        platform::logWarn(kMemberControlTag, "removal failed: {}", error);
        if (weak.lock()) PushVC::showTextHUDInWindow(failedText);
    };
    auto alert = OVAlertView::initAlertView(
        fmt::sprintf("您确定将 %s 移出课堂吗？", member.member().user_nickname), "确定", "取消",
        [user = member.user, removed = std::move(removed), failed = std::move(failed)] {
            OrviRpcIOManager::sharedInstance()->sendRpcKick(user, ReceiptDelegate::init(removed, failed));
        },
        nullptr);
    alert->showInView(room.view());
}

}  // namespace orvi
