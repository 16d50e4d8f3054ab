// The signed-in user as the sign-in reply gives it under "user"; every field is text, a missing
// key gives the empty text.
#pragma once

#include "platform/json/RecordFields.h"

#include <string>

struct OrviSysUserModel {
    std::string phone_num;
    std::string user_area;
    std::string user_avatar_url;
    std::string user_birthday;
    std::string user_id;
    std::string user_nickname;
    std::string user_room_max_user_num;
    std::string user_sex;

    using Self = OrviSysUserModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(phone_num), ORVI_FIELD(user_area), ORVI_FIELD(user_avatar_url),
                                   ORVI_FIELD(user_birthday), ORVI_FIELD(user_id), ORVI_FIELD(user_nickname),
                                   ORVI_FIELD(user_room_max_user_num), ORVI_FIELD(user_sex));
    }
};
