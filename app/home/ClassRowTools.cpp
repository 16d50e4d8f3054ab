/*
 * Carries out what a class row offers, from the tool pop-up to the delete request. The pop-up
 * reports the chosen tool by its image name along with the row's position, and the caller's
 * callback picks the action. Screens, cells and tables are held weakly wherever a tap or a reply
 * comes later, so waiting for one does not keep them alive. Confirming a delete sends nothing by
 * itself: it runs a callback, and posting is a separate call that reports one yes or no.
 */
#include "app/home/ClassRowTools.h"

#include "app/common/OVChangeLogoManager.h"
#include "app/home/OVBaseShareViewController.h"
#include "app/home/OVV53RoomViewController.h"
#include "app/profile/ClassGate.h"
#include "app/rooms/OVEditeCourseViewController.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Window.h"
#include "ui/popups/OVAlertView.h"

namespace ClassRowTools {

std::shared_ptr<OVPopToolView> show(const OVRoomModel& room, OVV53RoomCell& cell,
                                    const std::shared_ptr<platform::TableView>& table, Act act) {
    const auto items =
        OVV53RoomViewController::toolItems(room, OVChangeLogoManager::shareInstance().isChange());
    auto tools = OVPopToolView::create({}, items, std::nullopt);
    const auto& buttons = tools->arrBtn()->btnArr();
    // Buttons and items are paired by position, and the loop stops at the shorter of the two
    // lists.
    for (size_t i = 0; i < buttons.size() && i < items.size(); ++i)
        buttons[i]->setIdentifier("tool" + items[i]);
    std::weak_ptr<platform::TableViewCell> weakCell =
        std::static_pointer_cast<platform::TableViewCell>(cell.shared_from_this());
    std::weak_ptr<platform::TableView> weakTable = table;
    tools->setDidSelectBlock([weakCell, weakTable, items, act = std::move(act)](int64_t index) {
        // The sign is tested first, because -1 cast to size_t would become a huge index.
        if (index < 0 || index >= int64_t(items.size()) || !act) return;
        auto row = weakCell.lock();
        auto list = weakTable.lock();
        // The position is looked up at the tap, not when the pop-up opened, since rows may have
        // moved in between. It is empty when the cell or the table has gone.
        act(items[size_t(index)], row && list ? list->indexPathForCell(*row) : std::nullopt);
    });
    tools->showInView(cell.contentView());
    return tools;
}

void showShare(platform::ViewController& screen, const OVRoomModel& room) {
    auto poster = std::make_shared<OVBaseShareViewController>();
    poster->setModel(room);
    screen.presentViewController(poster, true);
}

void editCourse(const std::shared_ptr<platform::ViewController>& screen, const OVRoomModel& room) {
    auto editor = std::make_shared<OVEditeCourseViewController>();
    std::weak_ptr<platform::ViewController> weak = screen;
    ClassGate::fetchUserFunctions([weak, editor, room](std::optional<int32_t> ishide) {
        auto self = weak.lock();
        if (!self) return;
        // An empty answer compares unequal to 1, so the editor keeps its default and is still
        // presented.
        if (ishide == 1) editor->ishide = 1;
        editor->roomModel = room;
        self->presentViewController(editor, true);
    });
}

void confirmDelete(platform::ViewController& screen, std::function<void()> done) {
    auto alert = OVAlertView::initAlertView(
        platform::localizedString("课堂删除后不可恢复,\n 你确定要删除此课堂吗?"),
        platform::localizedString("确定"), platform::localizedString("取消"), std::move(done), nullptr);
    // A view outside any window has none to give, so the alert then goes over the screen's own
    // view.
    auto* window = screen.view()->window();
    alert->showInView(window ? window->shared_from_this() : screen.view());
}

void postDelete(std::weak_ptr<platform::ViewController> screen, const std::string& url,
                const platform::Json& body, std::function<void(bool accepted)> block) {
    // Shared by both completions so that `block` runs once: the first sets it when a reply
    // arrives, and the second then stays quiet. This depends on the reply being delivered before
    // the outcome.
    auto answered = std::make_shared<bool>(false);
    OVBasePost::postWithParametersHasDeviceAndToken(
        body, url,
        [screen, block, answered](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            if (!reply) return;  // told by the second completion
            *answered = true;
            // Stays empty when the reply is no object or "errorcode" is missing or not an integer,
            // so a string "0" does not count as accepted.
            std::optional<int64_t> code;
            if (auto it = reply->is_object() ? reply->find("errorcode") : reply->end();
                reply->is_object() && it != reply->end() && it->is_number_integer())
                code = it->get<int64_t>();
            if (code == 0) {
                block(true);
                return;
            }
            std::string message = platform::localizedString("网络异常");
            // A code is read only from an object, so testing it covers the reply's type as well.
            // With errorcode 5 and a string "errormsg" that text is shown; without a usable code
            // the default above stays.
            if (auto it = code ? reply->find("errormsg") : reply->end();
                code && it != reply->end() && it->is_string())
                message = it->get<std::string>();
            if (auto self = screen.lock()) PushVC::showMBProgressHUD(*self, message);
            block(false);
        },
        [screen, block, answered](OVBasePost::Outcome outcome) {
            if (*answered) return;
            // Failed leaves only a log line and Unreadable shows a message; any other outcome
            // without a reply is silent. All of them still end in block(false).
            if (outcome == OVBasePost::Outcome::Failed)
                platform::logWarn("class-row-tools", "a class delete failed; the row stays");
            if (outcome == OVBasePost::Outcome::Unreadable)
                if (auto self = screen.lock())
                    PushVC::showMBProgressHUD(*self, platform::localizedString("网络异常"));
            block(false);
        });
}

}  // namespace ClassRowTools
