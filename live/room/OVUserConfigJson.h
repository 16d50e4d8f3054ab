// The user's configuration inside a user-info record. A record definition only.
#pragma once

#include "platform/json/RecordFields.h"

#include <optional>
#include <string>

struct OVUserConfigJson {
    std::optional<std::string> server_group;  // the server group the user is assigned to

    using Self = OVUserConfigJson;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(server_group)); }
};
