// The record of one class (a chapter of a course) as the service describes it. Built by the model
// mapper from service replies; its key map fills the room_* fields from the service's course keys,
// so one key fills two fields where a field of the key's own name exists ("course_chapter_id" fills
// the text `room_id` and the integer `course_chapter_id`). Numbers given for text fields become
// their decimal text, texts given for number fields their number; absent keys leave texts nil and
// numbers 0. Only part of the record is kept by keyed archiving (see encodeWithCoder).
#pragma once

#include "platform/json/RecordMapper.h"
#include "platform/storage/KeyedArchive.h"

#include <cstdint>
#include <optional>
#include <string>

struct OVRoomModel {
    using Text = std::optional<std::string>;

    Text user_nickname;
    Text room_type;        // "course_type_id"
    Text room_encryption;  // "course_chapter_encryption"
    Text user_identity;
    Text room_sdk_id;
    Text room_alias;  // "course_chapter_alias"
    Text room_create_time;
    Text room_description;
    Text user_room_max_user_num;
    Text phone_num;
    Text room_id;  // "course_chapter_id"
    Text user_id;  // "course_create_user_id"
    Text user_birthday;
    Text user_sex;
    Text room_name;  // "course_chapter_title"
    Text role;
    Text user_area;
    Text user_avatar_url;
    Text teacher_nickame;
    Text room_img_url;                    // "course_thumb_url"
    Text room_like_num;                   // "course_like_num"
    Text room_password;                   // "pwd"
    platform::Json room_role_encryption;  // list of {room_encryption_role_id, room_encryption_value}
    bool isSelect = false;
    int64_t auto_record = 0;
    Text course_create_user_num;
    Text speaker_user_name;
    Text speaker_user_num;
    Text assistant_user_num;
    platform::Json assistant_users;
    Text pwd;
    Text course_chapter_pwd;
    Text content;
    int32_t now_price = 0;
    int64_t course_id = 0;
    Text course_title;
    Text course_chapter_title;
    Text course_code;
    Text course_thumb_url;
    int32_t course_original_price = 0;
    int32_t course_now_price = 0;  // hundredths of the currency unit
    int32_t course_share_prime_price = 0;
    Text course_type_name;
    int64_t course_create_user_id = 0;
    int64_t course_create_time = 0;
    int64_t course_share_time = 0;
    int32_t course_is_shared = 0;
    int32_t course_is_series = 0;
    int32_t course_like_num = 0;
    int32_t course_chapter_num = 0;
    int64_t course_chapter_id = 0;
    bool course_is_finished = false;
    int32_t course_chapter_index = 0;
    int64_t course_chapter_start_time = 0;  // seconds since 1970 UTC
    int64_t course_chapter_end_time = 0;    // seconds since 1970 UTC; 0: no end time
    int64_t course_money_rate_id = 0;
    int64_t course_join_end_time = 0;
    int64_t course_encryption = 0;
    Text series_course_title;
    Text course_introduce;
    Text course_extend;
    int32_t encryption = 0;
    int32_t course_chapter_encryption = 0;
    Text course_chapter_speaker_user_name;
    Text course_chapter_speaker_user_id;
    Text course_chapter_type;
    Text course_chapter_alias;
    Text auto_upstage;  // "2": students and assistants go on stage right after the room login
    int32_t ordered = 0;

    // Class status codes.
    static constexpr int kInProgress = 0;
    static constexpr int kNotBegun = 1;
    static constexpr int kEnded = 2;
    static constexpr int kNoEndTime = 3;
    // The status now (shared Clock): 3 without an end time; 2 from the second of the end time on;
    // 1 before the start time; otherwise 0.
    int courseStatus() const;

    // The record in a service reply object; nothing for any other value.
    static std::optional<OVRoomModel> modelWithJSON(const platform::Json& value);

    static constexpr std::string_view archiveClassName = "OVRoomModel";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    void initWithCoder(const platform::KeyedUnarchiver& coder);

    using Self = OVRoomModel;
    static constexpr auto fields() {
        return platform::fieldList(
            ORVI_FIELD(user_nickname), ORVI_FIELD_KEY(room_type, "course_type_id"),
            ORVI_FIELD_KEY(room_encryption, "course_chapter_encryption"), ORVI_FIELD(user_identity),
            ORVI_FIELD(room_sdk_id), ORVI_FIELD_KEY(room_alias, "course_chapter_alias"),
            ORVI_FIELD(room_create_time), ORVI_FIELD(room_description), ORVI_FIELD(user_room_max_user_num),
            ORVI_FIELD(phone_num), ORVI_FIELD_KEY(room_id, "course_chapter_id"),
            ORVI_FIELD_KEY(user_id, "course_create_user_id"), ORVI_FIELD(user_birthday), ORVI_FIELD(user_sex),
            ORVI_FIELD_KEY(room_name, "course_chapter_title"), ORVI_FIELD(role), ORVI_FIELD(user_area),
            ORVI_FIELD(user_avatar_url), ORVI_FIELD(teacher_nickame),
            ORVI_FIELD_KEY(room_img_url, "course_thumb_url"),
            ORVI_FIELD_KEY(room_like_num, "course_like_num"), ORVI_FIELD_KEY(room_password, "pwd"),
            ORVI_FIELD(room_role_encryption), ORVI_FIELD(isSelect), ORVI_FIELD(auto_record),
            ORVI_FIELD(course_create_user_num), ORVI_FIELD(speaker_user_name), ORVI_FIELD(speaker_user_num),
            ORVI_FIELD(assistant_user_num), ORVI_FIELD(assistant_users), ORVI_FIELD(pwd),
            ORVI_FIELD(course_chapter_pwd), ORVI_FIELD(content), ORVI_FIELD(now_price), ORVI_FIELD(course_id),
            ORVI_FIELD(course_title), ORVI_FIELD(course_chapter_title), ORVI_FIELD(course_code),
            ORVI_FIELD(course_thumb_url), ORVI_FIELD(course_original_price), ORVI_FIELD(course_now_price),
            ORVI_FIELD(course_share_prime_price), ORVI_FIELD(course_type_name),
            ORVI_FIELD(course_create_user_id), ORVI_FIELD(course_create_time), ORVI_FIELD(course_share_time),
            ORVI_FIELD(course_is_shared), ORVI_FIELD(course_is_series), ORVI_FIELD(course_like_num),
            ORVI_FIELD(course_chapter_num), ORVI_FIELD(course_chapter_id), ORVI_FIELD(course_is_finished),
            ORVI_FIELD(course_chapter_index), ORVI_FIELD(course_chapter_start_time),
            ORVI_FIELD(course_chapter_end_time), ORVI_FIELD(course_money_rate_id),
            ORVI_FIELD(course_join_end_time), ORVI_FIELD(course_encryption), ORVI_FIELD(series_course_title),
            ORVI_FIELD(course_introduce), ORVI_FIELD(course_extend), ORVI_FIELD(encryption),
            ORVI_FIELD(course_chapter_encryption), ORVI_FIELD(course_chapter_speaker_user_name),
            ORVI_FIELD(course_chapter_speaker_user_id), ORVI_FIELD(course_chapter_type),
            ORVI_FIELD(course_chapter_alias), ORVI_FIELD(auto_upstage), ORVI_FIELD(ordered));
    }
};
