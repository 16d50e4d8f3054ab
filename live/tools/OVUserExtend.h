// The user extension this client sends with its room login: a JSON object that the signalling
// service stores with the member and hands, unchanged, to every member of the room. Keys are the
// field names; an absent text is left out, an empty text written as "", `sdk` and `role` as numbers,
// `privilege` as a nested object.
//
// `session_token` stays on the record (the builders fill it from the signalling session) but is
// never serialised: the text reaches every other member, so it carries no token and holds twelve
// keys at most. The room login body carries the session's token on its own (the SDK adds it).
//
// Readers turn a member's text into the SDK's `OrviUser` (room_name and channel are dropped, a
// numeric sdk becomes its decimal text). A privilege change rewrites the text through `OrviUser`.
#pragma once

#include "foundation/records/OVRoomModel.h"
#include "foundation/session/OVUser.h"
#include "live/tools/OVURLRoomInfoModel.h"
#include "platform/json/Json.h"
#include "platform/json/RecordMapper.h"
#include "sdk/v3/manager/OrviUser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct OVUserExtend {
    using Text = std::optional<std::string>;

    static constexpr int32_t kSdkIOS = 4;  // the client platform code this client sends

    int32_t sdk = 0;
    int32_t role = 0;  // 1 teacher, 2 student, 3 assistant, 4 listener, 5 white-list student (URL entry)
    Text user_id;
    Text user_nickname;
    Text user_avatar;
    Text login_id;
    Text room_name;
    platform::Json privilege;  // the login privilege object; null = absent
    Text session_token;        // not serialised (see above)
    Text version_code;
    Text os;
    Text device;
    Text channel;  // the media namespace; nothing in the room reads it

    // An empty record whose channel is `OVApiRoomInManager` `userChannel`.
    static OVUserExtend init();
    // The login privilege object: person_mute, person_authorization, person_cup and speak, all 0.
    static platform::Json loginPrivilege();

    // Normal entry of a signed-in user: sdk 4, the controller's role, user_id and login_id the
    // user's id in decimal, the room's room_name, the profile's nickname and avatar (absent ones
    // left out), the session token, the login privilege, empty version_code, os and device.
    static OVUserExtend forSignedInUser(int32_t role, const OVUser& user, const OVRoomModel& room,
                                        Text sessionToken);
    // Entry from an app URL: the role's integer value, user_id and login_id the URL's login id, the
    // URL's nickname percent-decoded a second time (left out when that fails), no avatar; the other
    // fields as for a normal entry.
    static OVUserExtend forAppURL(const OVURLRoomInfoModel& url, const OVRoomModel& room, Text sessionToken);

    platform::Json toJSONObject() const;
    std::string toJSONString() const;

    // A member's text read as `OrviUser`; role 0 and no id when it is not a JSON object.
    static OrviUser readMember(std::string_view text);

    // The privilege writers of the member list and the role controllers.
    enum class PrivilegeWriter {
        MuteSwitch,    // teacher or assistant: person_mute toggled
        BrushGrant,    // teacher or assistant: person_authorization toggled
        ChatBan,       // teacher or assistant: person_speak toggled
        RoomWideMute,  // own: person_mute := the room-wide mute state
        OffStage,      // own: person_authorization := 0
    };
    struct PrivilegeRewrite {
        std::string text;   // the member's new user extension
        int64_t value = 0;  // the flag's new value
        Text notice;        // what the acting teacher or assistant is shown
    };
    // Rewrites a member's text for one privilege change: read as `OrviUser`, its privilege object
    // (or a new one, all 0) changed in the one flag and put back with all five keys, written with
    // `OrviUser`'s keys (absent ones left out; never "session_token"). A toggle gives 1 from 0 and 0
    // from any other value. Nothing when the text is not a JSON object (no member to rewrite).
    static std::optional<PrivilegeRewrite> rewritePrivilege(std::string_view memberText,
                                                            PrivilegeWriter writer,
                                                            bool roomWideMuteOn = false);

    using Self = OVUserExtend;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(sdk), ORVI_FIELD(role), ORVI_FIELD(user_id),
                                   ORVI_FIELD(user_nickname), ORVI_FIELD(user_avatar), ORVI_FIELD(login_id),
                                   ORVI_FIELD(room_name), ORVI_FIELD(privilege), ORVI_FIELD(version_code),
                                   ORVI_FIELD(os), ORVI_FIELD(device), ORVI_FIELD(channel));
    }
};
