// The signed-in user's record inside the session. Mapped from the service's JSON with key
// replacements (property → key, see fields()), written and read as a nine-key dictionary, and
// archived under sixteen keys.
#pragma once

#include "platform/json/RecordMapper.h"
#include "platform/storage/KeyedArchive.h"

#include <cstdint>
#include <optional>
#include <string>

struct OVUser {
    using Text = std::optional<std::string>;

    int64_t employeeTeacherNum = 0;
    Text phoneNum;
    Text userBirthday;
    int64_t userId = 0;
    int64_t userIdentity = 0;
    Text userNickname;
    int64_t userSex = 0;
    int64_t numType = 0;
    Text userAvatar;
    int64_t userArea = 0;
    Text user_name;
    int64_t user_room_max_user_num = 0;
    int64_t organization_id = 0;
    Text employee_teacher_num;
    Text user_create_id;
    Text user_extends;

    bool operator==(const OVUser&) const = default;

    // Dictionary form: nine keys ("employee_teacher_num", "phone_num", "user_birthday", "user_id",
    // "user_identity", "user_nickname", "user_sex", "user_area", "user_avatar_url"). Reading skips
    // null values; a value that is not a dictionary gives an empty user. Writing leaves out empty
    // texts.
    static OVUser initWithDictionary(const platform::Json& dictionary);
    platform::Json toDictionary() const;

    // A copy of twelve properties; user_name, user_room_max_user_num, organization_id and
    // employee_teacher_num stay empty.
    OVUser copy() const;

    static constexpr std::string_view archiveClassName = "OVUser";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    void initWithCoder(const platform::KeyedUnarchiver& coder);

    using Self = OVUser;
    static constexpr auto fields() {
        return platform::fieldList(
            ORVI_FIELD_KEY(employeeTeacherNum, "employee_teacher_num"), ORVI_FIELD_KEY(phoneNum, "phone_num"),
            ORVI_FIELD_KEY(userBirthday, "user_birthday"), ORVI_FIELD_KEY(userId, "user_id"),
            ORVI_FIELD_KEY(userIdentity, "user_identity"), ORVI_FIELD_KEY(userNickname, "user_nickname"),
            ORVI_FIELD_KEY(userSex, "user_sex"), ORVI_FIELD_KEY(numType, "num_type"),
            ORVI_FIELD_KEY(userAvatar, "user_avatar_url"), ORVI_FIELD_KEY(userArea, "user_area"),
            ORVI_FIELD(user_name), ORVI_FIELD(user_room_max_user_num), ORVI_FIELD(organization_id),
            ORVI_FIELD(employee_teacher_num), ORVI_FIELD(user_create_id), ORVI_FIELD(user_extends));
    }
};
