// The per-tile video layout record as the teacher writes it: a tile's frame in the sender's main
// view with that view's size, and whether it is to be applied. Applied as an OVVideoMoveModel.
#pragma once

#include "live/room/OVVideoMoveModel.h"
#include "platform/json/RecordFields.h"

#include <cstdint>
#include <string>

struct OVVideoOne {
    std::string ID;    // "id": the tile's stream key
    int64_t type = 0;  // 1 free placement; 0, 2, 3 back to the strip placed top, left, bottom
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t pWidth = 0, pHeight = 0;
    bool valid = false;

    bool operator==(const OVVideoOne&) const = default;

    // The record with these nine fields; no stacking list, lastLayout 0.
    OVVideoMoveModel toModel() const {
        OVVideoMoveModel m;
        m.ID = ID;
        m.type = type;
        m.x = x;
        m.y = y;
        m.width = width;
        m.height = height;
        m.pWidth = pWidth;
        m.pHeight = pHeight;
        m.valid = valid;
        return m;
    }

    using Self = OVVideoOne;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD_KEY(ID, "id"), ORVI_FIELD(type), ORVI_FIELD(x), ORVI_FIELD(y),
                                   ORVI_FIELD(width), ORVI_FIELD(height), ORVI_FIELD(pWidth),
                                   ORVI_FIELD(pHeight), ORVI_FIELD(valid));
    }
};
