// One stored room snapshot as the room login delivers it: the description of the last classroom
// RPC the signalling service kept under a snapshot name. Read by the client's model mapping: a
// number given as text is taken for a number field and a number for a text field, a missing key
// leaves no text or 0, unknown keys are ignored; a field of another JSON kind (an object for a
// number, say) is left empty. Absent texts are left out when the record is written.
//
// Only `message` (the JSON text of the record the snapshot's name announces), `type` and
// `add_time` are read by the client; the service's indexes, send type and delay are only stored.
#pragma once

#include "platform/json/RecordMapper.h"

#include <cstdint>
#include <optional>
#include <string>

struct OVSnapShotModel {
    using Text = std::optional<std::string>;

    double add_time = 0;      // the service's time of the write; only its order is used
    Text current_index;       // the service's index of this entry
    int64_t delay = 0;        // the delay flag the RPC was sent with
    Text last_index;          // the service's index of the previous entry
    Text message;             // the RPC's message (JSON text)
    Text receive_session_id;  // the receiving session of a one-to-one RPC
    Text send_session_id;     // the session that wrote the snapshot
    int64_t send_type = 0;    // the RPC's send type
    int64_t type = 0;         // the classroom RPC type that wrote the snapshot (4003, 4020, 4031, 1040 …)

    // The record of one snapshot value; nothing for anything but a JSON object.
    static std::optional<OVSnapShotModel> modelWithJSON(const platform::Json& value);
    platform::Json toJSONObject() const;

    bool operator==(const OVSnapShotModel&) const = default;

    using Self = OVSnapShotModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(add_time), ORVI_FIELD(current_index), ORVI_FIELD(delay),
                                   ORVI_FIELD(last_index), ORVI_FIELD(message),
                                   ORVI_FIELD(receive_session_id), ORVI_FIELD(send_session_id),
                                   ORVI_FIELD(send_type), ORVI_FIELD(type));
    }
};
