/*
 * Checks what the room lays over its board: the chat panel with its unread dot, the notice and
 * spinner shown while the connection is down, the fanned menu, the tool bar and the colour picker.
 * Buttons are pressed through their control events, and time moves by advance(), so the offline
 * timer runs on the virtual clock. The snapshot test takes the overlays in turn on one room,
 * closing the menu and the picker before it goes on to the chat.
 */
#include "live/room/OVNewInteractiveView.h"
#include "live/room/OrviLiveUIManager.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ProgressHUD.h"
#include "testing/Fixtures.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Fires the event a finished tap produces, so the room's own wiring of the button is exercised
// too.
void pressControl(platform::Control& control) {
    control.sendActionsForControlEvents(platform::ControlEventTouchUpInside);
}

OVChatModel row(const std::string& text) {
    OVChatModel model;
    model.messageType = OVChatModel::kOther;
    model.chat.message = text;
    return model;
}

class RoomOverlaysTest : public orvi::loopback::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        room = OVNewInteractiveView::create();
        room->setFrame({0, 0, 667, 375});
        room->layoutIfNeeded();
    }
    void TearDown() override {
        room.reset();
        VirtualClockTest::TearDown();
    }
    // The offline notice shown on the room, if any.
    std::shared_ptr<OVPopHUDView> notice() const {
        auto hud = room->popHud();
        return hud && hud->superview() == room && hud->isShowing() ? hud : nullptr;
    }

    std::shared_ptr<OVNewInteractiveView> room;
};

// A row arriving while the panel is closed lights the dot, and opening the panel puts it out. Rows
// arriving at an open panel leave it dark.
TEST_F(RoomOverlaysTest, UnreadDotLightsOnlyWhileThePanelIsClosed) {
    room->addChat(row("早上好"));
    EXPECT_EQ(room->redPoint()->alpha(), 1);

    pressControl(*room->chatBtn());
    EXPECT_TRUE(room->chatBtn()->isSelected());
    EXPECT_EQ(room->redPoint()->alpha(), 0);
    EXPECT_EQ(room->chatView()->alpha(), 1);
    advance(0.15);
    room->addChat(row("开始上课"));  // read as it arrives
    EXPECT_EQ(room->redPoint()->alpha(), 0);
    EXPECT_EQ(room->chatView()->dataSource().size(), 2u);

    pressControl(*room->chatBtn());
    EXPECT_FALSE(room->chatBtn()->isSelected());
    EXPECT_EQ(room->chatView()->alpha(), 0);
    EXPECT_EQ(room->redPoint()->alpha(), 0);  // closing reads nothing new
    room->addChat(row("下课"));
    EXPECT_EQ(room->redPoint()->alpha(), 1);

    // Opening raises the controls above any window put over them meanwhile.
    auto window = OVGestureWebView::create();
    room->addSubview(window);
    pressControl(*room->chatBtn());
    // The frontmost view is the last sub-button of the menu, or the fourth button as long as the
    // menu has none.
    EXPECT_EQ(room->subviews().back(), room->btnArr().empty() ? room->fourBtn() : room->btnArr().back());
}

// Ticks come one second apart, and a new start sets the count back without moving the ticks. With
// starts at 0 and 3.5 the next ticks fall at 4, 5, 6, 7, 8 and 9, so the notice comes at 9 and not
// at 9.5.
TEST_F(RoomOverlaysTest, TheOfflineNoticeComesOnTheSixthTickAfterTheLastStart) {
    struct Case {
        const char* name;
        std::vector<double> starts;
        std::optional<double> stop;
        std::optional<double> noticeAt;
    } cases[] = {
        {"dropped", {0}, std::nullopt, 6},
        {"back within 6 s", {0}, 5.5, std::nullopt},
        {"dropped again 3.5 s later", {0, 3.5}, std::nullopt, 9},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        room = OVNewInteractiveView::create();
        room->setFrame({0, 0, 667, 375});
        double now = 0;
        auto until = [&](double t) {
            advance(t - now);
            now = t;
        };
        std::optional<double> shownAt;
        // Steps of 0.5 are exact in binary, so comparing times with == holds. The clock is moved
        // first, so a tick due at t has run before a start or stop at t.
        for (double t = 0; t <= 20; t += 0.5) {
            until(t);
            for (double s : k.starts) {
                if (s == t) room->startOfflineTime();
            }
            if (k.stop && *k.stop == t) room->stopOfflineTime();
            if (!shownAt && notice()) shownAt = t;
            if (t == 0) {
                EXPECT_TRUE(room->offlineActivity()->isAnimating());
            }
        }
        EXPECT_EQ(shownAt, k.noticeAt);
        EXPECT_EQ(room->offlineActivity()->isAnimating(), !k.stop);
        EXPECT_FALSE(room->isOfflineTimerRunning());
    }

    // The notice: its title, once; a new start after it replaces it six seconds later; the
    // connection back takes it and the spinner away.
    room->startOfflineTime();
    advance(6);
    auto first = notice();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title(), "努力加载中...");
    EXPECT_EQ(first->hud()->labelText(), "努力加载中...");
    room->startOfflineTime();
    advance(5.9);
    EXPECT_EQ(notice(), first);
    advance(0.1);
    auto second = notice();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->isShowing());
    room->stopOfflineTime();
    advance(1);
    EXPECT_FALSE(notice());
    EXPECT_FALSE(second->superview());
    EXPECT_FALSE(room->offlineActivity()->isAnimating());
    EXPECT_EQ(room->timerOfflineNum(), -1);
}

TEST_F(RoomOverlaysTest, AViewLeftOfflineGoesWithItsTimer) {
    // The timer is running when the last outside reference goes, so a strong hold on the room
    // inside it would show as a failed expiry.
    room->startOfflineTime();
    std::weak_ptr<OVNewInteractiveView> weak = room;
    room.reset();
    EXPECT_TRUE(weak.expired());
    advance(10);  // no tick reaches the freed view
}

TEST_F(RoomOverlaysTest, SnapshotsShowTheFannedMenuTheToolBarAndTheChatPanel) {
    OrviLiveUIManager::sharedInstance().setShowHelp(true);
    room->setInteractiveUserType(0);
    room->setHoverButtonType(0);
    room->roomIdView()->setRoomID(OVInteractiveRoomIDView::caption("物理课", "88001"));
    // The later colour checks rely on this white: with the chat panel closed its rectangle shows
    // nothing else, with the panel open it does.
    room->whiteBoardWebView()->setBackgroundColor(platform::Color::white());
    room->openBrush();
    room->changeBrushStatusImage();
    pressControl(*room->menuBtn());
    advance(0.2);
    room->layoutIfNeeded();
    {
        orvi::ViewSnapshot shot(*room, "room-hover-menu-and-tools");
        for (const auto& b : room->btnArr()) EXPECT_TRUE(shot.showsContent(*b)) << b->tag();
        for (const auto& b : room->vbtnArr()) EXPECT_TRUE(shot.showsContent(*b)) << b->tag();
        EXPECT_TRUE(shot.showsContent(*room->menuBtn()));
        EXPECT_TRUE(shot.showsContent(*room->brashColorSelectBtn()));
    }
    pressControl(*room->menuBtn());
    pressControl(*room->brashColorSelectBtn());
    advance(0.2);
    {
        orvi::ViewSnapshot shot(*room, "room-colour-picker");
        EXPECT_TRUE(shot.showsContent(*room->tempColorSelectView()));
    }
    pressControl(*room->brashColorSelectBtn());

    for (const char* text : {"老师好", "今天讲牛顿第二定律"}) room->addChat(row(text));
    room->layoutIfNeeded();
    {
        orvi::ViewSnapshot shot(*room, "room-chat-unread");
        EXPECT_TRUE(shot.showsContent(*room->redPoint()));
        EXPECT_FALSE(shot.showsOtherThan(room->chatView()->frame(), platform::Color::white()));
    }
    pressControl(*room->chatBtn());
    advance(0.2);
    platform::RunLoop::main().drain();  // the panel reloads its rows in a later turn
    room->layoutIfNeeded();
    {
        orvi::ViewSnapshot shot(*room, "room-chat-open");
        EXPECT_TRUE(shot.showsOtherThan(room->chatView()->frame(), platform::Color::white()));
        EXPECT_TRUE(shot.showsContent(*room->chatBtn()));
    }
}

}  // namespace
