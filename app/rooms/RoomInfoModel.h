// A plain record of one room and the user it belongs to, with the field names of the room record
// (OVRoomModel). Nothing fills or reads it yet; the record mapper fills each field from the key of
// its own name.
//
//   auto info = RoomInfoModel::modelWithJSON(reply);   // nothing for a value that is no object
#pragma once

#include "platform/json/RecordMapper.h"

#include <optional>
#include <string>

struct RoomInfoModel {
    using Text = std::optional<std::string>;

    Text room_description;
    Text phone_num;
    Text organization_id;
    Text room_name;
    Text room_id;
    Text user_nickname;
    Text user_id;
    Text user_birthday;
    Text user_sex;
    Text room_alias;
    Text flag_password;
    Text room_create_time;

    static std::optional<RoomInfoModel> modelWithJSON(const platform::Json& value);

    using Self = RoomInfoModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(room_description), ORVI_FIELD(phone_num),
                                   ORVI_FIELD(organization_id), ORVI_FIELD(room_name), ORVI_FIELD(room_id),
                                   ORVI_FIELD(user_nickname), ORVI_FIELD(user_id), ORVI_FIELD(user_birthday),
                                   ORVI_FIELD(user_sex), ORVI_FIELD(room_alias), ORVI_FIELD(flag_password),
                                   ORVI_FIELD(room_create_time));
    }
};
