// The teacher's member management from the member list: a member's microphone, brush and chat,
// the stage, removal, and the room-wide chat ban and mute.
#include "foundation/controller/UIViewController+PushVC.h"
#include "live/roles/MemberControl.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/tools/OVMamberView.h"
#include "platform/core/Log.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "sdk/v3/manager/ResponseUtils.h"

namespace {
// Carries out what the teacher chooses in the member list. showMember opens the list, and its
// action block leads through memberAction to one method per action. Changes to one member's
// privileges go through toggleMemberPrivilege, while the room-wide switches live in allBan and
// hasAllAudio, which change only once the server has accepted. Answers arrive later, so their
// handlers hold the controller weakly and drop the result when it is gone.
constexpr const char* kMembersTag = "TeacherMembers";
constexpr int32_t kMembersChatBanFailed = 1003;

// The notice of an accepted privilege change, on the teacher's view.
orvi::PrivilegeChanged showMembersNotice(std::weak_ptr<TeacherInteractiveViewController> weak) {
    // A rewrite may carry no notice, in which case the change goes through without a message.
    return [weak](const OVUserExtend::PrivilegeRewrite& rewrite) {
        auto room = weak.lock();
        if (room && rewrite.notice) PushVC::showTextHUD(*room, *rewrite.notice);
    };
}
}  // namespace

void TeacherInteractiveViewController::showMember() {
    logMark(__func__, __LINE__);
    auto list = OVMamberView::initWithFrame();
    // showRoomWideSwitches finds the open list again by this tag, so without it an accepted switch
    // would not show in the list.
    list->setTag(OVMamberView::kViewTag);
    list->setNum(userNumCount);
    list->setAllChatBan(allBan, hasAllAudio);
    std::weak_ptr<TeacherInteractiveViewController> weak = selfPtr();
    list->setActionBlock([weak](int64_t code, const OVUserSelectStatu& record, OVMemberTableViewCell&) {
        if (auto room = weak.lock()) room->memberAction(code, record);
    });
    // The list is filled before it is shown, so it does not appear empty first.
    updateMemberList(*list);
    list->showInView(view());
}

// The two room-wide actions and the video reset ignore the record. A code not named here does
// nothing.
void TeacherInteractiveViewController::memberAction(int64_t code, const OVUserSelectStatu& record) {
    switch (code) {
        case kMemberActionRemove:
            kickUser(record);
            break;
        case kMemberActionMic:
            enableMic(record);
            break;
        case kMemberActionStage:
            ownerInvited(record);
            break;
        case kMemberActionBrush:
            grantWithSelectUserStatus(record);
            break;
        case kMemberActionAllChatBan:
            allCanChat();
            break;
        case kMemberActionAllMute:
            allEnableMic();
            break;
        case kMemberActionVideoReset:
            videoReset();
            break;
        case kMemberActionChatBan:
            userChatBan(record);
            break;
        default:
            break;
    }
}

// Removal takes two steps: the teacher's own member is fetched, then its user_id is compared with
// the picked member's. If the own member cannot be fetched, the comparison is impossible and
// nobody is removed.
void TeacherInteractiveViewController::kickUser(const OVUserSelectStatu& record) {
    logMark(__func__, __LINE__);
    auto users = OrviSDKManager::getUserManager();
    if (!users) return;
    std::weak_ptr<TeacherInteractiveViewController> weak = selfPtr();
    users->getSelfUser(Receipt<User>::init(
        [weak, record](const User& self) {
            auto room = weak.lock();
            if (!room) return;
            // The teacher cannot remove itself.
            if (OVUserExtend::readMember(self.user_extend).user_id == record.userId()) return;
            orvi::confirmMemberRemoval(*room, record, "移除成功", "移除失败");
        },
        [](const std::string& error) {
            platform::logWarn(kMembersTag, "own member not found, no removal: {}", error);
        }));
}

void TeacherInteractiveViewController::enableMic(const OVUserSelectStatu& record) {
    logMark(__func__, __LINE__);
    // The privilege to change is picked by the writer argument; the brush grant and the chat ban
    // take the same path with a different writer.
    orvi::toggleMemberPrivilege(*this, record, OVUserExtend::PrivilegeWriter::MuteSwitch,
                                showMembersNotice(selfPtr()));
}

void TeacherInteractiveViewController::grantWithSelectUserStatus(const OVUserSelectStatu& record) {
    logMark(__func__, __LINE__);
    updateUserStatusWithStat(record);
    orvi::toggleMemberPrivilege(*this, record, OVUserExtend::PrivilegeWriter::BrushGrant,
                                showMembersNotice(selfPtr()));
}

// A chat ban is made in two steps: the ban request goes to the server first, and the member's
// stored privilege is toggled only after code 0 comes back.
void TeacherInteractiveViewController::userChatBan(const OVUserSelectStatu& record) {
    logMark(__func__, __LINE__);
    updateUserStatusWithStat(record);
    // This rewrite only tells which way the switch will go; its text is not sent from here. A
    // resulting value of 1 asks for the ban, a value of 0 asks to lift it.
    auto rewrite =
        OVUserExtend::rewritePrivilege(record.user.user_extend, OVUserExtend::PrivilegeWriter::ChatBan);
    if (!rewrite) {
        platform::logWarn(kMembersTag, "the member's user extension is not a record; no chat ban");
        return;
    }
    std::weak_ptr<TeacherInteractiveViewController> weak = selfPtr();
    OrviRpcIOManager::sharedInstance()->sendRpcOneBanWithRoomID(
        roomModel.room_id.value_or(""), rewrite->value != 0, record.userId(),
        [weak, record](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
            auto room = weak.lock();
            if (!room) return;
            // Any other code leaves the member's privilege as it was, so the stored state does not
            // claim a ban the server did not accept.
            if (ResponseUtils::getCode(reply) != 0) {
                // The reply as it came, or the transport's error.
                const std::string why = reply ? platform::jsonLogText(*reply)
                                              : (error ? error->description : std::string("no reply"));
                room->saveLog(2, kMembersChatBanFailed, why, kGeneralLog);
                room->uplog(kGeneralLog);
                return;
            }
            // The toggle gets the record captured at the press, the same one the requested value
            // was worked out from, so both steps start from the same state.
            orvi::toggleMemberPrivilege(*room, record, OVUserExtend::PrivilegeWriter::ChatBan,
                                        showMembersNotice(weak));
        });
}

void TeacherInteractiveViewController::ownerInvited(const OVUserSelectStatu& record) {
    logMark(__func__, __LINE__);
    switch (orvi::toggleMemberStage(*this, record)) {
        case orvi::StageChange::TakenDown:
            PushVC::showTextHUD(*this, "已下台");
            break;
        case orvi::StageChange::Invited:
            PushVC::showTextHUD(*this, "已上台");
            break;
        case orvi::StageChange::StageFull:
            // With the stage full nothing has changed, so the list is not refreshed and no notice
            // is shown from here.
            return;
    }
    refreshOpenMemberList();
}

void TeacherInteractiveViewController::allCanChat() {
    logMark(__func__, __LINE__);
    changeRoomWideSwitch(RoomWideSwitch::ChatBan);
}

void TeacherInteractiveViewController::allEnableMic() {
    logMark(__func__, __LINE__);
    changeRoomWideSwitch(RoomWideSwitch::Mute);
}

// Serves both switches. Nothing changes locally when the request is sent; a refusal is only logged
// and leaves the flag alone, so the next press asks for the same state again.
void TeacherInteractiveViewController::changeRoomWideSwitch(RoomWideSwitch which) {
    const bool chat = which == RoomWideSwitch::ChatBan;
    // Asked for the opposite of the switch as it stands: a second press before the answer asks
    // for the same state again rather than flipping it back.
    const bool on = !(chat ? allBan : hasAllAudio);
    std::weak_ptr<TeacherInteractiveViewController> weak = selfPtr();
    auto receipt = Receipt<>::init(
        [weak, chat, on] {
            auto room = weak.lock();
            if (!room) return;
            (chat ? room->allBan : room->hasAllAudio) = on;
            const char* notice =
                chat ? (on ? "全体禁言" : "取消全体禁言") : (on ? "全体静音" : "取消全体静音");
            PushVC::showTextHUD(*room, notice);
            room->showRoomWideSwitches();
        },
        [chat](const std::string& error) {
            platform::logWarn(kMembersTag, "room-wide {} not changed: {}", chat ? "chat ban" : "mute", error);
        });
    auto rpc = OrviRpcIOManager::sharedInstance();
    const auto roomId = roomModel.room_id.value_or("");
    // The receipt is moved into the one request that is sent and must not be used after this
    // choice.
    if (chat) {
        rpc->sendRpcAllBanWithRoomID(roomId, on, loginId(), std::move(receipt));
    } else {
        rpc->sendRpcAudioAllBanWithRoomID(roomId, on, loginId(), std::move(receipt));
    }
}

// With no list open there is nothing to redraw; showMember reads both flags when it next opens
// one.
void TeacherInteractiveViewController::showRoomWideSwitches() {
    if (auto list = view()->viewWithTag<OVMamberView>(OVMamberView::kViewTag)) {
        updateMemberList(*list);
        list->setAllChatBan(allBan, hasAllAudio);
    }
}
