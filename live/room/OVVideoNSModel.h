// One entry of a video set record's stacking list (OVVideoMoveModel::zs): a tile's stream key and
// its place, 0 the topmost. `Type` travels under "type"; no one writes it and nothing reads it.
#pragma once

#include "platform/json/RecordFields.h"

#include <cstdint>
#include <string>

struct OVVideoNSModel {
    std::string ID;  // "id": a stream key
    int32_t z = 0;
    int32_t Type = 0;  // "type"

    bool operator==(const OVVideoNSModel&) const = default;

    using Self = OVVideoNSModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD_KEY(ID, "id"), ORVI_FIELD(z), ORVI_FIELD_KEY(Type, "type"));
    }
};
