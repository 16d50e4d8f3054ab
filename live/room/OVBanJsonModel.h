// A chat-ban holder. A record definition: nothing in the client fills or reads it yet.
#pragma once

#include "platform/json/RecordFields.h"

struct OVBanJsonModel {
    bool speak = false;

    using Self = OVBanJsonModel;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(speak)); }
};
