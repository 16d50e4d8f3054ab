// The assistant's room controller (role 3; the class name is spelled so): a follower that goes on
// stage and controls the members from its member list (mute, grant, invite, take down, chat ban,
// removal) and receives the on-stage error message.
//
//   AssitantInteractiveViewController.cpp   member control
//
// Main thread.
#pragma once

#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/MemberControl.h"

class AssitantInteractiveViewController : public FollowerInteractiveViewController {
public:
    explicit AssitantInteractiveViewController(const RoomControllerStart& start);
    ~AssitantInteractiveViewController() override;
    std::string className() const override { return "AssitantInteractiveViewController"; }

    // ---- Member control ------------------------------------------------------------------------
    static constexpr const char* kStageFull = orvi::kStageFullText;
    static constexpr const char* kRemoveTitle = "移除课堂";
    static constexpr const char* kRemoved = "移出成功";
    static constexpr const char* kRemoveFailed = "移出失败";

    // A member-list action (`OVMemberAction`): remove, microphone, stage, brush and chat ban; the
    // teacher's room-wide ones (all-chat-ban, all-mute, video reset) and other codes do nothing.
    void memberAction(int64_t code, const OVUserSelectStatu& record, platform::View& row);
    // Toggles the member's microphone mute; no notice (the list shows it at its next refresh).
    void enableMic(const OVUserSelectStatu& record);
    // Takes an on-stage member down, or invites one while the stage is not full. The member-state
    // entry's on-stage flag changes at once; the list is not refreshed.
    void ownerInvited(const OVUserSelectStatu& record);
    // Toggles the brush grant; no notice.
    void grantWithSelectUserStatus(const OVUserSelectStatu& record);
    // Toggles the chat ban in the member's user extension only; no notice.
    void userChatBan(const OVUserSelectStatu& record);
    // An action sheet titled with the member's nickname ("移除课堂" unless it is the own row,
    // "取消"), anchored to the row on a tablet; "移除课堂" asks for confirmation, then sends the
    // removal. Nothing shows when the own member cannot be looked up.
    void kickUser(const OVUserSelectStatu& record, platform::View& row);

private:
    std::shared_ptr<AssitantInteractiveViewController> selfPtr();

    // ---- Member control ------------------------------------------------------------------------
    OVMamberView::ActionBlock memberListActionBlock() override;
    void methodLog(const char* name, int line);
    // The confirmation of a removal, and the removal itself.
    void confirmKick(const OVUserSelectStatu& record);
};
