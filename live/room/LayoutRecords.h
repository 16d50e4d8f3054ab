// What the layout records share: their snapshot names, the one writer (texts left empty are left
// out), the stacking lists read from their JSON text, and the scaling of a sender's frame into a
// receiver's main view. Records are read with the client's mapping rules (orvi::modelWithJSON,
// orvi::modelWithJSONText): a number or a decimal text for an integer, a flag from a boolean, a
// number or "true"/"false"/"yes"/"no", missing keys leave 0, false or "", unknown keys are ignored.
//
//   auto rec = orvi::modelWithJSONText<OVFileViewMoveModel>(message);
//   for (const OVZSModel& e : orvi::raisingOrder(orvi::fileStack(rec->zs))) view.setFileViewToUp(e.ID);
//   if (auto frame = orvi::getNewFileFrame(*rec, view.bounds().size)) window->setFrame(*frame);
#pragma once

#include "foundation/tools/ModelMapping.h"
#include "live/board/SnapshotReplay.h"
#include "live/room/OVFileViewMoveModel.h"
#include "live/room/OVVideoMoveModel.h"
#include "live/room/OVVideoNSModel.h"
#include "live/room/OVZSModel.h"
#include "platform/ui/Geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orvi {

// The `ID` of a record about a whole tile set or about all windows.
inline constexpr std::string_view kAllWindowsID = "0";

// "videopos_" + stream key ("videopos_0" for the stacking of all tiles).
std::string videoPosSnapshotName(std::string_view streamKey);
// "docpos_" + window record id.
std::string docPosSnapshotName(std::string_view recordId);
// The names of the set records: snapshot_names::kVideoMain, kVideoMainFull, kDocsMain.

// The record as sent: every field under its key, integers as numbers, flags as booleans, and
// texts that are empty left out (the records do not tell an absent text from an empty one).
template <platform::MappedRecord T>
platform::Json layoutRecordJSON(const T& record) {
    platform::Json out = modelToJSONObject(record);
    platform::mapping::forEachField<T>(false, [&](const auto& f) {
        using M = typename std::remove_cvref_t<decltype(f)>::MemberType;
        if constexpr (std::is_same_v<M, std::string>) {
            if ((record.*(f.member)).empty()) out.erase(std::string(f.key));
        }
    });
    return out;
}

// The entries of a stacking list in the order written. A text that is not a JSON array gives no
// entries (logged unless empty); elements that are not objects are skipped.
std::vector<OVVideoNSModel> videoStack(std::string_view zs);
std::vector<OVZSModel> fileStack(std::string_view zs);
// Document entries in the order they are raised: largest z first, so z 0 ends on top; equal z
// keep their written order.
std::vector<OVZSModel> raisingOrder(std::vector<OVZSModel> entries);

// A frame of the sender's main view (pW × pH) in a main view of size `bounds`:
// (B.w·x/pW, B.h·y/pH, B.w·w/pW, B.h·h/pH). Nothing when pW or pH is not positive: the frame has
// no finite place, and the record is skipped.
std::optional<platform::Rect> getTrueFrameWithX(int32_t x, int32_t y, int32_t w, int32_t h, int32_t pW,
                                                int32_t pH, platform::Size bounds);
std::optional<platform::Rect> getNewVideoFrame(const OVVideoMoveModel& record, platform::Size bounds);
std::optional<platform::Rect> getNewFileFrame(const OVFileViewMoveModel& record, platform::Size bounds);

}  // namespace orvi
