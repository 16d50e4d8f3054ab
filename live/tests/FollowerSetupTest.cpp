// The student's, assistant's and listener's rooms on the loopback services: what their set-up
// leaves on the main view, the hover menu by role and help switch, the hands-up control's RPCs,
// the room status reply, the member list, and the trophy's flight to a tile.
#include "live/room/OVLiveSetting.h"
#include "live/room/OrviLiveUIManager.h"
#include "live/tests/RoleRoomSupport.h"
#include "live/tools/OVMamberView.h"
#include "platform/core/Clock.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/ui/Window.h"
#include "sdk/v3/manager/RoomCalls.h"
#include "testing/Fixtures.h"
#include "ui/popups/OVAlertView.h"

#include <gtest/gtest.h>

namespace {

using orvi::test::recordsOf;
using orvi::test::RoomMember;
using orvi::test::runUntil;
using platform::Json;
using Role = FollowerInteractiveViewController::FollowerRole;

// Enters a follower's room by role on the loopback services, drives it through its view's blocks,
// its controls or direct calls, and compares the resulting flags, chat rows, requests and RPCs
// with fixed expectations. The two helpers turn what a step left on screen into plain values: one
// names and closes what a menu choice opened, the other lists the system rows of the chat. Tests
// that run through several roles or cases share the fixture's services, so every room is left
// before the next is entered.
class FollowerSetup : public orvi::test::FollowerRoomTest {
protected:
    // What the last menu choice opened, closed again: "setting", "help", "members", "photos" or "".
    std::string takeOpened(const std::shared_ptr<FollowerInteractiveViewController>& room) {
        // The settings panel is looked up in the window, the member list and the alerts in the
        // room's own view. The first match returns, so one call closes at most one thing.
        if (auto panel = window->viewWithTag(OVLiveSetting::kWindowTag)) {
            panel->removeFromSuperview();
            return "setting";
        }
        if (auto list = room->view()->viewWithTag(OVMamberView::kViewTag)) {
            list->removeFromSuperview();
            return "members";
        }
        for (const auto& v : room->view()->subviews()) {
            auto alert = std::dynamic_pointer_cast<OVAlertView>(v);
            if (!alert) continue;
            // The loop returns soon after this removal, so the changed subview list is not walked
            // any further; the local shared pointer keeps the alert alive for reading its text.
            alert->removeFromSuperview();
            const auto text = alert->content()->text();
            if (text.starts_with("亲，上课遇到问题")) return "help";
            if (text == "请允许照片访问权限") return "photos";
            // An alert with another text comes back with that text, so a failed comparison shows
            // what was opened.
            return "alert: " + text;
        }
        return "";
    }

    // Returns the whole history in order; a caller that wants only new rows has to note the size
    // beforehand.
    static std::vector<std::string> systemMessages(
        const std::shared_ptr<FollowerInteractiveViewController>& room) {
        std::vector<std::string> out;
        for (const auto& row : room->interactiveView()->chatView()->dataSource())
            if (row.messageType == OVChatModel::kSystem) out.push_back(row.chat.message);
        return out;
    }
};

INSTANTIATE_TEST_SUITE_P(Tcp, FollowerSetup, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

TEST_P(FollowerSetup, SetUpPerRole) {
    struct Case {
        Role role;
        int64_t hoverType;
    } cases[] = {{Role::Student, 1}, {Role::Assistant, 1}, {Role::Listener, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.role));
        auto room = enterAs(c.role);
        auto view = room->interactiveView();
        // The user type is the same for all three roles; only the hover button type sets the
        // listener apart.
        EXPECT_EQ(view->interactiveUserType(), 1);
        EXPECT_EQ(view->hoverButtonType(), c.hoverType);
        EXPECT_FALSE(room->isUP);
        EXPECT_FALSE(room->annimation);
        EXPECT_FALSE(room->grantBrush);
        EXPECT_FALSE(room->selfTempStatus);
        // A follower's controls: the hand is offered, the teacher's clear button is not.
        EXPECT_FALSE(view->studentHandsView()->isHidden());
        EXPECT_TRUE(view->handsUpBlock && view->didMenuBlock);
        // The room status was asked for this member.
        EXPECT_EQ(api->requestsTo(orvi::test::kRoomStatusPath).back().json(),
                  Json({{"course_id", kRoom}, {"login_id", "42"}}));
        ASSERT_TRUE(leave(room));
        // Without this, the check on the last status request could be met in the next pass by the
        // request of the role just left.
        api->clearRequests();
    }
}

// The menu closes up when an entry is absent: with help off, a student's member list moves from
// index 2 to 1 and the photos from 3 to 2. A listener has neither of these, so only the settings
// and, if switched on, help remain.
TEST_P(FollowerSetup, HoverMenuByRoleAndHelpSwitch) {
    platform::PhotoLibrary::setAuthorizationStatus(platform::PhotoAuthorizationStatus::Denied);
    struct Case {
        Role role;
        bool help;
        std::vector<std::string> byIndex;  // indexes 0 to 4
    } cases[] = {
        {Role::Student, true, {"setting", "help", "members", "photos", ""}},
        {Role::Student, false, {"setting", "members", "photos", "", ""}},
        {Role::Assistant, true, {"setting", "help", "members", "photos", ""}},
        {Role::Listener, true, {"setting", "help", "", "", ""}},
        {Role::Listener, false, {"setting", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.role) << " help " << c.help);
        OrviLiveUIManager::sharedInstance().setShowHelp(c.help);
        auto room = enterAs(c.role);
        std::vector<std::string> opened;
        for (int64_t index = 0; index < 5; ++index) {
            room->interactiveView()->didMenuBlock(index);
            // Taken after each choice, because a panel left open would be found again and reported
            // for the next index.
            opened.push_back(takeOpened(room));
        }
        EXPECT_EQ(opened, c.byIndex);
        // A negative index has to open nothing, just like one past the last entry.
        room->interactiveView()->didMenuBlock(-1);
        EXPECT_EQ(takeOpened(room), "");
        ASSERT_TRUE(leave(room));
    }
    // The help switch is read at each choice, not at set-up.
    OrviLiveUIManager::sharedInstance().setShowHelp(false);
    auto room = enterAs(Role::Student);
    OrviLiveUIManager::sharedInstance().setShowHelp(true);
    // Index 1 tells the two readings apart: it would give the member list if the switch had been
    // read at set-up, while it was still off.
    room->interactiveView()->didMenuBlock(1);
    EXPECT_EQ(takeOpened(room), "help");
    ASSERT_TRUE(leave(room));
}

TEST_P(FollowerSetup, HandsUpSendsTheRaiseOnceAndTheLowerWhenTheCountDownEnds) {
    auto room = enterAs(Role::Listener);
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    ASSERT_TRUE(listed(teacher));
    auto hand = room->interactiveView()->studentHandsView();
    hand->handsBtnAction();
    ASSERT_TRUE(runUntil([&] { return rpcsOf(teacher, 1004).size() == 1; }));
    EXPECT_EQ(rpcsOf(teacher, 1004)[0]["message"], orvi::currentSessionId());
    hand->handsBtnAction();  // again while up: the count starts over, nothing is sent
    // The condition is never true, so the loop runs for the full 0.3 seconds and a wrongly sent
    // second raise has time to arrive before the count is checked.
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(rpcsOf(teacher, 1004).size(), 1u);
    EXPECT_TRUE(rpcsOf(teacher, 1011).empty());
    // The control's count-down, tick by tick, until the hand comes down.
    for (int tick = 0; hand->isUp() && tick < 10; ++tick) hand->fireTimer();
    // The loop above stops after ten ticks even if the hand stays up, so a count-down that never
    // ends fails here instead of hanging.
    ASSERT_FALSE(hand->isUp());
    ASSERT_TRUE(runUntil([&] { return rpcsOf(teacher, 1011).size() == 1; }));
    EXPECT_EQ(rpcsOf(teacher, 1011)[0]["message"], orvi::currentSessionId());
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(rpcsOf(teacher, 1004).size(), 1u);
    EXPECT_EQ(rpcsOf(teacher, 1011).size(), 1u);
    ASSERT_TRUE(leave(room));
}

TEST_P(FollowerSetup, RoomStatusReplies) {
    constexpr const char* kAllBan = "系统消息:课堂已开启全体禁言";
    constexpr const char* kOneBan = "系统消息:你已被禁言!";
    struct Flags {
        bool allBan, audioAllBan, oneBan;
        bool operator==(const Flags&) const = default;
    };
    // A property record rewrites its flags as a whole, while a list that is absent, empty or
    // without usable records leaves them alone. In the case with two course records, the second
    // one, given as text, sets the chat ban to false and the mute to true, whatever the first
    // said. Rows follow the final values: the member's ban goes 1 then 0 there, and no row
    // appears.
    struct Case {
        const char* name;
        Json reply;
        Flags before, after;
        std::vector<std::string> messages;
    } cases[] = {
        {"room-wide bans",
         {{"courseproperty", Json::array({{{"room_speak", true}, {"room_mute", true}}})}},
         {false, false, false},
         {true, true, false},
         {kAllBan}},
        {"lifted: a missing key reads false",
         {{"courseproperty", Json::array({{{"room_speak", false}}})}},
         {true, true, true},
         {false, false, true},
         {}},
        {"any non-zero chat ban",
         {{"userproperty", Json::array({{{"person_speak", 2}}})}},
         {false, false, false},
         {false, false, true},
         {kOneBan}},
        {"the later element wins, texts of objects too",
         {{"courseproperty", Json::array({{{"room_speak", true}}, R"({"room_speak":false,"room_mute":1})"})},
          {"userproperty", Json::array({{{"person_speak", 1}}, {{"person_speak", 0}}})}},
         {true, false, true},
         {false, true, false},
         {}},
        {"both",
         {{"courseproperty", Json::array({{{"room_speak", "true"}}})},
          {"userproperty", Json::array({{{"person_speak", 1}, {"person_mute", 1}}})}},
         {false, false, false},
         {true, false, true},
         {kAllBan, kOneBan}},
        {"empty lists",
         {{"courseproperty", Json::array()}, {"userproperty", Json::array()}},
         {true, true, true},
         {true, true, true},
         {}},
        {"no lists", Json::object(), {true, false, true}, {true, false, true}, {}},
        {"not lists or not records",
         {{"courseproperty", "x"}, {"userproperty", Json::array({1, "[]", nullptr})}},
         {false, true, false},
         {false, true, false},
         {}},
    };
    auto room = enterAs(Role::Student);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags are set directly, so each case starts from its own state although all cases
        // share one room.
        room->allBan = c.before.allBan;
        room->audioAllBan = c.before.audioAllBan;
        room->oneBan = c.before.oneBan;
        // Rows pile up from case to case; only those past this count belong to the reply under
        // test.
        const auto shown = systemMessages(room).size();
        room->applyRoomStatus(c.reply);
        EXPECT_EQ((Flags{room->allBan, room->audioAllBan, room->oneBan}), c.after);
        const auto all = systemMessages(room);
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(shown), all.end()),
                  c.messages);
    }
    // No flag is compared here: the call only has to return and let the room be left normally.
    room->applyRoomStatus(std::nullopt);  // a failed request
    ASSERT_TRUE(leave(room));
}

TEST_P(FollowerSetup, RoomStatusAtSetUpClosesTheChatInput) {
    // Set before entering, because the room asks for its status while it is being set up.
    answerRoomStatus({{"courseproperty", Json::array({{{"room_speak", 1}}})},
                      {"userproperty", Json::array({{{"person_speak", 1}}})}});
    auto room = enterAs(Role::Listener);
    ASSERT_TRUE(runUntil([&] { return room->allBan && room->oneBan; }));
    // The scripted course record has no mute key, which reads as false.
    EXPECT_FALSE(room->audioAllBan);
    EXPECT_EQ(systemMessages(room),
              (std::vector<std::string>{"系统消息:课堂已开启全体禁言", "系统消息:你已被禁言!"}));

    // An open chat input is closed by a ban in a later reply.
    room->allBan = false;
    // Both chat bans are cleared so that the input can be opened and the reply below brings a new
    // ban.
    room->oneBan = false;
    room->showChatView();
    // The input must really be on screen first, otherwise the check that it was removed would
    // prove nothing.
    ASSERT_TRUE(room->textInputChatView && room->textInputChatView->superview());
    room->applyRoomStatus(Json{{"userproperty", Json::array({{{"person_speak", 1}}})}});
    EXPECT_TRUE(runUntil([&] { return !room->textInputChatView->superview(); }, 2));
    ASSERT_TRUE(leave(room));
}

TEST_P(FollowerSetup, MemberListOfTheStudentActsOnNothing) {
    auto room = enterAs(Role::Student);
    RoomMember other(service->rooms(), kRoom, 2, "s9");
    ASSERT_TRUE(listed(other));
    room->updateUserStatuList();
    // A number set independently of the list: 7 has to reach the view from this field, while the
    // group's size has to follow the user records.
    room->userNumCount = 7;
    room->showMember();
    auto list = room->view()->viewWithTag<OVMamberView>(OVMamberView::kViewTag);
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->showTeacherStyle());
    EXPECT_EQ(list->num(), 7);
    EXPECT_EQ(list->studentGroup().size(), room->userStatus.size());
    // A position of 0 means the latest trace record begins with this text; whatever follows it is
    // left open.
    EXPECT_EQ(recordsOf(643).back().find("MARK: -[StudentInteractiveViewController showMember]"), 0u);
    ASSERT_TRUE(leave(room));
}

TEST_P(FollowerSetup, TrophyFliesToTheTilesCornerInOneSecond) {
    auto room = enterAs(Role::Student);
    {
        // The virtual clock ends with this block, before the room is left, since leaving waits in
        // real time.
        orvi::loopback::VirtualClockScope clock;
        auto trophy = room->imgView();
        trophy->setTransform(platform::AffineTransform::scale(3, 3));
        room->annimation = true;
        room->rect = {100, 200, 160, 90};
        // The room owns the timer, so a strong pointer in its callback would let the room keep
        // itself alive.
        room->makeTimer.startOneShot(0.3, [weak = std::weak_ptr(room)] {
            if (auto r = weak.lock()) r->Make();
        });
        clock.advance(0.3);
        // The rectangle's far corner is (100 + 160, 200 + 90) = (260, 290); the trophy's centre
        // ends 20 short of it on both axes. Centre and transform already read as their final
        // values when the flight starts, so only the flag tells that it is still under way.
        EXPECT_EQ(trophy->center(), (platform::Point{240, 270}));
        EXPECT_EQ(trophy->transform(), platform::AffineTransform::scale(0.01, 0.01));
        EXPECT_FALSE(room->makeTimer.isRunning());
        clock.advance(0.8);
        EXPECT_TRUE(room->annimation);
        // This makes 1.1 seconds since the timer fired; at 0.8 the flight was still running, so
        // its one-second end lies between the two checks.
        clock.advance(0.3);
        EXPECT_FALSE(room->annimation);
    }
    ASSERT_TRUE(leave(room));
}

}  // namespace
