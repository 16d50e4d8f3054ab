// The reply record of the room-role request: the user's role code in a class ("user_relation";
// 1 speaker, 2 and 5 student, 3 assistant, 4 listener, 6 creator). A missing reply gives no record,
// whose role reads as 0.
#pragma once

#include "platform/json/RecordMapper.h"

#include <cstdint>
#include <optional>

struct OVUserModel {
    int64_t user_relation = 0;

    static std::optional<OVUserModel> modelWithJSON(const platform::Json& reply);

    using Self = OVUserModel;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(user_relation)); }
};
