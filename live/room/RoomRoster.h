// The roles a room record vouches for (D3), as the SDK's classroom dispatcher takes them
// (`OrviRpcIOManager::setRoomRoles`, user id → 1 teacher, 3 assistant, 6 creator).
//
// The record names its creator by user id (`course_create_user_id`) and by user number
// (`course_create_user_num`), its teacher by user number (`speaker_user_num`, or by id where
// `course_chapter_speaker_user_id` is given) and its assistants by user number only
// (`assistant_users`). The SDK knows members by user id, so a number counts once it maps to an id:
// the creator's number to the creator's id, and the own member's number (the signed-in user's
// phone number) to its own id. The own member's role from the role look-up is added for itself.
//
// A roster demotes every member it does not name, so it is all or nothing: when the record names
// no teacher, gives no list of assistants, or names a teacher or assistant whose id cannot be found, the
// roster is empty and the roles the service assigned at room login decide alone.
#pragma once

#include "foundation/records/OVRoomModel.h"

#include <cstdint>
#include <map>
#include <string>

namespace orvi {

struct RosterSelf {
    std::string userId;       // the id the own member logs into the room with
    std::string userNumber;   // the signed-in user's number (phone); empty in app-URL rooms
    int64_t vouchedRole = 0;  // the role the role look-up gave; 0 when none did
};

std::map<std::string, int32_t> roomRoster(const OVRoomModel& room, const RosterSelf& self);

}  // namespace orvi
