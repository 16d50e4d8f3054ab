// The room's main view applying the teacher's layout records: tile moves and tile sets, document
// window moves, the document area's mode and the windows' stacking.
#include "live/room/DocumentPlacement.h"
#include "live/room/LayoutRecords.h"
#include "live/room/OVNewInteractiveView.h"
#include "platform/core/Log.h"
#include "platform/ui/Animation.h"

#include <algorithm>

namespace {

constexpr const char* kOVNewInteractiveViewLayoutRecordsTag = "layout";

using Tile = OVNewInteractiveView::Tile;
using Tiles = OVNewInteractiveView::Tiles;
using Window = OVNewInteractiveView::Window;

// Matches by pointer and does nothing when the tile is not in the set, so callers need not check
// membership first.
void eraseTile(Tiles& set, const Tile& tile) {
    set.erase(std::remove(set.begin(), set.end(), tile), set.end());
}

// Video record types.
constexpr int64_t kFree = 1;
constexpr int64_t kFullScreenSet = 5;

// Decides in videoMove whether a single-tile record puts its tile back into the strip; any other
// type that gets that far only has its record stored.
bool isStripPlacement(int64_t type) {
    return type == DocumentPlacement::kStripTop || type == DocumentPlacement::kStripLeft ||
           type == DocumentPlacement::kStripBottom;
}

// Document record actions.
constexpr int64_t kMoveWindow = 0;
constexpr int64_t kArrangeWindows = 1;

}  // namespace

// ---- Video records ----------------------------------------------------------------------------

void OVNewInteractiveView::videoMove(const OVVideoMoveModel& record, bool isT) {
    // A set record names no single tile, so it is handled before the validity check and the lookup
    // below, which concern one tile only.
    if (record.ID == orvi::kAllWindowsID) {
        // A set record: the full-screen tiles stay where they are, in no set, until a later record
        // places them. The teacher's own replay keeps them.
        if (!isT) fullScreenStreamViewArr_.clear();
        fullChange(record);
        return;
    }
    if (!record.valid) return;
    auto tile = liveSubView(record.ID);
    if (!tile) {
        platform::logInfo(kOVNewInteractiveViewLayoutRecordsTag, "video record for '{}': no such tile",
                          record.ID);
        return;
    }
    if (record.type == kFree) {
        auto frame = orvi::getNewVideoFrame(record, bounds().size);
        // No frame means the record cannot be placed in this view. Returning here leaves the
        // tile's stored record and its set membership as they were.
        if (!frame) return;
        tile->setMoveModel(record);
        // Strip and free set are updated before the frame is animated. If the tile stayed in the
        // strip set, the next refeshAllVideoLayout would pull it back into a strip slot.
        eraseTile(originStreamViewArr_, tile);
        addStreamViewToMoveStreamViewArr(tile);
        // The strip is not relaid: the teacher sends a free placement for every tile at once.
        platform::animateWithDuration(kDragOutAnimation, [&] { tile->setFrame(*frame); });
        return;
    }
    tile->setMoveModel(record);
    if (!isStripPlacement(record.type)) return;
    // The edge is stored for the whole room, not just for this tile: refeshAllVideoLayout places
    // the strip by it, and fileMove and oneFileLayout derive the docked document frame from it.
    topLeftBottomCenterType_ = record.type;
    // The tile has to leave both other sets before it joins the strip, or the refresh below would
    // lay it out twice.
    eraseTile(fullScreenStreamViewArr_, tile);
    eraseTile(moveStreamViewArr_, tile);
    addStreamViewToOriginStreamViewArr(tile);
    refeshAllVideoLayout();
}

// A set record takes one of two forms. With no stack entries it gathers all tiles into the strip
// at the edge named by the type, through the matching layout method; with entries it acts on the
// named tiles, full screen or free. A type outside these cases changes nothing.
void OVNewInteractiveView::fullChange(const OVVideoMoveModel& record) {
    const auto entries = orvi::videoStack(record.zs);
    if (entries.empty()) {
        switch (record.type) {
            case DocumentPlacement::kStripBottom:
                topLeftBottomCenterType_ = record.type;
                videoBottomLayout();
                break;
            case DocumentPlacement::kStripLeft:
                topLeftBottomCenterType_ = record.type;
                videoLeftLayout();
                break;
            case DocumentPlacement::kStripTop:
                topLeftBottomCenterType_ = record.type;
                videoTopLayout();
                break;
            default:
                break;
        }
        return;
    }
    if (record.type == kFullScreenSet) {
        for (const auto& entry : entries) {
            auto tile = liveSubView(entry.ID);
            // An entry without a tile here is skipped, and the rest of the set still applies.
            if (!tile) continue;
            tile->setMoveModel(record);
            addStreamViewToFullScreenStreamViewArr(tile);
            eraseTile(originStreamViewArr_, tile);
        }
        refeshAllVideoLayout();
    } else if (record.type == kFree) {
        // The first entry is the topmost tile at the sender: a strip tile so named turns free
        // where it stands, and the strip closes the gap.
        auto tile = liveSubView(entries.front().ID);
        if (!tile) return;
        tile->setMoveModel(record);
        // Taken off and put back in, so the tile gets a new place in the stack, directly below the
        // menu button. Its frame is not touched, which is why it stays where it stood.
        tile->removeFromSuperview();
        addStreamViewToMoveStreamViewArr(tile);
        eraseTile(originStreamViewArr_, tile);
        insertSubviewBelow(tile, menuBtn_.get());
        refeshAllVideoLayout();
    }
}

// ---- Document records -------------------------------------------------------------------------

std::vector<Window> OVNewInteractiveView::getFileViewZS() const {
    std::vector<Window> windows = streamFileViewArr_;
    windows.insert(windows.end(), fileViewArr_.begin(), fileViewArr_.end());
    const auto& stack = subviews();
    // The index in subviews() is the stacking position, higher being nearer the front. A window
    // that is not on the view gets -1 and so sorts behind all that are.
    auto depth = [&](const Window& w) -> ptrdiff_t {
        auto it = std::find(stack.begin(), stack.end(), w);
        return it == stack.end() ? -1 : it - stack.begin();
    };
    // Descending depth puts the topmost window first: windows at positions 2 and 7 come out as 7,
    // 2. The sort is stable, so windows off the view keep their list order, stream windows first.
    std::stable_sort(windows.begin(), windows.end(),
                     [&](const Window& a, const Window& b) { return depth(a) > depth(b); });
    return windows;
}

// A move record touches one window. An arrange record runs in fixed steps: area mode, showing the
// listed windows, hiding the minimised ones, raising, and at last the controls.
void OVNewInteractiveView::fileMove(const OVFileViewMoveModel& record) {
    if (record.action == kMoveWindow) {
        auto window = searchFileView(record.ID);
        if (!window) {
            platform::logInfo(kOVNewInteractiveViewLayoutRecordsTag,
                              "document record for '{}': no such window", record.ID);
            return;
        }
        if (auto frame = orvi::getNewFileFrame(record, bounds().size)) {
            platform::animateWithDuration(kFileAnimation, [&] { window->setFrame(*frame); });
        }
        upCtrlBtn();
        return;
    }
    if (record.action != kArrangeWindows) {
        platform::logWarn(kOVNewInteractiveViewLayoutRecordsTag,
                          "document record with unknown action {} ignored", record.action);
        return;
    }
    // The mode changes only when exactly one of the two flags is set; with both or neither, the
    // windows keep their frames and only the stacking part below applies.
    if (record.full != record.partial) {
        // Kept beyond this record: oneFileLayout reads it to choose between a floating and a
        // docked frame.
        isFullFile_ = record.full;
        const platform::Size size = bounds().size;
        const std::optional<platform::Rect> target =
            record.full ? std::optional<platform::Rect>(platform::Rect{0, 0, size.width, size.height})
                        : DocumentPlacement::dockedFrame(topLeftBottomCenterType_, size);
        for (const auto* list : {&fileViewArr_, &streamFileViewArr_}) {
            for (const auto& window : *list) {
                const auto& open = window->pptModel();
                // The window showing kMoveWhiteID keeps its own frame and its hidden state when
                // the area mode changes.
                if (list == &fileViewArr_ && open && open->ID == kMoveWhiteID) continue;
                window->setHidden(false);
                // Without a docked frame (no strip placement) a window keeps its frame.
                if (target) platform::animateWithDuration(kFileAnimation, [&] { window->setFrame(*target); });
            }
        }
    }
    const auto entries = orvi::raisingOrder(orvi::fileStack(record.zs));
    for (const auto& entry : entries) {
        if (auto window = searchFileView(entry.ID)) window->setHidden(false);
    }
    // Runs after the listed windows were shown, so a window named in both lists ends up hidden.
    if (record.min) {
        for (const auto& entry : orvi::fileStack(record.minzs)) {
            if (auto window = searchFileView(entry.ID)) window->setHidden(true);
        }
    }
    // Each call raises one window over those raised before it, so the last entry ends on top; the
    // order from raisingOrder therefore matters.
    for (const auto& entry : entries) setFileViewToUp(entry.ID);
    bringSubviewToFront(roomIdView_.get());
    bringSubviewToFront(menuBtn_.get());
    // The windows were just raised, so the controls must come forward after them or a window could
    // cover the buttons.
    upCtrlBtn();
}

void OVNewInteractiveView::removeAllFile() {
    for (auto* list : {&fileViewArr_, &streamFileViewArr_}) {
        // Windows leave the screen before the list is cleared, because the list is what the loop
        // reaches them through.
        for (const auto& window : *list) window->removeFromSuperview();
        list->clear();
    }
}
