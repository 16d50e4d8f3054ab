// One entry of the room's member-state list: a member's SDK room user record and the classroom
// flags the member list groups and draws by. Entries are matched to members by the `user_id` of the
// user extension; replacing `user` (after the member's extension changed) keeps the flags.
#pragma once

#include "live/tools/OVPrivilege.h"
#include "sdk/v3/manager/OrviUser.h"
#include "sdk/v3/manager/User.h"

#include <cstdint>
#include <string>

struct OVUserSelectStatu {
    User user;                      // user_extend: the member's user extension text
    int64_t cupCount = 0;           // trophy count (only the tool-state record uses it)
    bool isHansUp = false;          // hand raised
    bool audioStatus = false;       // microphone switch
    bool videoStatus = false;       // video switch
    bool grantStatus = false;       // brush grant
    bool allMuteStatus = false;     // room-wide mute as it applies to the member
    bool videoResetStatus = false;  // no behaviour
    bool hasStream = false;         // on stage
    bool isOneBan = false;          // no behaviour

    // The member read from the user extension (role 0 and no id when it does not read).
    OrviUser member() const;
    // The member's `user_id`, compared as text.
    std::string userId() const { return member().user_id; }
    // The member's privileges; all 0 without a privilege object.
    OVPrivilege privilege() const { return OVPrivilege::fromValue(member().privilege); }
};
