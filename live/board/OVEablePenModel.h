// A member's brush permission, as the service may send it. Nothing in the client reads it yet.
#pragma once

#include "platform/json/RecordFields.h"

#include <optional>
#include <string>

struct OVEablePenModel {
    bool enabled = false;
    std::optional<std::string> userId;

    bool operator==(const OVEablePenModel&) const = default;
    using Self = OVEablePenModel;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(enabled), ORVI_FIELD(userId)); }
};
