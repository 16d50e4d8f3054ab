// The tools of a class row, shared by the home tab and the search results: the tool pop-up over
// the row (its images by owner × state × reduced variant), the poster screen, the class editor
// with the user's functions, and the delete confirmation.
#pragma once

#include "app/rooms/OVV53RoomCell.h"
#include "foundation/records/OVRoomModel.h"
#include "platform/json/Json.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/extensions/ImageNames.h"
#include "ui/popups/OVPopToolView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ClassRowTools {

// The image names of the tools.
inline constexpr const char* kShare = ImageNames::app("分享53");
inline constexpr const char* kEdit = ImageNames::app("编辑53");
inline constexpr const char* kDelete = ImageNames::app("删除53");
inline constexpr const char* kClose = ImageNames::app("关闭53");

// Shows the pop-up in the cell's content view (each tool's button identified "tool" + its image);
// a tap runs `act` with the tool's image and the index path the table gives the cell then.
using Act = std::function<void(const std::string& tool, std::optional<platform::IndexPath> row)>;
std::shared_ptr<OVPopToolView> show(const OVRoomModel& room, OVV53RoomCell& cell,
                                    const std::shared_ptr<platform::TableView>& table, Act act);
// `show` for a screen that answers the three tools with showShare, editCourse and deleteRoom
// (the row defaults to the first when the table no longer knows the cell).
template <class Screen>
std::shared_ptr<OVPopToolView> showFor(std::weak_ptr<Screen> weak, const OVRoomModel& room,
                                       OVV53RoomCell& cell,
                                       const std::shared_ptr<platform::TableView>& table) {
    return show(room, cell, table,
                [weak, room](const std::string& tool, std::optional<platform::IndexPath> row) {
                    auto self = weak.lock();
                    if (!self) return;
                    if (tool == kShare) {
                        self->showShare(room);
                    } else if (tool == kEdit) {
                        self->editCourse(room);
                    } else if (tool == kDelete) {
                        self->deleteRoom(room, row.value_or(platform::IndexPath{0, 0}));
                    }
                });
}
// Presents the poster screen of the class over the screen.
void showShare(platform::ViewController& screen, const OVRoomModel& room);
// Asks for the user's functions, then presents the editor of the class (the paid part for 1).
void editCourse(const std::shared_ptr<platform::ViewController>& screen, const OVRoomModel& room);
// Asks "课堂删除后不可恢复, 你确定要删除此课堂吗?" in the screen's window; `done` runs on "确定".
void confirmDelete(platform::ViewController& screen, std::function<void()> done);

// Posts a class delete (with the session's device and token); `block` gets, exactly once, whether
// the service accepted it: only errorcode 0 (D12). Another code shows its "errormsg" over the
// screen, a reply that is no object or not JSON "网络异常"; replies the request layer keeps to
// itself and failures give no.
void postDelete(std::weak_ptr<platform::ViewController> screen, const std::string& url,
                const platform::Json& body, std::function<void(bool accepted)> block);

}  // namespace ClassRowTools
