// One member's chat-ban entry; `ID` is read and written under the key "id". A record definition:
// nothing in the client fills or reads it yet.
#pragma once

#include "platform/json/RecordFields.h"

#include <optional>
#include <string>

struct OVOneBanModel {
    std::optional<std::string> ID;  // "id"
    bool speak = false;             // banned from chat

    using Self = OVOneBanModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD_KEY(ID, "id"), ORVI_FIELD(speak));
    }
};
