// One entry of a document record's stacking list (OVFileViewMoveModel::zs and ::minzs): a window's
// record id and its place, 0 the topmost.
#pragma once

#include "platform/json/RecordFields.h"

#include <cstdint>
#include <string>

struct OVZSModel {
    std::string ID;  // "id": a page-state record id, "moveWhite" or "obsVideo"
    int32_t z = 0;

    bool operator==(const OVZSModel&) const = default;

    using Self = OVZSModel;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD_KEY(ID, "id"), ORVI_FIELD(z)); }
};
