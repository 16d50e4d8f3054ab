// What the teacher and the assistant share of their member control: a member's privileges (the
// member's user extension is rewritten in one flag and sent to the signalling service, which hands
// it to every member of the room; the member's own client applies it from the user-changed push),
// the stage, and the removal.
//
//   orvi::toggleMemberPrivilege(*room, record, OVUserExtend::PrivilegeWriter::ChatBan,
//                               [](const OVUserExtend::PrivilegeRewrite& r) { /* r.notice */ });
//
// Main thread.
#pragma once

#include "live/tools/OVUserExtend.h"
#include "live/tools/OVUserSelectStatu.h"

#include <functional>

class InteractiveViewController;

namespace orvi {

// The refusal of an invitation while the stage is full (the limit is the room's maxInteractive).
inline constexpr const char* kStageFullText = "台上学生已满，最多可以与6位学生视频互动！";

using PrivilegeChanged = std::function<void(const OVUserExtend::PrivilegeRewrite&)>;

// Sends the member's rewritten user extension. Accepted (main queue): the room's open member list
// (tag 2000) is refreshed, then `changed` runs with the rewrite. Refused: an error record 1003 with
// the SDK's text and an upload of "General.log"; nothing changes locally. A member whose extension
// is not a record is not rewritten (logged): sending would wipe the member for everybody. The
// completions hold the room weakly. False when nothing was sent.
bool toggleMemberPrivilege(InteractiveViewController& room, const OVUserSelectStatu& member,
                           OVUserExtend::PrivilegeWriter writer, PrivilegeChanged changed = {});

// What a stage action did.
enum class StageChange { TakenDown, Invited, StageFull };
// Takes an on-stage member down (1041 and 1006, no stream id), or invites one (1040 "startSpeak_" +
// user id and 1005 to the member's session, with the stream key of the member's played stream or
// "0_0"), unless the room's streams of members who are not teachers number exactly maxInteractive:
// then kStageFullText is shown and nothing is sent. The room's entry of the member takes the new
// on-stage flag at once; the list is not refreshed.
StageChange toggleMemberStage(InteractiveViewController& room, const OVUserSelectStatu& member);

// The notice of a removal whose answer did not come while the request may still reach the service.
inline constexpr const char* kRemovalUnconfirmedText = "移除未确认，请稍候";

// Asks "您确定将 <nickname> 移出课堂吗？" in the room's view ("确定", "取消"). Confirmed, the member is
// removed (1015 to its session); once the service took it, `removedText` shows in the window, the
// member's entry goes and the open member list is refreshed. A removal that fails shows
// `failedText` in the window and keeps the entry (logged with the SDK's error), so the teacher
// learns that the member is still in the class. One that timed out (or lost its connection) may
// still be delivered: kRemovalUnconfirmedText shows, and the member's leave or loss within
// RoomTimings::unconfirmedRemovalSeconds settles it as removed (as above); a member still in the room then
// settles it as failed.
void confirmMemberRemoval(InteractiveViewController& room, const OVUserSelectStatu& member,
                          std::string removedText, std::string failedText);

}  // namespace orvi
