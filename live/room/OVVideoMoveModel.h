// The layout record of a video tile, the form in which every video layout message is applied and
// kept on a tile (OVLiveSubView::moveModel). `ID` is the tile's stream key ("aid_vid"), or "0" for a
// record about a whole tile set. Frames are the sender's main-view points, cut toward zero;
// pWidth/pHeight are the sender's main-view size, the reference for scaling.
#pragma once

#include "platform/json/RecordFields.h"

#include <cstdint>
#include <string>

struct OVVideoMoveModel {
    std::string ID;
    // Per tile: 0, 2, 3 back to the strip placed top, left, bottom; 1 free placement. Set record
    // ("0"): 1 stacking or free set, 5 full-screen set; with an empty list 0, 2, 3 gather every tile
    // into the strip placed top, left or bottom.
    int64_t type = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t pWidth = 0, pHeight = 0;
    bool valid = false;      // a per-tile record is applied only when true
    std::string zs;          // JSON text of the stacking entries, topmost first
    int32_t lastLayout = 0;  // strip placement to restore on replay (0 top, 2 left, 3 bottom)

    bool operator==(const OVVideoMoveModel&) const = default;

    using Self = OVVideoMoveModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD_KEY(ID, "id"), ORVI_FIELD(type), ORVI_FIELD(x), ORVI_FIELD(y),
                                   ORVI_FIELD(width), ORVI_FIELD(height), ORVI_FIELD(pWidth),
                                   ORVI_FIELD(pHeight), ORVI_FIELD(valid), ORVI_FIELD(zs),
                                   ORVI_FIELD(lastLayout));
    }
};
