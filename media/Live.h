// A live push in progress: the push address and the id of the room status that announces it.
#pragma once

#include "platform/json/RecordFields.h"

#include <string>

struct Live {
    std::string url;
    std::string statusId;

    using Self = Live;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(url), ORVI_FIELD(statusId)); }
};
