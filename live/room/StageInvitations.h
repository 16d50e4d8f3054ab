// Who is on stage by the word of a member who commands the room (D3), and which "stream" statuses
// the room therefore plays.
//
// A member is on stage by invitation from the moment a teacher, assistant or creator sends 1040
// ({"user_id": …}, stored as "startSpeak_" + user id) until the take-down 1041 names it. Each room
// login adds what the stored stage records say (only those the replay accepted): a member named by
// a "startSpeak_" record newer than every "stopSpeak_" record that names it; what this member saw
// before a reconnection stays. The SDK has already refused a 1040 or 1041 from any other sender.
//
// The publisher deletes its "startSpeak_" record once it publishes, so a member who comes into the
// room cannot learn how the streams already announced got on stage: at its first login it takes
// their owners (by their records in the room) as on stage, until a take-down names them. A member
// who was there when a stream was announced plays it only by the rules below.
//
// A "stream" status is judged by its owner's member record as the service keeps it, not by the
// member record the publisher wrote into the status: shared media plays only from a member who
// commands the room; any other stream from a member who commands, from one on stage by
// invitation, or, in a room whose record puts every student and assistant on stage at the login
// (auto_upstage "2"), from anyone but a listener. A status whose owner is not among the room's
// members plays nothing.
//
// Main thread.
#pragma once

#include "live/board/SnapshotReplay.h"
#include "media/OrviStatus.h"
#include "sdk/v3/manager/OrviUser.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvi {

class StageInvitations {
public:
    void seed(const SnapshotReplay& plan);
    // The owners of the streams announced before the member's first login (see above).
    void acceptAnnounced(const std::vector<std::string>& userIds);
    // A checked 1040 (`on`) or 1041 with its message.
    void apply(std::string_view message, bool on);
    bool invited(const std::string& userId) const { return !userId.empty() && ids_.contains(userId); }
    // The user id a stage message names; empty when it names nobody.
    static std::string userIdOf(std::string_view message);

private:
    std::set<std::string> ids_;
};

// The owner of a status as the room's member list holds it; nothing when it is not a member.
std::optional<OrviUser> ownerOf(const Status& status);

// Whether the room plays the stream (see above).
bool mayPlayStream(const OrviStatus& stream, const std::optional<OrviUser>& owner,
                   const StageInvitations& stage, bool everyoneOnStage);

}  // namespace orvi
