// The user's membership: its id and end. The mine tab only learns whether the user is a member;
// nothing fills this record yet.
#pragma once

#include <cstdint>

struct OVMemberModel {
    int64_t member_id = 0;
    int64_t expire_time = 0;
};
