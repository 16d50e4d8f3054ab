// The room login's reply, read from the top level of the reply object (the member records are in
// User.h). The three containers are kept as they came (null when absent); the user manager takes
// from them what has the stated kind.
#pragma once

#include "platform/json/Json.h"
#include "platform/json/RecordFields.h"

#include <string>

struct V3_UserAddResBean {
    platform::Json user_list;     // array of members
    std::string last_index;       // not used
    platform::Json status_map;    // object: each value an array of status-added records
    platform::Json snapshot_map;  // object: the room's stored snapshots

    using Self = V3_UserAddResBean;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(user_list), ORVI_FIELD(last_index), ORVI_FIELD(status_map),
                                   ORVI_FIELD(snapshot_map));
    }
};
