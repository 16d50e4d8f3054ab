// The SDK's description of a member, carried as JSON text in a User's user_extend and decoded by
// field name: keys without a field are ignored, fields without a key stay empty (so sessionId stays
// empty for the room controllers' user-extend record). `privilege` holds any JSON value (in the
// user-extend record an object with person_mute, person_authorization, person_cup, speak).
#pragma once

#include "platform/json/Json.h"
#include "platform/json/RecordMapper.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct OrviUser {
    std::string user_id;
    int32_t role = 0;  // 1 teacher, 2 and 5 student, 3 assistant, 4 listener, 6 creator
    std::string user_nickname;
    std::string user_avatar;
    std::string sessionId;
    std::string login_id;
    platform::Json privilege;
    std::string session_token;
    std::string version_code;
    std::string device;
    std::string os;
    std::string sdk;

    // Sets every field but user_avatar from the arguments, in this order.
    static OrviUser initWithUserId(std::string userId, int32_t role, std::string userNickname,
                                   std::string sessionId, std::string loginId, platform::Json privilege,
                                   std::string sessionToken, std::string versionCode, std::string device,
                                   std::string os, std::string sdk);

    // Decodes a user_extend text; nothing when it is not a JSON object.
    static std::optional<OrviUser> fromUserExtend(std::string_view userExtend);

    using Self = OrviUser;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(user_id), ORVI_FIELD(role), ORVI_FIELD(user_nickname),
                                   ORVI_FIELD(user_avatar), ORVI_FIELD(sessionId), ORVI_FIELD(login_id),
                                   ORVI_FIELD(privilege), ORVI_FIELD(session_token), ORVI_FIELD(version_code),
                                   ORVI_FIELD(device), ORVI_FIELD(os), ORVI_FIELD(sdk));
    }
};
