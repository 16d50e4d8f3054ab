// The video set record as the teacher writes it: `ID` "0", the set's kind (1 stacking or free set,
// 5 full-screen set), its stacking list as JSON text and the strip placement to restore. Applied as
// an OVVideoMoveModel.
#pragma once

#include "live/room/OVVideoMoveModel.h"
#include "platform/json/RecordFields.h"

#include <cstdint>
#include <string>

struct OVVideoFull {
    std::string ID;  // "id"
    int64_t type = 0;
    std::string zs;  // JSON text of OVVideoNSModel entries, in set order
    int32_t lastLayout = 0;

    bool operator==(const OVVideoFull&) const = default;

    // The record with ID, type, zs and lastLayout; zero frame, not valid.
    OVVideoMoveModel toModel() const {
        OVVideoMoveModel m;
        m.ID = ID;
        m.type = type;
        m.zs = zs;
        m.lastLayout = lastLayout;
        return m;
    }

    using Self = OVVideoFull;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD_KEY(ID, "id"), ORVI_FIELD(type), ORVI_FIELD(zs),
                                   ORVI_FIELD(lastLayout));
    }
};
