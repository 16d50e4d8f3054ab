// The value under "clickerAction" of an answer-card page message: "loaded" (the page has loaded)
// or "height" with the page's content height in `val`. Other types are ignored by the room.
#pragma once

#include "platform/json/JsonFwd.h"
#include "platform/json/RecordFields.h"

#include <cstdint>
#include <optional>
#include <string>

struct OVH5Answer {
    std::optional<std::string> type;
    int64_t val = 0;

    // Nothing for anything but a JSON object.
    static std::optional<OVH5Answer> fromJSON(const platform::Json& value);

    using Self = OVH5Answer;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(type), ORVI_FIELD(val)); }
};
