/*
 * Turns a choice in the member list into an operation on that member. The list's action block
 * calls memberAction, whose switch picks a handler by code. Microphone, brush, chat-ban and stage
 * handlers pass the controller and the row's record on to shared functions in the orvi namespace,
 * so this class keeps no state of its own for them. Removal takes longer: look up the own user,
 * show a sheet, then confirm.
 */
#include "live/roles/AssitantInteractiveViewController.h"

#include "live/roles/MemberControl.h"
#include "live/tools/OVUserExtend.h"
#include "platform/device/Device.h"
#include "platform/ui/AlertController.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/ReceiptDelegate.h"

#include <fmt/format.h>

AssitantInteractiveViewController::AssitantInteractiveViewController(const RoomControllerStart& start)
    : FollowerInteractiveViewController(start, FollowerRole::Assistant) {}

AssitantInteractiveViewController::~AssitantInteractiveViewController() = default;

// The static cast holds because the object is this class. shared_from_this needs a shared_ptr that
// already owns the controller, so this must not be called from the constructor.
std::shared_ptr<AssitantInteractiveViewController> AssitantInteractiveViewController::selfPtr() {
    return std::static_pointer_cast<AssitantInteractiveViewController>(shared_from_this());
}

// ---- Member control ---------------------------------------------------------------------------------

void AssitantInteractiveViewController::methodLog(const char* name, int line) {
    // The name and line come from the caller, because __func__ and __LINE__ taken here would
    // describe this helper.
    saveMethodLog(fmt::format("MARK: -[AssitantInteractiveViewController {}], {}", name, line));
}

OVMamberView::ActionBlock AssitantInteractiveViewController::memberListActionBlock() {
    // Holding the block does not keep the controller alive; an action arriving after its release
    // is dropped.
    std::weak_ptr<AssitantInteractiveViewController> weak = selfPtr();
    return [weak](int64_t code, const OVUserSelectStatu& record, OVMemberTableViewCell& row) {
        if (auto room = weak.lock()) room->memberAction(code, record, row);
    };
}

void AssitantInteractiveViewController::memberAction(int64_t code, const OVUserSelectStatu& record,
                                                     platform::View& row) {
    switch (code) {
        case kMemberActionRemove:
            // Removal alone needs the row, as the anchor of its sheet.
            kickUser(record, row);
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
        case kMemberActionChatBan:
            userChatBan(record);
            break;
        default:
            break;
    }
}

void AssitantInteractiveViewController::enableMic(const OVUserSelectStatu& record) {
    methodLog(__func__, __LINE__);
    orvi::toggleMemberPrivilege(*this, record, OVUserExtend::PrivilegeWriter::MuteSwitch);
}

void AssitantInteractiveViewController::grantWithSelectUserStatus(const OVUserSelectStatu& record) {
    methodLog(__func__, __LINE__);
    // Comes before the toggle here and in userChatBan; enableMic goes straight to the toggle.
    updateUserStatusWithStat(record);
    orvi::toggleMemberPrivilege(*this, record, OVUserExtend::PrivilegeWriter::BrushGrant);
}

void AssitantInteractiveViewController::userChatBan(const OVUserSelectStatu& record) {
    methodLog(__func__, __LINE__);
    updateUserStatusWithStat(record);
    orvi::toggleMemberPrivilege(*this, record, OVUserExtend::PrivilegeWriter::ChatBan);
}

void AssitantInteractiveViewController::ownerInvited(const OVUserSelectStatu& record) {
    methodLog(__func__, __LINE__);
    orvi::toggleMemberStage(*this, record);
}

void AssitantInteractiveViewController::kickUser(const OVUserSelectStatu& record, platform::View& row) {
    methodLog(__func__, __LINE__);
    const auto member = record.member();
    auto sheet = platform::AlertController::create(member.user_nickname, std::nullopt,
                                                   platform::AlertControllerStyle::ActionSheet);
    auto users = OrviSDKManager::getUserManager();
    if (!users) return;
    std::weak_ptr<AssitantInteractiveViewController> weak = selfPtr();
    std::weak_ptr<platform::View> weakRow = row.shared_from_this();
    // The reply may run after this method has returned, so it copies the record, shares the sheet
    // and holds controller and row weakly.
    users->getSelfUser(Receipt<User>::init(
        [weak, weakRow, sheet, record](const User& ownUser) {
            auto room = weak.lock();
            if (!room) return;
            const auto* self = &ownUser;
            const auto memberId = record.userId();
            // Both sides are user ids, the own one read from the user extension: own "22" against
            // row "35" offers removal, "22" against "22" leaves just the cancel action.
            if (OVUserExtend::readMember(self->user_extend).user_id != memberId) {
                // The handler captures the weak pointer, not the locked room, so the sheet does
                // not keep the controller alive while it waits for a tap.
                sheet->addAction(platform::AlertAction::create(kRemoveTitle,
                                                               platform::AlertActionStyle::Default,
                                                               [weak, record](platform::AlertAction&) {
                                                                   if (auto room = weak.lock())
                                                                       room->confirmKick(record);
                                                               }));
            }
            sheet->addAction(platform::AlertAction::create("取消", platform::AlertActionStyle::Cancel));
            if (platform::Device::current().idiom() == platform::DeviceIdiom::Pad) {
                if (auto anchor = weakRow.lock()) {
                    // The rectangle is in the anchor's own coordinates, so view and bounds must be
                    // set together.
                    sheet->popoverSourceView = anchor;
                    sheet->popoverSourceRect = anchor->bounds();
                }
            }
            room->presentViewController(sheet, true);
        },
        nullptr));
}

void AssitantInteractiveViewController::confirmKick(const OVUserSelectStatu& record) {
    orvi::confirmMemberRemoval(*this, record, kRemoved, kRemoveFailed);
}
