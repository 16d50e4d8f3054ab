// One action-log record of the client, as the log collector receives it: a JSON object with the
// keys "type", "level", "time", "sdk", "user_id", "user_name", "room_id", "room_name", "msg",
// "uuid", "versionNum", "sdkVersion" and "namespace". A nil text is left out of the object.
#pragma once

#include "platform/json/RecordMapper.h"

#include <cstdint>
#include <optional>
#include <string>

struct OrviLogParameterModel {
    uint64_t type = 0;                // an HTTP message type (OrviLogTools) or an event code of the room
    int64_t level = 0;                // 1 a normal event, 2 a failure
    std::optional<std::string> time;  // local time "yyyy-MM-dd HH:mm:ss"
    std::optional<std::string> sdk;   // "ios"
    std::optional<std::string> user_id;
    std::optional<std::string> user_name;
    std::optional<std::string> room_id;
    std::optional<std::string> room_name;
    std::optional<std::string> msg;
    std::optional<std::string> uuid;
    std::optional<std::string> versionNum;
    std::optional<std::string> sdkVersion;
    std::optional<std::string> lognamespace;  // written and read as "namespace"

    // A new record as its initialisation leaves it: the application's short version and the
    // media-server namespace filled, everything else empty.
    static OrviLogParameterModel create();

    // The record as the collector receives it (the key-value dictionary).
    platform::Json toJSONObject() const;
    static std::optional<OrviLogParameterModel> fromJSONObject(const platform::Json& value);

    using Self = OrviLogParameterModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(type), ORVI_FIELD(level), ORVI_FIELD(time), ORVI_FIELD(sdk),
                                   ORVI_FIELD(user_id), ORVI_FIELD(user_name), ORVI_FIELD(room_id),
                                   ORVI_FIELD(room_name), ORVI_FIELD(msg), ORVI_FIELD(uuid),
                                   ORVI_FIELD(versionNum), ORVI_FIELD(sdkVersion),
                                   ORVI_FIELD_KEY(lognamespace, "namespace"));
    }
};
