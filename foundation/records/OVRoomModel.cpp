/*
 * Derives a class's status from its start and end times, builds the record from service JSON, and
 * saves and restores part of it through a keyed archive. The mapper reads the service's keys,
 * while the archive uses the field names themselves, so the two forms are not interchangeable.
 * encodeWithCoder and initWithCoder must stay in step: a field added to one needs the same key and
 * kind in the other.
 */
#include "foundation/records/OVRoomModel.h"

#include "foundation/tools/ModelMapping.h"
#include "platform/core/Clock.h"

int OVRoomModel::courseStatus() const {
    const double now = static_cast<double>(platform::Clock::shared().wallMs()) / 1000.0;
    // Must come first: an end time of 0 would otherwise pass the next test and read as ended.
    if (course_chapter_end_time == 0) return kNoEndTime;
    // Tested before the start time, so a class whose end has passed is ended even if its start
    // lies later.
    if (static_cast<double>(course_chapter_end_time) - now <= 0) return kEnded;
    if (now < static_cast<double>(course_chapter_start_time)) return kNotBegun;
    return kInProgress;
}

std::optional<OVRoomModel> OVRoomModel::modelWithJSON(const platform::Json& value) {
    // The orvi:: prefix is needed, since the bare name would find this member instead of the
    // mapper's template.
    return orvi::modelWithJSON<OVRoomModel>(value);
}

// Fields not listed here, such as course_id, course_chapter_id, the prices and auto_upstage, are
// lost in an archive; the chapter's id survives only as the text room_id.
void OVRoomModel::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeString(user_nickname, "user_nickname");
    coder.encodeString(room_type, "room_type");
    coder.encodeString(room_encryption, "room_encryption");
    coder.encodeString(user_identity, "user_identity");
    coder.encodeString(room_sdk_id, "room_sdk_id");
    coder.encodeString(room_alias, "room_alias");
    coder.encodeString(room_create_time, "room_create_time");
    coder.encodeString(room_description, "room_description");
    coder.encodeString(user_room_max_user_num, "user_room_max_user_num");
    coder.encodeString(phone_num, "phone_num");
    coder.encodeString(room_id, "room_id");
    coder.encodeString(user_id, "user_id");
    coder.encodeString(user_birthday, "user_birthday");
    coder.encodeString(user_sex, "user_sex");
    coder.encodeString(room_name, "room_name");
    coder.encodeString(role, "role");
    coder.encodeString(user_area, "user_area");
    coder.encodeString(user_avatar_url, "user_avatar_url");
    coder.encodeString(teacher_nickame, "teacher_nickame");
    coder.encodeString(room_img_url, "room_img_url");
    coder.encodeString(room_like_num, "room_like_num");
    coder.encodeString(room_password, "room_password");
    // A null list writes no key, and initWithCoder turns the absent key back into null.
    if (!room_role_encryption.is_null()) coder.encodeJson(room_role_encryption, "room_role_encryption");
    coder.encodeBool(isSelect, "isSelect");
    // Mapped from the same service key as room_img_url, yet stored separately, because decoding
    // does not derive one from the other.
    coder.encodeString(course_thumb_url, "course_thumb_url");
    coder.encodeString(speaker_user_name, "speaker_user_name");
    coder.encodeString(course_title, "course_title");
    coder.encodeInteger(course_create_time, "course_create_time");
    coder.encodeInteger(course_chapter_end_time, "course_chapter_end_time");
    coder.encodeInteger(course_chapter_start_time, "course_chapter_start_time");
    coder.encodeInteger(course_encryption, "course_encryption");
    coder.encodeBool(course_is_finished, "course_is_finished");
    coder.encodeInteger(course_chapter_encryption, "course_chapter_encryption");
    coder.encodeString(course_chapter_speaker_user_name, "course_chapter_speaker_user_name");
}

// Assigns only the archived fields; the rest keep what the object held before, so decode into a
// fresh record to have them at their defaults.
void OVRoomModel::initWithCoder(const platform::KeyedUnarchiver& coder) {
    user_nickname = coder.decodeString("user_nickname");
    room_type = coder.decodeString("room_type");
    room_encryption = coder.decodeString("room_encryption");
    user_identity = coder.decodeString("user_identity");
    room_sdk_id = coder.decodeString("room_sdk_id");
    room_alias = coder.decodeString("room_alias");
    room_create_time = coder.decodeString("room_create_time");
    room_description = coder.decodeString("room_description");
    user_room_max_user_num = coder.decodeString("user_room_max_user_num");
    phone_num = coder.decodeString("phone_num");
    room_id = coder.decodeString("room_id");
    user_id = coder.decodeString("user_id");
    user_birthday = coder.decodeString("user_birthday");
    user_sex = coder.decodeString("user_sex");
    room_name = coder.decodeString("room_name");
    role = coder.decodeString("role");
    user_area = coder.decodeString("user_area");
    user_avatar_url = coder.decodeString("user_avatar_url");
    teacher_nickame = coder.decodeString("teacher_nickame");
    room_img_url = coder.decodeString("room_img_url");
    room_like_num = coder.decodeString("room_like_num");
    room_password = coder.decodeString("room_password");
    room_role_encryption = coder.decodeJson("room_role_encryption").value_or(platform::Json());
    isSelect = coder.decodeBool("isSelect");
    course_thumb_url = coder.decodeString("course_thumb_url");
    speaker_user_name = coder.decodeString("speaker_user_name");
    course_title = coder.decodeString("course_title");
    course_create_time = coder.decodeInteger("course_create_time");
    course_chapter_end_time = coder.decodeInteger("course_chapter_end_time");
    course_chapter_start_time = coder.decodeInteger("course_chapter_start_time");
    course_encryption = coder.decodeInteger("course_encryption");
    course_is_finished = coder.decodeBool("course_is_finished");
    // The archive hands integers back wider than this field. A value written by encodeWithCoder
    // came from an int32_t, so narrowing it loses nothing.
    course_chapter_encryption = static_cast<int32_t>(coder.decodeInteger("course_chapter_encryption"));
    course_chapter_speaker_user_name = coder.decodeString("course_chapter_speaker_user_name");
}
