// A room status: a record a member attaches to its own session in the room, which the signalling
// server keeps and shows to every member. Tags in use: "stream" (a published stream) and "rtmp" (a
// live push). Also the records of the status pushes (105 added, 112 deleted, 113 changed), of the
// room login's status map and of the add call's reply, all mapped by field name.
#pragma once

#include "platform/json/RecordFields.h"

#include <optional>
#include <string>

struct Status {
    std::string status_id;
    std::string tag;
    std::string status_extend;  // the owner's free text, as a rule a JSON text
    std::string session_id;     // the member that owns the status

    bool operator==(const Status&) const = default;

    using Self = Status;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(status_id), ORVI_FIELD(tag), ORVI_FIELD(status_extend),
                                   ORVI_FIELD(session_id));
    }
};

// Package 105, and each entry of the room login's "status_map".
struct V3_StatusAddBean {
    std::string tag;
    std::string status_id;
    std::string status_extend;
    std::string session_id;

    // The status of the bean: made on the first call, the same record afterwards.
    const Status& toStatus() {
        if (!status) status = Status{status_id, tag, status_extend, session_id};
        return *status;
    }
    std::optional<Status> status;  // not mapped

    using Self = V3_StatusAddBean;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(tag), ORVI_FIELD(status_id), ORVI_FIELD(status_extend),
                                   ORVI_FIELD(session_id));
    }
};

// Package 112: only the tag and the id.
struct V3_StatusDeleteBean {
    std::string tag;
    std::string status_id;

    const Status& toStatus() {
        if (!status) status = Status{status_id, tag, {}, {}};
        return *status;
    }
    std::optional<Status> status;  // not mapped

    using Self = V3_StatusDeleteBean;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(tag), ORVI_FIELD(status_id)); }
};

// Package 113: the id and the new text.
struct V3_StatusUpdateBean {
    std::string status_id;
    std::string status_extend;

    // Writes the id and the text into `target` and returns it.
    Status& changeStatus(Status& target) const {
        target.status_id = status_id;
        target.status_extend = status_extend;
        return target;
    }

    using Self = V3_StatusUpdateBean;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(status_id), ORVI_FIELD(status_extend));
    }
};

// The reply of "room/status/add.do": the new status's id.
struct V3_StatusAddResBean {
    std::string status_id;

    using Self = V3_StatusAddResBean;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(status_id)); }
};
