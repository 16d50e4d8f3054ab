// The teacher's layout snapshots: the records its gestures write, and their replay.
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/tools/ModelMapping.h"
#include "live/board/SnapshotReplay.h"
#include "live/roles/RoleControllers.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/room/LayoutRecords.h"
#include "live/room/OVVideoFull.h"
#include "live/room/OVVideoOne.h"
#include "platform/core/Log.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "sdk/v3/manager/Room.h"

#include <fmt/format.h>

namespace {

constexpr const char* kTeacherLayoutTag = "TeacherInteractiveViewController";

// Tile records: 1 a tile placed freely, 0 a tile back in the strip (a double tap, the reset).
constexpr int64_t kLayoutFreeTile = 1;
constexpr int64_t kLayoutStripTile = 0;
// Tile set records: 1 the free tiles' order, 5 the full-screen tiles' order.
constexpr int64_t kLayoutFreeSet = 1;
constexpr int64_t kLayoutFullScreenSet = 5;
// Window records: 0 one window's frame, 1 the order of every window.
constexpr int64_t kLayoutMoveWindow = 0;
constexpr int64_t kLayoutArrangeWindows = 1;
// The strip placement a stored tile set record restores: along the top.
constexpr int64_t kLayoutStripAtTop = 0;

// Points of the main view travel as integers, cut toward zero.
int32_t layoutPoints(double value) {
    return static_cast<int32_t>(value);
}

platform::Size layoutParentSize(const platform::View& view) {
    auto parent = view.superview();
    return parent ? parent->bounds().size : platform::Size{};
}

// The order list of a set of views, topmost first: {"id", "z"} with z the position from 0, as
// text ("0", "1", …) or as a number.
enum class LayoutZ { Text, Number };

template <class Views, class IdOf>
std::string layoutOrderList(const Views& views, IdOf idOf, LayoutZ z) {
    platform::Json list = platform::Json::array();
    int64_t position = 0;
    for (const auto& view : views) {
        list.push_back({{"id", idOf(*view)},
                        {"z", z == LayoutZ::Text ? platform::Json(fmt::format("{}", position))
                                                 : platform::Json(position)}});
        ++position;
    }
    return list.dump();
}

// A window's id in the order lists: its document's id, else the status id of the stream it
// shows, else the empty text.
std::string layoutWindowId(const OVGestureWebView& window) {
    if (window.pptModel() && window.pptModel()->ID) return *window.pptModel()->ID;
    if (window.status()) return window.status()->status_id;
    return "";
}

std::string layoutTileId(const OVLiveSubView& tile) {
    return OVNewInteractiveView::streamKey(tile);
}

std::shared_ptr<OVLiveSubView> layoutTilePtr(OVLiveSubView& tile) {
    return std::static_pointer_cast<OVLiveSubView>(tile.shared_from_this());
}

// A tile's record of a double tap: back in the strip, no frame of its own, the parent's size.
OVVideoOne layoutStripRecord(const OVLiveSubView& tile) {
    const platform::Size parent = layoutParentSize(tile);
    OVVideoOne record;
    record.valid = true;
    record.ID = layoutTileId(tile);
    record.type = kLayoutStripTile;
    record.pWidth = layoutPoints(parent.width);
    record.pHeight = layoutPoints(parent.height);
    return record;
}

OVVideoFull layoutSetRecord(int64_t type, const OVNewInteractiveView::Tiles& tiles) {
    OVVideoFull record;
    record.ID = std::string(orvi::kAllWindowsID);
    record.type = type;
    record.lastLayout = 0;
    record.zs = layoutOrderList(tiles, layoutTileId, LayoutZ::Number);
    return record;
}

// A stored record read as the record its name announces; nothing (logged) when it does not read.
template <class Record>
std::optional<Record> layoutStoredRecord(const OVSnapShotModel& stored, std::string_view kind) {
    auto record = orvi::modelWithJSONText<Record>(stored.message.value_or(""));
    if (!record) platform::logWarn(kTeacherLayoutTag, "stored {} record does not read: skipped", kind);
    return record;
}

}  // namespace

// ---- Records ------------------------------------------------------------------------------------

void TeacherInteractiveViewController::sendVideoRecord(const std::string& name,
                                                       const platform::Json& record) {
    OrviRpcIOManager::sharedInstance()->sendRpcUpdateVideoSnapShot(record.dump(), name, nullptr);
}

void TeacherInteractiveViewController::sendWindowRecord(const std::string& name,
                                                        const platform::Json& record) {
    OrviRpcIOManager::sharedInstance()->sendRpcUpdateFileSnapShot(record.dump(), name, nullptr);
}

// ---- Gestures -----------------------------------------------------------------------------------

void TeacherInteractiveViewController::subViewEndHandle(platform::View& view, platform::Rect moveFrame,
                                                        platform::Rect superViewFrame) {
    if (auto* window = dynamic_cast<OVGestureWebView*>(&view)) {
        OVFileViewMoveModel record;
        record.ID = window->pptModel() ? window->pptModel()->ID.value_or("") : "";
        record.action = kLayoutMoveWindow;
        record.x = layoutPoints(moveFrame.x());
        record.y = layoutPoints(moveFrame.y());
        record.width = layoutPoints(moveFrame.width());
        record.height = layoutPoints(moveFrame.height());
        record.pWidth = layoutPoints(superViewFrame.width());
        record.pHeight = layoutPoints(superViewFrame.height());
        record.full = false;
        sendWindowRecord(orvi::docPosSnapshotName(record.ID), orvi::layoutRecordJSON(record));
        return;
    }
    if (dynamic_cast<OVLiveSubView*>(&view)) videoAllLayout();
}

void TeacherInteractiveViewController::videoAllLayout() {
    // A copy: the list is the main view's and must not change under the walk.
    const auto tiles = interactiveView()->getStreamViewArr();
    for (const auto& tile : tiles) videoLayout(*tile);
}

void TeacherInteractiveViewController::videoLayout(OVLiveSubView& tile) {
    if (!tile.stream()) return;
    const platform::Rect frame = tile.frame();
    const platform::Size parent = layoutParentSize(tile);
    OVVideoOne record;
    record.valid = true;
    record.ID = layoutTileId(tile);
    record.type = kLayoutFreeTile;
    record.x = layoutPoints(frame.x());
    record.y = layoutPoints(frame.y());
    record.width = layoutPoints(frame.width());
    record.height = layoutPoints(frame.height());
    record.pWidth = layoutPoints(parent.width);
    record.pHeight = layoutPoints(parent.height);
    tile.setMoveModel(record.toModel());
    sendVideoRecord(orvi::videoPosSnapshotName(record.ID), orvi::layoutRecordJSON(record));
}

void TeacherInteractiveViewController::subViewTapHandle(platform::View& view) {
    auto& room = *interactiveView();
    if (auto* window = dynamic_cast<OVGestureWebView*>(&view)) {
        room.setFileViewToUp(window->pptModel() ? window->pptModel()->ID.value_or("") : "");
        OVFileViewMoveModel record;
        record.action = kLayoutArrangeWindows;
        record.full = false;
        record.zs = layoutOrderList(room.getFileViewZS(), layoutWindowId, LayoutZ::Text);
        sendWindowRecord(std::string(orvi::snapshot_names::kDocsMain), orvi::layoutRecordJSON(record));
        return;
    }
    auto* tile = dynamic_cast<OVLiveSubView*>(&view);
    if (!tile) return;
    room.streamUp(layoutTilePtr(*tile));
    OVVideoMoveModel record;
    record.ID = std::string(orvi::kAllWindowsID);
    record.type = kLayoutFreeSet;
    record.lastLayout = 0;
    record.zs = layoutOrderList(room.getStreamViewZS(), layoutTileId, LayoutZ::Text);
    record.valid = true;
    tile->setMoveModel(record);
    // The tiles' order goes under "videopos_0", not "videomain": a tap reorders, it places nothing.
    sendVideoRecord(orvi::videoPosSnapshotName(record.ID), orvi::layoutRecordJSON(record));
}

void TeacherInteractiveViewController::subViewDoubleTapHandle(OVGestureWebView& window) {
    auto& room = *interactiveView();
    room.setFileViewToUp(window.pptModel() ? window.pptModel()->ID.value_or("") : "");
    OVFileViewMoveModel record;
    record.ID = std::string(orvi::kAllWindowsID);
    record.action = kLayoutArrangeWindows;
    record.full = true;
    record.zs = layoutOrderList(room.getFileViewZS(), layoutWindowId, LayoutZ::Number);
    sendWindowRecord(std::string(orvi::snapshot_names::kDocsMain), orvi::layoutRecordJSON(record));
}

void TeacherInteractiveViewController::subVideoViewDoubleTapHandleWithType(
    int64_t kind, OVLiveSubView& view, platform::PanGestureRecognizer& pan) {
    (void)pan;
    auto& room = *interactiveView();
    // The tile's own record, back in the strip.
    auto sendTile = [&] {
        const OVVideoOne tile = layoutStripRecord(view);
        sendVideoRecord(orvi::videoPosSnapshotName(tile.ID), orvi::layoutRecordJSON(tile));
        return tile.toModel();
    };
    auto sendSet = [&](std::string_view name, int64_t type, const OVNewInteractiveView::Tiles& tiles) {
        const OVVideoFull set = layoutSetRecord(type, tiles);
        sendVideoRecord(std::string(name), orvi::layoutRecordJSON(set));
        return set.toModel();
    };
    using namespace orvi::snapshot_names;
    switch (kind) {
        case OVNewInteractiveView::kDoubleTapFreeToStrip: {
            auto model = sendTile();
            sendSet(kVideoMain, kLayoutFreeSet, room.getMoveStreamViewZS());
            view.setMoveModel(std::move(model));
            break;
        }
        case OVNewInteractiveView::kDoubleTapToFullScreen:
            view.setMoveModel(
                sendSet(kVideoMainFull, kLayoutFullScreenSet, room.getFullScreenStreamViewZS()));
            break;
        case OVNewInteractiveView::kDoubleTapFullScreenToStrip: {
            auto model = sendTile();
            sendSet(kVideoMainFull, kLayoutFullScreenSet, room.getFullScreenStreamViewZS());
            view.setMoveModel(std::move(model));
            break;
        }
        default:
            platform::logInfo(kTeacherLayoutTag, "double tap of kind {} on a tile: nothing sent", kind);
            break;
    }
}

void TeacherInteractiveViewController::videoReset() {
    logMark(__func__, __LINE__);
    PushVC::showTextHUD(*this, kVideoResetText);
    auto& room = *interactiveView();
    room.allStreamViewTop();
    const auto tiles = room.getStreamViewArr();
    for (const auto& tile : tiles) {
        if (!tile->stream()) continue;
        const platform::Size parent = layoutParentSize(*tile);
        OVVideoMoveModel record;
        record.ID = layoutTileId(*tile);
        record.type = kLayoutStripTile;
        record.width = layoutPoints(tile->frame().width());
        record.height = layoutPoints(tile->frame().height());
        record.pWidth = layoutPoints(parent.width);
        record.pHeight = layoutPoints(parent.height);
        record.valid = true;
        tile->setMoveModel(record);
        sendVideoRecord(orvi::videoPosSnapshotName(record.ID), orvi::layoutRecordJSON(record));
    }
}

// ---- Replay -------------------------------------------------------------------------------------

void TeacherInteractiveViewController::synSnapShot(const std::optional<Room>& room) {
    // The count-down and the stage snapshots are the followers' business.
    const orvi::SnapshotReplay plan = room ? orvi::SnapshotReplay::fromRoom(*room) : orvi::SnapshotReplay{};
    docPagesArr = plan.docPages;
    docPosArr = plan.docPos;
    docsmainArr = plan.docsMain;
    videoFrameArr = plan.videoPos;
    videomainFrameArr = plan.videoMain;
    // Stored places are scaled to the main view's size: it must have one, even when the room login
    // answered before the first layout pass.
    this->view()->layoutIfNeeded();
    const auto main = interactiveView();
    auto& view = *main;
    // A main view that has no size yet places what is replayed into it once it has one.
    const bool sizeless = view.bounds().isEmpty();
    if (!videomainFrameArr.empty()) view.setVideoLayout(kLayoutStripAtTop);

    if (!docPagesArr.empty()) {
        for (const auto& stored : plan.pagesInOpeningOrder()) {
            const auto page = layoutStoredRecord<OVHtmlPptModel>(stored, "page");
            if (!page) continue;
            if (page->view == OVHtmlPptModel::kViewOpen) {
                view.addFile(*page, roomModel.room_alias);
            } else if (page->view == OVHtmlPptModel::kViewMedia) {
                view.addFile(*page);
            }
        }
    }
    // The stacking goes before the windows' own places; the windows opened while the main view had
    // no size are placed anew first, as they would have been opened into it.
    std::vector<std::weak_ptr<OVGestureWebView>> opened;
    if (sizeless)
        for (const auto& window : view.getAllFileView()) opened.push_back(window);
    std::weak_ptr<OVNewInteractiveView> weakMain = main;
    const auto order = docPagesArr.empty() ? std::vector<OVSnapShotModel>{} : docsmainArr;
    orvi::placeWhenSized(view, [weakMain, opened, order, places = docPosArr] {
        auto main = weakMain.lock();
        if (!main) return;
        for (const auto& weak : opened)
            if (auto window = weak.lock(); window && window->superview().get() == main.get())
                main->oneFileLayout(window);
        for (const auto& stored : order) {
            if (auto record = layoutStoredRecord<OVFileViewMoveModel>(stored, "window order"))
                main->fileMove(*record);
        }
        for (const auto& stored : places) {
            if (auto record = layoutStoredRecord<OVFileViewMoveModel>(stored, "window place"))
                main->fileMove(*record);
        }
    });
    // The video records are applied as the streams begin to play (recoverVideoSnapShot).
}
