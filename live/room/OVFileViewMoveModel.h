// The document window layout record. Action 0 moves the window `ID` to a frame measured in the
// sender's main view of size pWidth × pHeight; action 1 sets the document area's mode (`full`:
// windows fill the room, `partial`: docked beside the video strip) and the stacking of all windows
// (`zs`), hiding those of `minzs` when `min` is set.
#pragma once

#include "platform/json/RecordFields.h"

#include <cstdint>
#include <string>

struct OVFileViewMoveModel {
    std::string ID;  // "id": the window's record id, "0" for a record about all windows
    int64_t action = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t pWidth = 0, pHeight = 0;
    bool full = false;
    bool partial = false;
    bool min = false;
    std::string zs;     // JSON text of OVZSModel entries
    std::string minzs;  // JSON text of OVZSModel entries hidden when `min`

    bool operator==(const OVFileViewMoveModel&) const = default;

    using Self = OVFileViewMoveModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD_KEY(ID, "id"), ORVI_FIELD(action), ORVI_FIELD(x), ORVI_FIELD(y),
                                   ORVI_FIELD(width), ORVI_FIELD(height), ORVI_FIELD(pWidth),
                                   ORVI_FIELD(pHeight), ORVI_FIELD(full), ORVI_FIELD(partial),
                                   ORVI_FIELD(min), ORVI_FIELD(zs), ORVI_FIELD(minzs));
    }
};
