// The room record of an entry from an app URL ("orviclient://?room_id=…&role=…&nickname=…&token=…
// &login_id=…&pwd=…&phone_num=…"): the room record plus the caller's token and login id.
//
// Reading the URL (`fromAppURL`) splits the query before decoding (D5); what it drops, keeps and
// refuses is in live/room/README.md ("App URLs"). The nickname stays percent-encoded once more
// when the caller encoded it twice; the user-extend record decodes it a second time.
#pragma once

#include "foundation/records/OVRoomModel.h"
#include "platform/core/Result.h"

#include <optional>
#include <string>
#include <string_view>

struct OVURLRoomInfoModel : OVRoomModel {
    std::optional<std::string> token;     // the caller's token for the call-back room login
    std::optional<std::string> login_id;  // signalling connect id; user-extend user_id and login_id

    static constexpr size_t kMaxURLLength = 16 * 1024;

    // Fills room_id ("room_id"), role ("role"), user_nickname ("nickname"), token ("token"),
    // login_id ("login_id"), room_password ("pwd") and phone_num ("phone_num") from an app URL of
    // `scheme`. The error says what is wrong, never quoting values.
    static platform::Result<OVURLRoomInfoModel> fromAppURL(std::string_view url,
                                                           std::string_view scheme = "orviclient");

    using Self = OVURLRoomInfoModel;
    using RecordBase = OVRoomModel;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(token), ORVI_FIELD(login_id)); }
};
