// A document chosen on the teacher's document list page ("orviOpenFile").
#pragma once

#include "platform/json/RecordFields.h"

#include <optional>
#include <string>

struct OVWebFileModel {
    std::optional<std::string> name;  // display name
    std::optional<std::string> type;  // "doc", "pdf", "xls", "ppt", "img", "audio" or "video"
    std::optional<std::string> url;

    bool operator==(const OVWebFileModel&) const = default;
    using Self = OVWebFileModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(name), ORVI_FIELD(type), ORVI_FIELD(url));
    }
};
