// Header of a media session, mapped to JSON by field name ("namespace" for nameSpace).
#pragma once

#include "platform/json/RecordFields.h"

#include <cstdint>
#include <optional>
#include <string>

// The optional texts can be absent, while role and live have no unset state and start as 0 and
// false.
struct OrviLogMediaModel {
    std::optional<std::string> user_id;
    std::optional<std::string> user_name;
    std::optional<std::string> room_id;
    std::optional<std::string> room_name;
    int32_t role = 0;
    bool live = false;
    // namespace is a C++ keyword and cannot name a member, so fields() gives the key by hand.
    std::optional<std::string> nameSpace;
    std::optional<std::string> signalling_key;
    std::optional<std::string> signalling_address;
    std::optional<std::string> client_type;

    using Self = OrviLogMediaModel;
    // Lists the members for the mapping; a member added above needs an entry here too.
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(user_id), ORVI_FIELD(user_name), ORVI_FIELD(room_id),
                                   ORVI_FIELD(room_name), ORVI_FIELD(role), ORVI_FIELD(live),
                                   ORVI_FIELD_KEY(nameSpace, "namespace"), ORVI_FIELD(signalling_key),
                                   ORVI_FIELD(signalling_address), ORVI_FIELD(client_type));
    }
};
