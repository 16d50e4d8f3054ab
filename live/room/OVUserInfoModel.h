// Room and user fields of a service reply, all texts but the nested configuration (read from an
// object, or a JSON text holding one). A record definition: nothing in the client fills it yet.
#pragma once

#include "live/room/OVUserConfigJson.h"
#include "platform/json/RecordFields.h"

#include <optional>
#include <string>

struct OVUserInfoModel {
    using Text = std::optional<std::string>;

    Text room_description;
    Text phone_num;
    Text organization_id;
    Text room_name;
    Text room_id;
    Text role;
    Text user_nickname;
    Text user_id;
    Text user_birthday;
    Text user_sex;
    Text room_alias;
    Text room_create_time;
    Text room_ban;
    Text room_ban_json;
    Text user_area;
    Text room_type;
    Text room_encryption;
    Text user_identity;
    Text room_sdk_id;
    Text user_avatar_url;
    Text user_room_max_user_num;
    Text relationship_room_role_user_room_id;
    Text room_like_num;
    Text room_sign_json;
    std::optional<OVUserConfigJson> user_config_json;

    using Self = OVUserInfoModel;
    static constexpr auto fields() {
        return platform::fieldList(
            ORVI_FIELD(room_description), ORVI_FIELD(phone_num), ORVI_FIELD(organization_id),
            ORVI_FIELD(room_name), ORVI_FIELD(room_id), ORVI_FIELD(role), ORVI_FIELD(user_nickname),
            ORVI_FIELD(user_id), ORVI_FIELD(user_birthday), ORVI_FIELD(user_sex), ORVI_FIELD(room_alias),
            ORVI_FIELD(room_create_time), ORVI_FIELD(room_ban), ORVI_FIELD(room_ban_json),
            ORVI_FIELD(user_area), ORVI_FIELD(room_type), ORVI_FIELD(room_encryption),
            ORVI_FIELD(user_identity), ORVI_FIELD(room_sdk_id), ORVI_FIELD(user_avatar_url),
            ORVI_FIELD(user_room_max_user_num), ORVI_FIELD(relationship_room_role_user_room_id),
            ORVI_FIELD(room_like_num), ORVI_FIELD(room_sign_json), ORVI_FIELD(user_config_json));
    }
};
