// Changing a member's privileges from the member list, as the teacher and the assistant do: the
// member's user extension is rewritten in one flag and sent to the signalling service, which hands
// it to every member of the room (the member's own client applies it from the user-changed push).
//
//   orvi::toggleMemberPrivilege(*room, record, OVUserExtend::PrivilegeWriter::ChatBan,
//                               [](const OVUserExtend::PrivilegeRewrite& r) { /* r.notice */ });
//
// Main thread.
#pragma once

#include "live/room/OVUserExtend.h"
#include "live/tools/OVUserSelectStatu.h"

#include <functional>

class InteractiveViewController;

namespace orvi {

using PrivilegeChanged = std::function<void(const OVUserExtend::PrivilegeRewrite&)>;

// Sends the member's rewritten user extension. Accepted (main queue): the room's open member list
// (tag 2000) is refreshed, then `changed` runs with the rewrite. Refused: an error record 1003 with
// the SDK's text and an upload of "General.log"; nothing changes locally. A member whose extension
// is not a record is not rewritten (logged): sending would wipe the member for everybody. The
// completions hold the room weakly. False when nothing was sent.
bool toggleMemberPrivilege(InteractiveViewController& room, const OVUserSelectStatu& member,
                           OVUserExtend::PrivilegeWriter writer, PrivilegeChanged changed = {});

}  // namespace orvi
