// A document attached to a room, as the service lists it; every field is text under its own name.
#pragma once

#include "platform/json/RecordFields.h"

#include <optional>
#include <string>

struct OVPPTPictureModel {
    using Text = std::optional<std::string>;
    Text document_function_id;
    Text document_id;
    Text document_name;
    Text document_type;
    Text document_upload_type;
    Text document_url;
    Text room_id;
    Text document_create_time;

    bool operator==(const OVPPTPictureModel&) const = default;
    using Self = OVPPTPictureModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(document_function_id), ORVI_FIELD(document_id),
                                   ORVI_FIELD(document_name), ORVI_FIELD(document_type),
                                   ORVI_FIELD(document_upload_type), ORVI_FIELD(document_url),
                                   ORVI_FIELD(room_id), ORVI_FIELD(document_create_time));
    }
};
