/*
 * Converts a user record between its three forms: the struct in memory, a JSON dictionary and a
 * keyed archive. The dictionary pair covers only part of the fields and the archive pair covers
 * every field, so a user that goes through the dictionary comes back without user_extends, numType
 * and the others outside it. Each writer has a reader that must use the same keys and value kinds.
 * The session class calls these from its own matching methods.
 */
#include "foundation/session/OVUser.h"

#include "foundation/tools/ModelMapping.h"

OVUser OVUser::initWithDictionary(const platform::Json& dictionary) {
    OVUser user;
    if (!dictionary.is_object()) return user;
    // An absent key and a null value both leave the field at its default, so a field that reads 0
    // or nothing does not tell whether the key was there.
    auto read = [&](const char* key, auto&& apply) {
        auto it = dictionary.find(key);
        if (it != dictionary.end() && !it->is_null()) apply(*it);
    };
    read("employee_teacher_num", [&](const auto& v) { user.employeeTeacherNum = orvi::integerValue(v); });
    read("phone_num", [&](const auto& v) { user.phoneNum = orvi::textValue(v); });
    read("user_birthday", [&](const auto& v) { user.userBirthday = orvi::textValue(v); });
    read("user_id", [&](const auto& v) { user.userId = orvi::integerValue(v); });
    read("user_identity", [&](const auto& v) { user.userIdentity = orvi::integerValue(v); });
    read("user_nickname", [&](const auto& v) { user.userNickname = orvi::textValue(v); });
    read("user_sex", [&](const auto& v) { user.userSex = orvi::integerValue(v); });
    read("user_area", [&](const auto& v) { user.userArea = orvi::integerValue(v); });
    read("user_avatar_url", [&](const auto& v) { user.userAvatar = orvi::textValue(v); });
    return user;
}

platform::Json OVUser::toDictionary() const {
    platform::Json out = platform::Json::object();
    // Absent and empty texts are both left out, so an empty phone number comes back from
    // initWithDictionary as nothing, while the integers are written even when 0.
    auto text = [&](const char* key, const Text& value) {
        if (value && !value->empty()) out[key] = *value;
    };
    out["employee_teacher_num"] = employeeTeacherNum;
    text("phone_num", phoneNum);
    text("user_birthday", userBirthday);
    out["user_id"] = userId;
    out["user_identity"] = userIdentity;
    text("user_nickname", userNickname);
    out["user_sex"] = userSex;
    out["user_area"] = userArea;
    text("user_avatar_url", userAvatar);
    return out;
}

// A field added to the struct must be added here by hand, or the copy keeps its default.
OVUser OVUser::copy() const {
    OVUser c;
    c.employeeTeacherNum = employeeTeacherNum;
    c.phoneNum = phoneNum;
    c.userBirthday = userBirthday;
    c.userId = userId;
    c.userIdentity = userIdentity;
    c.userNickname = userNickname;
    c.userSex = userSex;
    c.userArea = userArea;
    c.userAvatar = userAvatar;
    c.user_create_id = user_create_id;
    c.user_extends = user_extends;
    c.numType = numType;
    return c;
}

void OVUser::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeInteger(employeeTeacherNum, "employee_teacher_num");
    coder.encodeString(user_extends, "user_extends");
    coder.encodeString(phoneNum, "phone_num");
    coder.encodeString(userBirthday, "user_birthday");
    coder.encodeInteger(userId, "user_id");
    coder.encodeInteger(userIdentity, "user_identity");
    coder.encodeString(userNickname, "user_nickname");
    coder.encodeInteger(userSex, "user_sex");
    coder.encodeInteger(userArea, "user_area");
    coder.encodeString(userAvatar, "user_avatar_url");
    coder.encodeString(user_create_id, "user_create_id");
    coder.encodeString(user_name, "user_name");
    coder.encodeInteger(user_room_max_user_num, "user_room_max_user_num");
    coder.encodeInteger(organization_id, "organization_id");
    // The key differs from the field name because "employee_teacher_num" already holds the integer
    // employeeTeacherNum in the same archive; sharing it would mix a text with a number.
    coder.encodeString(employee_teacher_num, "Organization_employee_teacher_num");
    coder.encodeInteger(numType, "num_type");
}

// Changing a key or a kind here without encodeWithCoder would lose the value of archives already
// on disk.
void OVUser::initWithCoder(const platform::KeyedUnarchiver& coder) {
    employeeTeacherNum = coder.decodeInteger("employee_teacher_num");
    user_extends = coder.decodeString("user_extends");
    phoneNum = coder.decodeString("phone_num");
    userBirthday = coder.decodeString("user_birthday");
    userId = coder.decodeInteger("user_id");
    userIdentity = coder.decodeInteger("user_identity");
    userNickname = coder.decodeString("user_nickname");
    userSex = coder.decodeInteger("user_sex");
    userArea = coder.decodeInteger("user_area");
    userAvatar = coder.decodeString("user_avatar_url");
    user_create_id = coder.decodeString("user_create_id");
    user_name = coder.decodeString("user_name");
    user_room_max_user_num = coder.decodeInteger("user_room_max_user_num");
    organization_id = coder.decodeInteger("organization_id");
    employee_teacher_num = coder.decodeString("Organization_employee_teacher_num");
    numType = coder.decodeInteger("num_type");
}
