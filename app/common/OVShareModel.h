// What a share needs: the room-share reply's fields (every one a text, its JSON key the field's
// name). Made from the reply of "room/share/content.do" by name; the image message reads
// room_img_url first and share_img second; the poster screen fills room_name and user_nickname.
#pragma once

#include "platform/json/RecordMapper.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct OVShareModel {
    using Text = std::optional<std::string>;

    Text data_url;
    Text phone_num;
    Text room_alias;
    Text room_create_time;
    Text room_description;
    Text room_encryption;
    Text room_id;
    Text room_img_url;
    Text room_like_num;
    Text room_name;
    Text room_sdk_id;
    Text room_sign_json;
    Text room_type;
    Text share_type;
    Text user_area;
    Text user_avatar_url;
    Text user_birthday;
    Text user_id;
    Text user_nickname;
    Text user_room_max_user_num;
    Text user_sex;
    Text share_url;
    Text share_img;
    Text share_title;
    Text share_content;

    // The record in a reply object by field name (numbers become their decimal text); nothing for
    // anything but an object.
    static std::optional<OVShareModel> modelWithJSON(const platform::Json& reply);

    // Sends the record's image to WeChat, a chat (index 0) or the Moments (1): the image at
    // room_img_url (else share_img) as JPEG at quality 0.1 with a thumbnail of at most 3000 bytes;
    // without an image, the "icon_logo" thumbnail and no image data. A progress HUD covers
    // `superView` while the image is fetched. The alias is not used (callers pass "").
    void selectIndex(int64_t index, const std::string& roomAlias,
                     const std::shared_ptr<platform::View>& superView) const;

    using Self = OVShareModel;
    static constexpr auto fields() {
        return platform::fieldList(
            ORVI_FIELD(data_url), ORVI_FIELD(phone_num), ORVI_FIELD(room_alias), ORVI_FIELD(room_create_time),
            ORVI_FIELD(room_description), ORVI_FIELD(room_encryption), ORVI_FIELD(room_id),
            ORVI_FIELD(room_img_url), ORVI_FIELD(room_like_num), ORVI_FIELD(room_name),
            ORVI_FIELD(room_sdk_id), ORVI_FIELD(room_sign_json), ORVI_FIELD(room_type),
            ORVI_FIELD(share_type), ORVI_FIELD(user_area), ORVI_FIELD(user_avatar_url),
            ORVI_FIELD(user_birthday), ORVI_FIELD(user_id), ORVI_FIELD(user_nickname),
            ORVI_FIELD(user_room_max_user_num), ORVI_FIELD(user_sex), ORVI_FIELD(share_url),
            ORVI_FIELD(share_img), ORVI_FIELD(share_title), ORVI_FIELD(share_content));
    }
};
