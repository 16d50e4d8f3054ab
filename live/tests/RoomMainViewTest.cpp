/*
 * Drives OVNewInteractiveView on a virtual clock and checks where its tiles, controls, web pages
 * and document windows end up. The fixture sets the device, the screen and the orientation, then
 * builds a room to that size; a test adds members, posts tile notifications or calls layouts, and
 * reads frames, stacking order and the room's lists. A tile can stand in the strip, float free or
 * fill the room, and much of the checking follows it between these. Work the room puts off is let
 * through with advance() or by draining the run loop before the result is read.
 */
#include "foundation/tools/UIImage+Util.h"
#include "live/room/OVNewInteractiveView.h"
#include "live/room/UIView+InteractiveLayout.h"
#include "live/tests/RoomTestSupport.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/web/WebViewTesting.h"
#include "testing/Fixtures.h"
#include "ui/tests/ViewSnapshot.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::Json;
using platform::Rect;
using Tile = OVNewInteractiveView::Tile;
using Tiles = OVNewInteractiveView::Tiles;

using orvi::test::member;

// user_extend is passed on as raw text, so a test can hand over broken JSON, an array or an empty
// string as easily as a proper member.
User roomUser(const std::string& userExtend) {
    User user;
    user.session_id = "s";
    user.user_extend = userExtend;
    return user;
}

std::vector<std::string> ids(const Tiles& tiles) {
    std::vector<std::string> out;
    for (const auto& t : tiles) out.push_back(t->stream()->user_extend.user_id);
    return out;
}

// Compares the encoded bytes, since two lookups of one name need not give the same object. A null
// on either side counts as a mismatch, so a failed lookup cannot match a button without an image.
bool sameMainViewImage(const std::shared_ptr<platform::Image>& shown, const char* libraryName) {
    auto expected = Util::setImageName(libraryName);
    return shown && expected && shown->pngData() == expected->pngData();
}

using orvi::test::depth;
using orvi::test::expectNear;

class RoomMainViewTest : public orvi::loopback::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        usePhone();
    }
    // The room goes first, while the device settings are still the ones it was built for. Device,
    // orientation and screen are reached through shared instances, so what useDevice() changed is
    // put back here for the tests that follow.
    void TearDown() override {
        room.reset();
        platform::Device::current().setModelIdentifier(identifier_);
        platform::Device::current().setIdiom(platform::DeviceIdiom::Phone);
        platform::Application::shared().setStatusBarOrientation(platform::InterfaceOrientation::Portrait);
        platform::Screen::main().setPortraitSize(platform::Screen::kDefaultPortraitSize,
                                                 platform::Screen::kDefaultScale);
        VirtualClockTest::TearDown();
    }
    // A phone without a notch held in landscape (667 × 375), the room filling it: the strip's
    // tiles are then exactly the largest tile size.
    void usePhone() { useDevice("iPhone10,1", {375, 667}, platform::DeviceIdiom::Phone); }
    void useTablet() { useDevice("iPad7,5", {768, 1024}, platform::DeviceIdiom::Pad); }
    // Device, screen and orientation are set before the room is created, because the room takes
    // its frame from the screen bounds: portrait 375 × 667 held in landscape gives 667 × 375. Each
    // call drops the previous room, so tiles and blocks have to be set up again afterwards.
    void useDevice(const std::string& model, platform::Size portrait, platform::DeviceIdiom idiom) {
        platform::Device::current().setModelIdentifier(model);
        platform::Device::current().setIdiom(idiom);
        platform::Screen::main().setPortraitSize(portrait, 2);
        platform::Application::shared().setStatusBarOrientation(
            platform::InterfaceOrientation::LandscapeRight);
        room = OVNewInteractiveView::create();
        room->setFrame(platform::Screen::main().bounds());
        room->layoutIfNeeded();
    }
    Tile add(const std::string& userId, int32_t role = 2) {
        room->addStream(member(userId, role));
        return room->getStreamView(userId);
    }
    void post(const char* name, const Tile& tile) {
        platform::NotificationCenter::defaultCenter().post(name, tile);
    }
    double W() const { return room->bounds().width(); }

    // The controls stand above every tile and window in their fixed order; the whiteboard is
    // backmost.
    void expectControlsOnTop() {
        // Listed from back to front and matched against the tail of the subviews: with 11 controls
        // and 14 subviews the comparison starts at index 3. Tiles and windows have to lie before
        // that index.
        const std::vector<const platform::View*> controls = {
            room->studentHandsView().get(), room->menuBtn().get(),
            room->deleteBtn().get(),        room->brashColorSelectBtn().get(),
            room->roomIdView().get(),       room->chatView().get(),
            room->chatBtn().get(),          room->outRoomBtn().get(),
            room->handsView().get(),        room->thirdBtn().get(),
            room->fourBtn().get()};
        const auto& subs = room->subviews();
        // Without this the unsigned subtraction below would wrap for a room with fewer subviews
        // than controls.
        ASSERT_GE(subs.size(), controls.size());
        const size_t first = subs.size() - controls.size();
        for (size_t i = 0; i < controls.size(); ++i) EXPECT_EQ(subs[first + i].get(), controls[i]) << i;
        EXPECT_EQ(subs.front(), room->whiteBoardWebView());
    }

    std::shared_ptr<OVNewInteractiveView> room;
    // Read when the fixture object is constructed, which is before SetUp() changes the model, so
    // TearDown() can restore it.
    std::string identifier_ = platform::Device::current().modelIdentifier();
};

TEST_F(RoomMainViewTest, CreationMakesEverySubviewWithItsImagesTagsAndStacking) {
    auto fresh = OVNewInteractiveView::create();
    EXPECT_EQ(fresh->frame(), Rect{});
    EXPECT_TRUE(fresh->clipsToBounds());
    EXPECT_TRUE(fresh->isFullFile());
    EXPECT_EQ(fresh->boardStatus(), 5000);
    EXPECT_EQ(fresh->topLeftBottomCenterType(), 0);
    EXPECT_FALSE(fresh->isShowingHoverButton());
    EXPECT_FALSE(fresh->isShowColor());
    EXPECT_TRUE(fresh->getAllStreamView().empty());

    // Creation order with the controls raised; the sub-buttons are raised from the next upCtrlBtn.
    const std::vector<const platform::View*> order = {
        fresh->whiteBoardWebView().get(), fresh->roomStatusView().get(),  fresh->thirdBtn().get(),
        fresh->fourBtn().get(),           fresh->offlineActivity().get(), fresh->studentHandsView().get(),
        fresh->menuBtn().get(),           fresh->deleteBtn().get(),       fresh->brashColorSelectBtn().get(),
        fresh->roomIdView().get(),        fresh->chatView().get(),        fresh->chatBtn().get(),
        fresh->outRoomBtn().get(),        fresh->handsView().get()};
    ASSERT_EQ(fresh->subviews().size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(fresh->subviews()[i].get(), order[i]) << i;
    // These two hang below another view rather than the room itself, which is why they are missing
    // from the order above and why their frames are relative to the board and to the chat button.
    EXPECT_EQ(fresh->activity()->superview(), fresh->whiteBoardWebView());
    EXPECT_EQ(fresh->redPoint()->superview(), fresh->chatBtn());
    EXPECT_EQ(fresh->vbtnArr(),
              (std::vector<std::shared_ptr<OVButton>>{fresh->thirdBtn(), fresh->fourBtn()}));
    EXPECT_TRUE(fresh->btnArr().empty());
    EXPECT_FALSE(fresh->OVLiveWhiteBKG()->superview());
    EXPECT_TRUE(sameMainViewImage(fresh->OVLiveWhiteBKG()->image(), "OVLiveWhiteBKG"));

    struct Btn {
        std::shared_ptr<OVButton> button;
        int64_t tag;
        const char* normal;
        const char* other;
        unsigned state;
    } buttons[] = {
        {fresh->menuBtn(), 5001, "大选择-默认", "大选择-选中", platform::ControlStateSelected},
        {fresh->thirdBtn(), 5003, "橡皮檫-默认", "橡皮檫-选中", platform::ControlStateHighlighted},
        {fresh->fourBtn(), 5002, "画笔-未选中", "画笔-选中", platform::ControlStateHighlighted},
        {fresh->deleteBtn(), 0, "清屏", nullptr, 0},
        {fresh->brashColorSelectBtn(), 0, "选中颜色", nullptr, 0},
        {fresh->chatBtn(), 0, "开启聊天", "消息_选中54", platform::ControlStateSelected},
        {fresh->outRoomBtn(), 0, "退出课堂54", nullptr, 0},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.normal);
        EXPECT_EQ(b.button->tag(), b.tag);
        EXPECT_TRUE(sameMainViewImage(b.button->imageForState(platform::ControlStateNormal), b.normal));
        if (b.other) {
            EXPECT_TRUE(sameMainViewImage(b.button->imageForState(b.state), b.other));
        }
    }
    EXPECT_TRUE(sameMainViewImage(fresh->redPoint()->image(), "消息小红点"));
    EXPECT_EQ(fresh->redPoint()->alpha(), 0);
    EXPECT_EQ(fresh->chatView()->alpha(), 0);
    EXPECT_EQ(fresh->thirdBtn()->alpha(), 0);
    EXPECT_TRUE(fresh->handsView()->isHidden());
    for (const auto& spinner : {fresh->activity(), fresh->offlineActivity()}) {
        EXPECT_EQ(spinner->lineWidth(), 1);
        EXPECT_EQ(spinner->duration(), 1);
    }

    // Both web views answer their pages under "orvi"; the status page loads what it is given.
    EXPECT_TRUE(fresh->whiteBoardWebView()->configuration()->userContentController->hasHandler("orvi"));
    const auto& statusWeb = fresh->roomStatusView()->webView();
    EXPECT_EQ(statusWeb->superview(), fresh->roomStatusView());
    EXPECT_TRUE(statusWeb->configuration()->userContentController->hasHandler("orvi"));
    fresh->roomStatusView()->setUrl("https://status.example/room?sta=1");
    EXPECT_EQ(scripted(statusWeb)->loads(), std::vector<std::string>{"https://status.example/room?sta=1"});
}

// Lays the room out once at zero size before giving it 667 × 375, so a position worked out from
// the empty frame and kept would show up here. Several numbers can be derived: the hands view is
// centred at (375 − 50) / 2 = 162.5, the room id at (667 − 150) / 2 = 258.5, and the offline
// spinner ends where the room id begins, 248.5 + 10.
TEST_F(RoomMainViewTest, ControlsFollowTheSizeGivenAfterAZeroFrame) {
    auto fresh = OVNewInteractiveView::create();
    fresh->layoutIfNeeded();
    fresh->setFrame({0, 0, 667, 375});
    fresh->layoutIfNeeded();
    // Frames are in the coordinates of each view's own superview: the dot sits in the 36-point
    // chat button with its right edge at 28 + 8 = 36, and the activity spinner is centred in the
    // board at (667 − 45) / 2 = 311.
    struct Case {
        const platform::View* view;
        Rect frame;
    } cases[] = {
        {fresh->studentHandsView().get(), {614, 80, 36, 36}},
        {fresh->deleteBtn().get(), {614, 80, 36, 36}},
        {fresh->chatBtn().get(), {614, 116, 36, 36}},
        {fresh->outRoomBtn().get(), {614, 152, 36, 36}},
        {fresh->redPoint().get(), {28, 0, 8, 8}},
        {fresh->chatView().get(), {341, 36, 260, 240}},
        {fresh->handsView().get(), {0, 162.5, 50, 50}},
        {fresh->roomIdView().get(), {258.5, 0, 150, 16}},
        {fresh->offlineActivity().get(), {248.5, 3, 10, 10}},
        {fresh->menuBtn().get(), {608, 311, 44, 44}},
        {fresh->thirdBtn().get(), {610, 313, 40, 40}},
        {fresh->brashColorSelectBtn().get(), {568, 281, 44, 44}},
        {fresh->roomStatusView().get(), {0, 0, 667, 375}},
        {fresh->roomStatusView()->webView().get(), {0, 0, 667, 375}},
        {fresh->whiteBoardWebView().get(), {0, 0, 667, 375}},
        {fresh->activity().get(), {311, 165, 45, 45}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        expectNear(cases[i].view->frame(), cases[i].frame);
    }
}

// The two buttons have the same frame, so each user type here shows one and hides the other: type
// 0 gets the clear button, types 1 and 3 get the hand button and the status page with it.
TEST_F(RoomMainViewTest, TheClearButtonAndTheHandButtonShareOneSlot) {
    struct Case {
        int64_t type;
        bool clearShown, handShown, statusShown;
    } cases[] = {
        {0, true, false, false}, {1, false, true, true}, {3, false, true, true}, {0, true, false, false}};
    for (const auto& c : cases) {  // in sequence on one view: each type undoes the one before
        SCOPED_TRACE(c.type);
        room->setInteractiveUserType(c.type);
        EXPECT_EQ(!room->deleteBtn()->isHidden(), c.clearShown);
        EXPECT_EQ(!room->studentHandsView()->isHidden(), c.handShown);
        EXPECT_EQ(!room->roomStatusView()->isHidden(), c.statusShown);
    }
    EXPECT_EQ(room->deleteBtn()->frame(), room->studentHandsView()->frame());

    // The hand button reports through the block installed at the moment it fires.
    std::vector<bool> hands;
    room->studentHandsView()->handsBtnAction();  // no block yet: nothing to call
    room->handsUpBlock = [&](bool up) { hands.push_back(up); };
    // The press above was made before the block existed, yet the block receives its report:
    // exactly one false within seven seconds.
    advance(7);
    EXPECT_EQ(hands, std::vector<bool>{false});
}

// Weak pointers watch the room, its two web views and a tile, while the script controllers are
// held strongly so that their handlers can still be asked about once the web views are gone.
TEST_F(RoomMainViewTest, TeardownFreesTheViewWithItsWebViewsAndTheirHandlers) {
    std::weak_ptr<OVNewInteractiveView> weakRoom = room;
    std::weak_ptr<platform::WebView> board = room->whiteBoardWebView();
    std::weak_ptr<platform::WebView> status = room->roomStatusView()->webView();
    auto boardScripts = room->whiteBoardWebView()->configuration()->userContentController;
    auto statusScripts = room->roomStatusView()->webView()->configuration()->userContentController;
    auto tile = add("7");
    platform::UrlRequest page;
    page.url = "https://board.example/white";
    room->whiteBoardWebView()->loadRequest(page);
    platform::RunLoop::main().drain();
    EXPECT_TRUE(room->activity()->isAnimating());  // left loading: teardown meets a live page
    std::weak_ptr<OVLiveSubView> weakTile = tile;
    // The local handle has to go, or it would keep the tile alive and the expiry check below would
    // fail.
    tile.reset();

    platform::ScopedLogCapture log;
    room.reset();
    EXPECT_TRUE(weakRoom.expired());
    EXPECT_TRUE(board.expired());
    EXPECT_TRUE(status.expired());
    EXPECT_TRUE(weakTile.expired());
    EXPECT_FALSE(boardScripts->hasHandler("orvi"));
    EXPECT_FALSE(statusScripts->hasHandler("orvi"));
    EXPECT_TRUE(log.contains("OVNewInteractiveView dealloc"));
    advance(1);  // the page's pending navigation finds no observer
}

TEST_F(RoomMainViewTest, PagesReachTheirBlocksAndTheStatusPageReplaysOnlyOnItsWord) {
    std::vector<Json> boardMessages;
    room->whiteBoardBlock = [&](platform::UserContentController&, const platform::ScriptMessage& m) {
        boardMessages.push_back(m.body);
    };
    room->loadWhiteBoardWith("88");
    auto board = room->whiteBoardWebView();
    auto web = room->roomStatusView()->webView();
    int replays = 0;
    room->roomStatusView()->setDidRecordBlock([&] { ++replays; });
    room->roomStatusView()->setUrl("https://status.example/class?sta=1");
    platform::RunLoop::main().drain();
    ASSERT_TRUE(scripted(board)->simulateLoadFinished()) << room->tempWhiteBoardUrl().value_or("");
    ASSERT_TRUE(scripted(web)->simulateLoadFinished());

    // Only the main frame at the origin of the loaded address is heard: a sub-frame (of the page's
    // own origin too) or a main frame gone elsewhere is refused, logged once per frame.
    platform::ScopedLogCapture log;
    const auto strangers = [](const std::string& page) {
        return std::vector<platform::FrameInfo>{
            {false, page}, {false, "https://ads.example/frame"}, {true, "https://evil.example/class"}};
    };
    // Two rounds of three frames send six messages to each page, while three log lines per page
    // are expected: the second refusal of a frame adds no line.
    for (int round = 0; round < 2; ++round) {
        for (const auto& frame : strangers(*board->url()))
            scripted(board)->simulateScriptMessage("orvi", Json{{"type", "frame"}}, frame);
        // The refused frames send the very word that starts a replay, so a count of 0 is owed to
        // the frame and not to the body.
        for (const auto& frame : strangers(*web->url()))
            scripted(web)->simulateScriptMessage("orvi", "dianjihuifang", frame);
    }
    platform::RunLoop::main().drain();
    EXPECT_TRUE(boardMessages.empty());
    EXPECT_EQ(replays, 0);
    EXPECT_EQ(orvi::test::refusedFrameLines(log, "whiteboard"), 3u);
    EXPECT_EQ(orvi::test::refusedFrameLines(log, "class-status page"), 3u);

    scripted(board)->simulateScriptMessage("orvi", Json{{"type", "page"}});
    platform::RunLoop::main().drain();
    ASSERT_EQ(boardMessages.size(), 1u);
    EXPECT_EQ(boardMessages[0], (Json{{"type", "page"}}));

    // The match is on the exact string: upper case, a number and an object have no effect, and the
    // last body alone brings the count to 1.
    for (const Json& body : {Json("DIANJIHUIFANG"), Json(1), Json{{"a", 1}}, Json("dianjihuifang")}) {
        scripted(web)->simulateScriptMessage("orvi", body);
    }
    platform::RunLoop::main().drain();
    EXPECT_EQ(replays, 1);
    // A script alert holds up its page until the host answers, so the completion has to be called
    // even though nobody presses a button here.
    auto completed = scripted(web)->simulateAlert("hi");
    platform::RunLoop::main().drain();
    EXPECT_TRUE(*completed);
}

// A repeated id must leave one tile per member, whether the older one stood in the strip or was
// free. Strip order follows the id sums 51, 55 and 99 for 3, 7 and 12, so the place of the
// replacement can be told in advance.
TEST_F(RoomMainViewTest, ASecondTileOfAMemberTakesTheFirstOnesPlaceAndTheFirstLeavesTheView) {
    auto a = add("7");
    auto b = add("12");
    auto old = add("3");
    EXPECT_EQ(ids(room->originStreamViewArr()), (std::vector<std::string>{"3", "7", "12"}));

    // In the strip: the new tile stands where the old one stood.
    auto again = add("3");
    EXPECT_NE(again, old);
    EXPECT_EQ(room->originStreamViewArr(), (Tiles{again, a, b}));
    EXPECT_EQ(room->getAllStreamView(), (Tiles{a, b, again}));
    EXPECT_FALSE(old->superview());

    // Free: the old one leaves the free set as well, and the new one joins the strip.
    b->setFrame({300, 200, 133.4, 75});
    post(OVLiveSubView::kMovedOutNotification, b);
    EXPECT_EQ(room->getMoveStreamViewZS(), Tiles{b});
    auto b2 = add("12");
    EXPECT_TRUE(room->getMoveStreamViewZS().empty());
    EXPECT_EQ(room->originStreamViewArr(), (Tiles{again, a, b2}));
    EXPECT_FALSE(b->superview());
    for (const auto& t : room->getAllStreamView()) EXPECT_EQ(t->superview(), room);
    expectControlsOnTop();

    // Nothing to add.
    platform::ScopedLogCapture log;
    room->addStream(nullptr);
    EXPECT_EQ(room->getAllStreamView().size(), 3u);
    EXPECT_TRUE(log.contains("no status"));
}

// A tile gets its tap block and its tap and move rights when it is added, so the block and the
// user type have to be set on the room beforehand.
TEST_F(RoomMainViewTest, TileWiringFollowsTheUserTypeAndTheBlocksSetBeforehand) {
    std::vector<std::string> taps;
    room->moveViewTapBlock = [&](OVBaseTouchView& t) {
        taps.push_back(static_cast<OVLiveSubView&>(t).stream()->user_extend.user_id);
    };
    auto teacherTile = add("1", 1);
    room->moveViewTapBlock = nullptr;  // a later change does not reach an existing tile
    EXPECT_TRUE(teacherTile->canTap());
    EXPECT_TRUE(teacherTile->canMove());
    EXPECT_TRUE(teacherTile->canAutoMoveBlock());
    // Goes through the tile's own recogniser to exercise the wiring; asking for one required tap
    // skips the double-tap recogniser, whose action is a different one.
    for (const auto& g : teacherTile->gestureRecognizers()) {
        auto* tap = dynamic_cast<platform::TapGestureRecognizer*>(g.get());
        if (tap && tap->numberOfTapsRequired() == 1) teacherTile->tapAction(*tap);
    }
    EXPECT_EQ(taps, std::vector<std::string>{"1"});

    room->setInteractiveUserType(1);
    auto studentTile = add("2");
    EXPECT_FALSE(studentTile->canTap());
    EXPECT_FALSE(studentTile->canMove());
}

// Tiles are built without a room, since sortNameArr() is static and works on the list it is given.
// Role 1 comes first, then role 3; the rest go by the sum of their id's character codes, smallest
// first. Equal sums keep their order, as with 321 and 123, which both add up to 150, so the sort
// has to be stable.
TEST_F(RoomMainViewTest, StripOrderIsByIdSumsWithTheTeacherAndTheAssistantFirst) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int32_t>> members;  // id, role
        std::vector<std::string> order;
    } cases[] = {
        {"plain", {{"7", 2}, {"12", 2}, {"3", 2}}, {"3", "7", "12"}},
        {"teacher", {{"7", 2}, {"12", 1}, {"3", 2}}, {"12", "3", "7"}},
        {"teacher and assistant", {{"3", 2}, {"7", 3}, {"12", 1}}, {"12", "7", "3"}},
        {"equal sums keep arrival", {{"321", 2}, {"123", 2}, {"", 4}}, {"", "321", "123"}},
        {"non-ascii", {{"王", 2}, {"a", 2}}, {"a", "王"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tiles tiles;
        for (const auto& [id, role] : c.members) {
            auto t = std::make_shared<OVLiveSubView>();
            t->setStream(member(id, role));
            tiles.push_back(t);
        }
        // The non-ASCII id has to count as more than 97, the code of a; its bytes added up as
        // signed values would be negative and put it first.
        EXPECT_EQ(ids(OVNewInteractiveView::sortNameArr(tiles)), c.order);
    }
    // The codes are added up: 7 has the code 55, and 12 gives 49 + 50 = 99, which is why 7 comes
    // before 12.
    EXPECT_EQ(OVNewInteractiveView::getStringIntCount("7"), 55);
    EXPECT_EQ(OVNewInteractiveView::getStringIntCount("12"), 99);
}

// With a width of 667, w is 133.4 and h 75.0375. Type 0 puts the strip along the top, 2 down the
// left side and 3 along the bottom, where a tile starts at 375 − 75.0375 = 299.9625.
TEST_F(RoomMainViewTest, RelayoutPlacesTheStripByPlacementAndTheFullScreenTilesBelow) {
    auto a = add("3");
    auto b = add("7");
    const double w = W() / 5, h = w * 9 / 16;
    expectNear(b->frame(), {w, 0, w, h});

    struct Case {
        int64_t type;
        Rect second;  // frame of the second strip tile
    } cases[] = {{2, {0, 75, w, 75}}, {3, {w, 375 - h, w, h}}, {0, {w, 0, w, h}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        room->setVideoLayout(c.type);
        room->refeshAllVideoLayout();
        expectNear(b->frame(), c.second);
    }
    // An unknown placement leaves the strip where it is.
    room->setVideoLayout(7);
    b->setFrame({1, 2, 3, 4});
    room->refeshAllVideoLayout();
    EXPECT_EQ(b->frame(), (Rect{1, 2, 3, 4}));

    // A full-screen tile fills the room below the others.
    room->setVideoLayout(0);
    // Tile a still stands in its top slot from the type 0 pass, at y 0 and strip width, so
    // doubleHandle() takes it for a strip tile and sends it full screen.
    room->doubleHandle(a, *a->pan());
    EXPECT_EQ(room->getFullScreenStreamViewZS(), Tiles{a});
    expectNear(a->frame(), {0, 0, W(), 375});
    EXPECT_LT(depth(*room, a.get()), depth(*room, b.get()));
    // getStreamViewZS() lists from front to back: b lies above the full-screen a, and the raise
    // below turns the pair round.
    EXPECT_EQ(room->getStreamViewZS(), (Tiles{b, a}));
    expectControlsOnTop();

    // Raising a tile puts it above the others, just below the menu button.
    room->streamUp(a);
    EXPECT_EQ(room->getStreamViewZS(), (Tiles{a, b}));
    EXPECT_EQ(depth(*room, a.get()) + 1, depth(*room, room->menuBtn().get()));

    // The gathering layouts take every tile back into the strip and keep the placement.
    b->setFrame({200, 200, 133.4, 75});
    post(OVLiveSubView::kMovedOutNotification, b);
    room->setVideoLayout(3);
    // At this moment a is full screen and b is free, so the call has to empty both sets as well as
    // place the strip. It arranges a left column although the stored placement says bottom.
    room->videoLeftLayout();
    EXPECT_EQ(room->originStreamViewArr(), (Tiles{a, b}));
    EXPECT_TRUE(room->getMoveStreamViewZS().empty());
    EXPECT_TRUE(room->getFullScreenStreamViewZS().empty());
    EXPECT_EQ(room->topLeftBottomCenterType(), 3);
    expectNear(b->frame(), {0, 75, w, 75});
    room->allStreamViewTop();
    expectNear(b->frame(), {w, 0, w, h});

    // The strip is emptied and the tile leaves the room, while getAllStreamView() goes on listing
    // both members.
    room->removeAllStream();
    EXPECT_FALSE(a->superview());
    EXPECT_TRUE(room->originStreamViewArr().empty());
    EXPECT_EQ(room->getAllStreamView().size(), 2u);
}

// A strip slot is the room's width divided by the number of tiles, but by at least 5, while the
// height stays at W / 5 × 9 / 16. With five tiles a slot is 133.4 wide, with six 111.17, so a tile
// dragged out of a strip of six has to grow to reach 133.4.
TEST_F(RoomMainViewTest, DragOutGrowsATileOnlyFromTheSixthStripTile) {
    for (const char* id : {"1", "2", "3", "4", "5"}) add(id);
    auto five = room->getStreamView("3");
    five->setFrame({100, 150, 133.4, 75});
    post(OVLiveSubView::kMovedOutNotification, five);
    advance(0.5);
    expectNear(five->frame(), {100, 150, 133.4, 75});
    EXPECT_EQ(room->getMoveStreamViewZS(), Tiles{five});
    EXPECT_EQ(ids(room->originStreamViewArr()), (std::vector<std::string>{"1", "2", "4", "5"}));
    expectControlsOnTop();

    // Dropped back: the strip takes it again and places it.
    post(OVLiveSubView::kAddBackNotification, five);
    EXPECT_TRUE(room->getMoveStreamViewZS().empty());
    expectNear(five->frame(), {2 * W() / 5, 0, W() / 5, W() / 5 * 9 / 16});

    add("6");
    auto six = room->getStreamView("6");
    expectNear(six->frame(), {5 * W() / 6, 0, W() / 6, W() / 5 * 9 / 16});
    six->setFrame({300, 150, W() / 6, W() / 5 * 9 / 16});
    post(OVLiveSubView::kMovedOutNotification, six);
    advance(0.5);
    expectNear(six->frame(), {300, 150, W() / 5, W() / 5 * 9 / 16});
    // A free tile dragged again while the strip holds five keeps its size.
    post(OVLiveSubView::kMovedOutNotification, six);
    // The tile was free before the second notification, and it must still be listed just once.
    EXPECT_EQ(room->getMoveStreamViewZS(), Tiles{six});

    // A tile of another room is none of this room's business.
    auto stranger = std::make_shared<OVLiveSubView>();
    stranger->setStream(member("9"));
    post(OVLiveSubView::kMovedOutNotification, stranger);
    post(OVLiveSubView::kAddBackNotification, stranger);
    EXPECT_EQ(room->getMoveStreamViewZS(), Tiles{six});
    EXPECT_EQ(room->originStreamViewArr().size(), 5u);
}

// For three tiles the slot is 667 / 5 = 133.4 wide, for six 667 / 6 = 111.17, and tile 2 lands in
// the second one. The reference rectangle is as wide as the longer side and 9/16 of that high,
// 375.1875, not the room's own 375.
TEST_F(RoomMainViewTest, SnapPutsATileIntoItsTopSlotAndReportsItAgainstTheLongerSide) {
    struct End {
        OVBaseTouchView* tile;
        Rect moved, reference;
    };
    std::vector<End> ends;
    for (size_t n : {3u, 6u}) {
        SCOPED_TRACE(n);
        // This makes a new room for each count, so the end block below has to be installed again.
        usePhone();
        room->videoMoveEndBlock = [&](OVBaseTouchView& t, Rect moved, Rect reference) {
            ends.push_back({&t, moved, reference});
        };
        for (size_t i = 1; i <= n; ++i) add(std::to_string(i));
        room->setVideoLayout(3);  // the snap uses the top slots whatever the placement
        auto tile = room->getStreamView("2");
        tile->setFrame({400, 300, 10, 10});
        ends.clear();
        post(OVLiveSubView::kTranslationNotification, tile);
        const double w = W() / std::max<double>(double(n), 5);
        expectNear(tile->frame(), {w, 0, w, InteractiveLayout::videoMaxHeight()});
        EXPECT_TRUE(ends.empty());  // reported when the change completes
        platform::RunLoop::main().drain();
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].tile, tile.get());
        expectNear(ends[0].moved, tile->frame());
        expectNear(ends[0].reference, {0, 0, 667, 667 * 9.0 / 16});
    }
}

// The kind handed to the block tells how the double tap was read: 0 for a strip tile going full
// screen, 1 for a full-screen tile coming back, 2 for a free tile returning to the strip. For the
// free tiles below it is read from the frame: y 100 gives 2, and at y 0 the strip width decides
// between 0 and 1.
TEST_F(RoomMainViewTest, DoubleTapKindsFollowTheTilesPlace) {
    std::vector<int64_t> kinds;
    room->moveViewDoubleTapBlock = [&](int64_t kind, OVLiveSubView&, platform::PanGestureRecognizer&) {
        kinds.push_back(kind);
    };
    auto a = add("1");
    auto b = add("2");
    auto hasPan = [](const Tile& t) {
        const auto& g = t->gestureRecognizers();
        return std::find(g.begin(), g.end(), t->pan()) != g.end();
    };
    // Through the tile's own double-tap recogniser: a strip tile goes full screen and stops dragging.
    for (const auto& g : a->gestureRecognizers()) {
        auto* tap = dynamic_cast<platform::TapGestureRecognizer*>(g.get());
        if (tap && tap->numberOfTapsRequired() == 2) a->tapAction(*tap);
    }
    EXPECT_EQ(room->getFullScreenStreamViewZS(), Tiles{a});
    EXPECT_FALSE(hasPan(a));
    // A full-screen tile (y 0, not the strip width) comes back and drags again.
    room->doubleHandle(a, *a->pan());
    EXPECT_TRUE(room->getFullScreenStreamViewZS().empty());
    EXPECT_TRUE(hasPan(a));
    EXPECT_EQ(room->originStreamViewArr(), (Tiles{a, b}));

    // Free tiles: off the top edge → back to the strip even at the strip width; on the top edge →
    // taken for a strip tile (strip width) or a full-screen tile (other width).
    struct Case {
        Rect frame;
        int64_t kind;
        bool fullScreen;
    } cases[] = {
        {{50, 100, W() / 5, W() / 5 * 9 / 16}, 2, false},
        {{50, 0, W() / 5, W() / 5 * 9 / 16}, 0, true},
        {{50, 0, 200, 112.5}, 1, false},
    };
    // Each round makes b free again and then sets the frame to be judged; the recorded kinds are
    // cleared last, so one entry is left to compare.
    for (const auto& c : cases) {
        b->setFrame({300, 150, 133.4, 75});
        post(OVLiveSubView::kMovedOutNotification, b);
        b->setFrame(c.frame);
        kinds.clear();
        room->doubleHandle(b, *b->pan());
        EXPECT_EQ(kinds, std::vector<int64_t>{c.kind});
        EXPECT_EQ(!room->getFullScreenStreamViewZS().empty(), c.fullScreen);
        // A free tile taken for a strip or full-screen one stays free as well.
        if (c.kind != 2) room->videoTopLayout();
        EXPECT_TRUE(room->getMoveStreamViewZS().empty());
    }
}

// The x is cut to its whole part and must be a multiple of 222: 444.9 gives 444 = 2 × 222 and
// 222.3 gives 222, while 100 leaves a remainder. The y has to be 0, and a width of 222 instead of
// 222.33 is refused, so the size is compared more finely than the position.
TEST_F(RoomMainViewTest, InitialPositionIsATileOfAThirdOnTheTopEdgeAtAMultipleOfIt) {
    auto t = add("1");
    const double c = W() / 3;  // 222.33…; whole part 222
    struct Case {
        Rect frame;
        bool initial;
    } cases[] = {
        {{0, 0, c, c * 9 / 16}, true},     {{444.9, 0, c, c * 9 / 16}, true},
        {{222.3, 0, c, c * 9 / 16}, true}, {{100, 0, c, c * 9 / 16}, false},
        {{0, 0.5, c, c * 9 / 16}, false},  {{0, 0, 222, c * 9 / 16}, false},
    };
    room->setVideoLayout(7);  // keep the frames set here
    for (const auto& k : cases) {
        SCOPED_TRACE(k.frame.x());
        t->setFrame(k.frame);
        EXPECT_EQ(room->hasInitialPosition(), k.initial);
        EXPECT_EQ(t->canAutoMoveBlock()(), k.initial);
    }
    // A room too narrow for a whole point: only x whose whole part is 0.
    room->setFrame({0, 0, 2.4, 375});
    // A third is 0.8 here and its whole part 0, so taking a remainder by it would be a division by
    // zero. An x of 0.7 passes with whole part 0, while 1.0 does not.
    const double narrow = 2.4 / 3;
    t->setFrame({0.7, 0, narrow, narrow * 9 / 16});
    EXPECT_TRUE(room->hasInitialPosition());
    t->setFrame({1.0, 0, narrow, narrow * 9 / 16});
    EXPECT_FALSE(room->hasInitialPosition());
}

// The two numbers given to member() make up the record key, 12_34 for member 7, and half a key
// finds nothing. A tile can be reached by user id, by the pair of numbers or by that key.
TEST_F(RoomMainViewTest, LookupsHandMarksAndRemovalByUserOrRecord) {
    room->addStream(member("7", 2, 12, 34));
    room->addStream(member("8", 2, 12, 35));
    auto seven = room->getStreamView("7");
    auto eight = room->getStreamView("8");
    EXPECT_EQ(room->getStreamViewWithAid(12, 34), seven);
    EXPECT_EQ(room->liveSubView("12_35"), eight);
    EXPECT_EQ(OVNewInteractiveView::streamKey(*seven), "12_34");
    EXPECT_FALSE(room->getStreamViewWithAid(12, 36));
    EXPECT_FALSE(room->liveSubView("12"));
    EXPECT_FALSE(room->getStreamView("9"));

    room->setHandUp(roomUser(R"({"user_id":"7"})"), true);
    EXPECT_FALSE(seven->handsImage()->isHidden());
    room->setHandUp(roomUser(R"({"user_id":7})"), false);  // a number read as the id text
    EXPECT_TRUE(seven->handsImage()->isHidden());
    room->setHandUp(roomUser("not json"), true);
    room->setHandUp(roomUser(R"({"user_id":"9"})"), true);

    // Unknown or unreadable members still relay the tiles.
    for (const char* ext : {R"({"user_id":"9"})", "[1]", "", R"({"user_id":["7"]})"}) {
        SCOPED_TRACE(ext);
        // An odd frame makes the relayout visible: tile 7 has to be back in the first slot
        // although nobody was removed.
        seven->setFrame({1, 2, 3, 4});
        room->removeStreamWithUser(roomUser(ext));
        EXPECT_EQ(room->getAllStreamView().size(), 2u);
        expectNear(seven->frame(), {0, 0, W() / 5, W() / 5 * 9 / 16});
    }
    room->removeStream(nullptr);
    EXPECT_EQ(room->getAllStreamView().size(), 2u);

    std::weak_ptr<OVLiveSubView> weakSeven = seven;
    // With the local handle gone, expiry after the removal proves that the room keeps no reference
    // to the tile in its lists or its subviews.
    seven.reset();
    room->removeStreamWithUser(roomUser(R"({"user_id":"7","role":2})"));
    EXPECT_TRUE(weakSeven.expired());
    room->removeStream(member("8"));
    EXPECT_FALSE(eight->superview());
    EXPECT_TRUE(room->getAllStreamView().empty());
    EXPECT_TRUE(room->originStreamViewArr().empty());
}

// A floating window is 0.625 of the room each way, 416.875 × 234.375, and each further one is
// shifted by 15 points: 165, 180, 195 across and 101, 116, 131 down. An audio window gets half
// that size.
TEST_F(RoomMainViewTest, NewDocumentWindowsFloatSteppedOrDockBesideTheStrip) {
    // The window is in the room and in the file list before it is laid out, because the step
    // depends on how many windows the list holds.
    auto open = [&](bool audio = false) {
        auto window = OVGestureWebView::create();
        if (audio) {
            OVHtmlPptModel record;
            record.media = OVMediaJsonModel{};
            record.media->isAudio = true;
            window->setPptModel(record);
        }
        room->addSubview(window);
        room->fileViewArr().push_back(window);
        room->oneFileLayout(window);
        return window;
    };
    const double fw = 667 * 0.625, fh = 375 * 0.625;
    auto first = open();
    expectNear(first->frame(), {165, 101, fw, fh});
    auto second = open();
    expectNear(second->frame(), {180, 116, fw, fh});
    auto audio = open(true);
    expectNear(audio->frame(), {195, 131, fw / 2, fh / 2});
    expectControlsOnTop();

    // From here a window docks into the space the strip leaves: 667 − 133.4 = 533.6 wide beside a
    // left strip, 375 − 75.0375 = 299.9625 high with a strip at the top or bottom. Type 5 floats
    // as the fourth in the list, at 165 + 3 × 15 = 210.
    room->setIsFullFile(false);
    struct Case {
        int64_t type;
        Rect frame;
    } cases[] = {
        {2, {133.4, 0, 667 - 133.4, 375}},
        {0, {0, 75.0375, 667, 375 - 75.0375}},
        {3, {0, 0, 667, 375 - 75.0375}},
        {5, {210, 146, fw, fh}},  // no docked frame: the floating one, not halved for audio
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        room->setVideoLayout(c.type);
        auto w = open(true);
        advance(0.4);
        expectNear(w->frame(), c.frame);
        // Takes the window out of the list and the room again, so each case is laid out as the
        // fourth.
        room->fileViewArr().pop_back();
        w->removeFromSuperview();
    }

    platform::Device::current().setIdiom(platform::DeviceIdiom::Pad);
    room->setIsFullFile(true);
    // An empty list restarts the steps at 165; the tablet idiom, with the room still 667 × 375,
    // moves the start down from 101 to 175.
    room->fileViewArr().clear();
    expectNear(open()->frame(), {165, 175, fw, fh});
}

// The room as a user sees it, phone and tablet, with 2, 4 and 7 tiles in the top strip.
TEST_F(RoomMainViewTest, SnapshotsShowTheStripBelowTheControls) {
    for (bool tablet : {false, true}) {
        for (size_t n : {2u, 4u, 7u}) {
            SCOPED_TRACE(std::to_string(n) + (tablet ? " tablet" : " phone"));
            tablet ? useTablet() : usePhone();
            room->setInteractiveUserType(1);
            // User type 1 has just shown the status page, which covers the whole room, so hiding
            // it has to come after that call. The clear button is hidden for this type and
            // therefore left out of the controls below.
            room->roomStatusView()->setHidden(true);
            room->roomIdView()->setRoomID(OVInteractiveRoomIDView::caption("物理课", "88001"));
            room->whiteBoardWebView()->setBackgroundColor(platform::Color::white());
            for (size_t i = 0; i < n; ++i) {
                auto status = member(std::to_string(i + 1), i == 0 ? 1 : 2);
                if (i % 2) status->user_extend.privilege = Json{{"person_video_hide", 1}};
                room->addStream(status);
            }
            room->layoutIfNeeded();
            // Up to five tiles the slot is a fifth of the width; with seven it is 667 / 7 = 95.29
            // on the phone, the height still coming from the fifth.
            const double w = W(), slot = w / std::max<double>(double(n), 5);
            const auto& strip = room->originStreamViewArr();
            ASSERT_EQ(strip.size(), n);
            for (size_t i = 0; i < n; ++i)
                expectNear(strip[i]->frame(), {slot * double(i), 0, slot, w / 5 * 9 / 16});

            std::vector<std::shared_ptr<platform::View>> controls = {
                room->studentHandsView(), room->menuBtn(), room->brashColorSelectBtn(),
                room->roomIdView(),       room->chatBtn(), room->outRoomBtn()};
            for (const auto& control : controls) {
                for (const auto& tile : strip) {
                    // Stacking matters where the two overlap, as on the phone with the room id,
                    // which starts at x 258.5, and the second of two tiles, which reaches to
                    // 266.8.
                    if (!control->frame().intersects(tile->frame())) continue;
                    EXPECT_GT(depth(*room, control.get()), depth(*room, tile.get()));
                }
            }
            orvi::ViewSnapshot shot(*room, std::string("room-main-") + (tablet ? "tablet-" : "phone-") +
                                               std::to_string(n) + "-tiles");
            for (const auto& control : controls)
                EXPECT_TRUE(shot.showsContent(*control)) << control->className();
        }
    }
}

}  // namespace
