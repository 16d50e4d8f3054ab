/*
 * Drives an OVNewInteractiveView through button presses, menu types and tool changes, then checks
 * its images, tags, positions and the scripts its boards receive. The fixture gives each test a
 * new room of 667 by 375 points and a virtual clock, so fan animations are stepped with advance()
 * rather than waited for. Boards opened with openBoards write into one shared log, which take()
 * returns and empties; a test therefore calls take() before a step whose scripts it wants to see
 * alone. The help switch lives in a shared manager and is put back after each test.
 */
#include "foundation/tools/UIImage+Util.h"
#include "live/room/OVNewInteractiveView.h"
#include "live/room/OrviLiveUIManager.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/web/WebViewTesting.h"
#include "testing/Fixtures.h"
#include "ui/tests/ViewSnapshot.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::Point;
using Web = std::shared_ptr<platform::WebView>;
using Strings = std::vector<std::string>;

// Compares the encoded PNG bytes, so two separately loaded copies of a picture count as equal. A
// missing picture on either side gives false, so a mistyped library name fails the check instead
// of matching nothing with nothing.
bool sameImage(const std::shared_ptr<platform::Image>& shown, const std::string& libraryName) {
    auto expected = Util::setImageName(libraryName);
    return shown && expected && shown->pngData() == expected->pngData();
}

// Fires the button's actions directly, without a touch position, so a button that is folded away
// at alpha 0 can be pressed too.
void press(platform::Control& control) {
    control.sendActionsForControlEvents(platform::ControlEventTouchUpInside);
}

void expectAt(const platform::View& view, Point center) {
    EXPECT_NEAR(view.center().x, center.x, 0.01);
    EXPECT_NEAR(view.center().y, center.y, 0.01);
}

// The base class is set up first and torn down last, so the room is created and released while the
// virtual clock is in place.
class BoardToolsTest : public orvi::loopback::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        // The switch belongs to a shared instance that outlives the test, so its value is saved
        // here for TearDown to restore.
        help_ = OrviLiveUIManager::sharedInstance().showHelp();
        room = OVNewInteractiveView::create();
        room->setFrame({0, 0, 667, 375});
        // Laying out now gives the buttons their real places; tests read the menu button's centre
        // straight afterwards.
        room->layoutIfNeeded();
    }
    void TearDown() override {
        OrviLiveUIManager::sharedInstance().setShowHelp(help_);
        room.reset();
        VirtualClockTest::TearDown();
    }

    // Two document windows and a shared-media window; every board writes what it is sent into
    // one shared log, so the order across boards shows.
    void openBoards() {
        for (const char* name : {"docA", "docB"}) {
            auto window = OVGestureWebView::create();
            record(window->webView(), name);
            room->fileViewArr().push_back(window);
        }
        auto media = OVGestureWebView::create();
        record(media->webView(), "media");
        // Shared media goes into a list of its own, apart from fileViewArr. The tool tests rely on
        // this to show that drawing scripts do not reach it.
        room->streamFileViewArr().push_back(media);
        record(room->whiteBoardWebView(), "white");
    }
    // Logs each script as the board's name, a space and the script. Returning nullopt means the
    // responder only listens and supplies no reply of its own.
    void record(const Web& web, std::string name) {
        scripted(web)->setScriptResponder(
            [this, name](const std::string& script) -> std::optional<platform::ScriptReply> {
                sent.push_back(name + " " + script);
                return std::nullopt;
            });
    }
    // The run loop is drained first so that scripts still queued there reach the log. The exchange
    // leaves the log empty, so the next call returns only what was sent since this one.
    Strings take() {
        platform::RunLoop::main().drain();
        return std::exchange(sent, {});
    }
    // Builds the expected log board by board: boards {a, b} with scripts {x, y} give "a x", "a y",
    // "b x", "b y". A tool that sent x to both boards before y would not match.
    static Strings on(const Strings& boards, const Strings& scripts) {
        Strings out;
        for (const auto& b : boards)
            for (const auto& s : scripts) out.push_back(b + " " + s);
        return out;
    }
    const std::vector<std::shared_ptr<OVGestureWebView>>& windows() { return room->fileViewArr(); }
    // Position among the room's subviews, where a higher number lies further in front. A view that
    // is not a direct child gives the number of subviews.
    ptrdiff_t depth(const platform::View* child) const {
        const auto& subs = room->subviews();
        return std::find_if(subs.begin(), subs.end(), [&](const auto& v) { return v.get() == child; }) -
               subs.begin();
    }

    std::shared_ptr<OVNewInteractiveView> room;
    Strings sent;
    bool help_ = true;
};

// Goes through menu types 0 to 3 with help on and off, then replaces a menu while it is still
// fanning out.
TEST_F(BoardToolsTest, HoverButtonsFollowTheMenuTypeAndTheHelpSwitch) {
    // names lists the buttons in order. Help removes or adds exactly one of them, 求助, which moves
    // the ones behind it by one place.
    struct Case {
        int64_t type;
        bool help;
        Strings names;
        const char *menu, *menuSelected;
        bool chatHidden;
    } cases[] = {
        {0, true, {"设置", "求助", "通讯录", "文件", "拍照"}, "大选择-默认", "大选择-选中", false},
        {0, false, {"设置", "通讯录", "文件", "拍照"}, "大选择-默认", "大选择-选中", false},
        {1, true, {"设置", "求助", "通讯录"}, "菜单", "菜单-选中", false},
        {1, false, {"设置", "通讯录"}, "菜单", "菜单-选中", false},
        {2, true, {"设置", "求助", "通讯录", "拍照"}, "大选择-默认", "大选择-选中", false},
        {2, false, {"设置", "通讯录", "拍照"}, "大选择-默认", "大选择-选中", false},
        {3, true, {"设置", "求助"}, "菜单", "菜单-选中", true},
        {3, false, {"设置"}, "菜单", "菜单-选中", true},
    };
    // Taken from the fixture's room; the rooms made in the loop have the same frame, so their menu
    // buttons share this centre.
    const Point c = room->menuBtn()->center();
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.type) + (k.help ? " help" : ""));
        // Set before the type is chosen, because the buttons are built according to the switch at
        // that point.
        OrviLiveUIManager::sharedInstance().setShowHelp(k.help);
        auto fresh = OVNewInteractiveView::create();
        fresh->setFrame({0, 0, 667, 375});
        fresh->layoutIfNeeded();
        // Selected beforehand so that a type that closes the menu can be told apart from one that
        // leaves it as it was.
        fresh->menuBtn()->setSelected(true);
        fresh->setHoverButtonType(k.type);
        EXPECT_EQ(fresh->hoverButtonType(), k.type);
        ASSERT_EQ(fresh->btnArr().size(), k.names.size());
        for (size_t i = 0; i < k.names.size(); ++i) {
            const auto& b = fresh->btnArr()[i];
            // The help button shows the same picture when pressed; the others use their name with
            // -选中 added.
            const std::string pressed = k.names[i] == "求助" ? "求助" : k.names[i] + "-选中";
            EXPECT_TRUE(sameImage(b->imageForState(platform::ControlStateNormal), k.names[i])) << i;
            EXPECT_TRUE(sameImage(b->imageForState(platform::ControlStateHighlighted), pressed)) << i;
            // Tags follow the position, not the function: 通讯录 in type 0 has tag 4002 with help and
            // 4001 without it.
            EXPECT_EQ(b->tag(), 4000 + int64_t(i));
            EXPECT_EQ(b->alpha(), 0);
            EXPECT_EQ(b->superview(), fresh);
            EXPECT_EQ(b->bounds().size, (platform::Size{40, 40}));
            expectAt(*b, c);  // waiting behind the menu button
        }
        EXPECT_TRUE(sameImage(fresh->menuBtn()->imageForState(platform::ControlStateNormal), k.menu));
        EXPECT_TRUE(
            sameImage(fresh->menuBtn()->imageForState(platform::ControlStateSelected), k.menuSelected));
        // Teachers and students leave the menu closed; the brush holder and listeners keep it.
        EXPECT_EQ(fresh->menuBtn()->isSelected(), k.type >= 2);
        EXPECT_EQ(fresh->chatBtn()->isHidden(), k.chatHidden);
        if (k.type == 1) {
            EXPECT_TRUE(fresh->getBrushEditStatus());
        }
    }

    // A new type replaces the buttons at once; a type outside 0–3 leaves none and the menu's look.
    OrviLiveUIManager::sharedInstance().setShowHelp(true);
    room->setHoverButtonType(0);
    // A copy of the list, which keeps the old buttons alive so that their superview can still be
    // checked after the room has dropped them.
    const auto old = room->btnArr();
    press(*room->menuBtn());
    room->setHoverButtonType(7);  // while fanning out
    EXPECT_TRUE(room->btnArr().empty());
    // Lets the time of the interrupted fan run out, to show that its end does not bring the
    // removed buttons back.
    advance(0.15);
    room->layoutIfNeeded();
    for (const auto& b : old) EXPECT_FALSE(b->superview());
    EXPECT_TRUE(sameImage(room->menuBtn()->imageForState(platform::ControlStateNormal), "大选择-默认"));
    platform::ScopedLogCapture log;
    // With no buttons left, folding takes the branch for an empty list, which is recognised by its
    // log line.
    room->hidenBtns();
    EXPECT_TRUE(log.contains("self.btnArr.count == 0"));
}

TEST_F(BoardToolsTest, AHoverButtonReportsItsPositionAndFoldsTheMenu) {
    OrviLiveUIManager::sharedInstance().setShowHelp(false);
    room->setHoverButtonType(0);
    ASSERT_EQ(room->btnArr().size(), 4u);
    press(*room->btnArr()[2]);  // no block: folds all the same
    std::vector<int64_t> reported;
    // The block receives the position in the row, not the tag. Without help the document list is
    // at 2; with help it would be at 3, so whoever handles the index must take the switch into
    // account.
    room->didMenuBlock = [&](int64_t index) { reported.push_back(index); };
    press(*room->menuBtn());
    advance(0.15);
    EXPECT_TRUE(room->menuBtn()->isSelected());
    press(*room->btnArr()[2]);  // the document list, without help
    EXPECT_EQ(reported, std::vector<int64_t>{2});
    // The menu's selected state falls at once, while the buttons reach alpha 0 only when the 0.15
    // s have passed.
    EXPECT_FALSE(room->menuBtn()->isSelected());
    advance(0.15);
    for (const auto& b : room->btnArr()) EXPECT_EQ(b->alpha(), 0);
    for (const auto& b : room->vbtnArr()) EXPECT_EQ(b->alpha(), 0);
}

// Follows one fan out, a fold interrupted by a new fan, and a complete fold, comparing the
// animations as well as the places where the buttons end.
TEST_F(BoardToolsTest, TheMenuFansOutLeftAndUpAndFoldsBackOnTheVirtualClock) {
    OrviLiveUIManager::sharedInstance().setShowHelp(true);
    room->setHoverButtonType(0);
    const Point c = room->menuBtn()->center();
    const auto& hover = room->btnArr();
    const double n = double(hover.size());
    ASSERT_EQ(n, 5);
    // Buttons stand 46 points apart and the row ends beside the menu button: with five of them,
    // button 0 is 230 points to the left and button 4 is 46.
    auto row = [&](size_t i) { return Point{c.x + 46 * double(i) - 46 * n, c.y}; };
    // The tools go upwards by the same step: the first is 46 points above the menu button, the
    // second 92.
    auto column = [&](size_t i) { return Point{c.x, c.y - 46 * double(i) - 46}; };

    const double start = platform::currentMediaTime();
    press(*room->menuBtn());
    for (size_t i = 0; i < hover.size(); ++i) {
        SCOPED_TRACE(i);
        // The cast gives null if no animation is stored under this key or it is of another kind,
        // and the assertion below then stops the test before it is used.
        auto move = std::dynamic_pointer_cast<platform::BasicAnimation>(
            platform::animationForKey(hover[i]->layer(), "fanPosition"));
        auto scale = std::dynamic_pointer_cast<platform::BasicAnimation>(
            platform::animationForKey(hover[i]->layer(), "fanScale"));
        ASSERT_TRUE(move && scale);
        // Each button's animation begins 0.02 s after the one before, so button 4 starts at 0.08
        // s. The stagger concerns the animations alone; the buttons' own alpha and centre change
        // together, as checked below.
        EXPECT_NEAR(move->beginTime, start + 0.02 * double(i), 1e-9);
        EXPECT_EQ(move->duration, 0.15);
        EXPECT_EQ(std::get<Point>(move->toValue), row(i));
        EXPECT_EQ(std::get<double>(scale->fromValue), 0.0);
        EXPECT_EQ(std::get<double>(scale->toValue), 1.0);
        // Just above the menu button, below the controls raised after it.
        EXPECT_GT(depth(hover[i].get()), depth(room->menuBtn().get()));
        EXPECT_LT(depth(hover[i].get()), depth(room->deleteBtn().get()));
    }
    // Stops just short of 0.15 s and then steps onto it, which pins the moment when the buttons
    // take their final alpha and place.
    advance(0.149);
    for (const auto& b : hover) EXPECT_EQ(b->alpha(), 0);
    advance(0.001);
    for (size_t i = 0; i < hover.size(); ++i) {
        EXPECT_EQ(hover[i]->alpha(), 1);
        expectAt(*hover[i], row(i));
    }
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(room->vbtnArr()[i]->alpha(), 1);
        expectAt(*room->vbtnArr()[i], column(i));
    }
    // A later layout pass keeps the fan where it ended.
    room->setNeedsLayout();
    room->layoutIfNeeded();
    expectAt(*hover[4], row(4));
    expectAt(*room->fourBtn(), column(1));

    // Folding back starts from the far end of the row; interrupted by a new fan within 0.15 s,
    // the last task decides.
    const double fold = platform::currentMediaTime();
    press(*room->menuBtn());
    for (size_t i = 0; i < hover.size(); ++i) {
        auto move = std::dynamic_pointer_cast<platform::BasicAnimation>(
            platform::animationForKey(hover[i]->layer(), "fanPosition"));
        ASSERT_TRUE(move);
        // The order is reversed compared with fanning out: with n = 5, button 4 starts after 0.02
        // s and button 0 last, after 0.10 s.
        EXPECT_NEAR(move->beginTime, fold + 0.02 * (n - double(i)), 1e-9) << i;
        EXPECT_EQ(std::get<Point>(move->toValue), c);
    }
    // Counted from the fold's press, the new fan starts at 0.10 s. The fold's task still runs at
    // 0.15 s and hides the buttons, then the fan's task at 0.25 s shows them again.
    advance(0.1);
    press(*room->menuBtn());
    advance(0.05);
    EXPECT_EQ(hover[0]->alpha(), 0);  // the fold's task ran first
    advance(0.1);
    for (size_t i = 0; i < hover.size(); ++i) {
        EXPECT_EQ(hover[i]->alpha(), 1);
        expectAt(*hover[i], row(i));
    }
    // This fold is left to finish, so buttons and tools end hidden behind the menu button.
    press(*room->menuBtn());
    advance(0.15);
    for (const auto& b : hover) {
        EXPECT_EQ(b->alpha(), 0);
        expectAt(*b, c);
    }
    expectAt(*room->thirdBtn(), c);

    // Menu types without tools fan the hover row only.
    room->setHoverButtonType(1);
    press(*room->menuBtn());
    advance(0.15);
    EXPECT_EQ(room->btnArr()[0]->alpha(), 1);
    EXPECT_EQ(room->thirdBtn()->alpha(), 0);
}

TEST_F(BoardToolsTest, EachToolHasItsImagesAndTagsAndOnlyThePenShowsTheColourButton) {
    // The menu button shows the current tool and the other two buttons offer the remaining ones. A
    // button's tag is the tool it stands for: with 5002 active, the menu has 5002, the third
    // button 5003 and the fourth 5001.
    struct Case {
        int64_t tool;
        const char *menu, *menuSelected, *third, *thirdPressed, *four, *fourPressed;
        int64_t menuTag, thirdTag, fourTag;
    } cases[] = {
        {5001, "大选择-默认", "大选择-选中", "橡皮檫-小", "橡皮檫-选中", "画笔-未选中", "画笔-选中", 5001,
         5003, 5002},
        {5002, "大画笔-未选中", "大画笔-选中", "橡皮檫-小", "橡皮檫-选中", "选择-未选中", "选择-选中", 5002,
         5003, 5001},
        {5003, "橡皮檫-默认", "橡皮檫-小-选中", "选择-未选中", "选择-选中", "画笔-未选中", "画笔-选中", 5003,
         5001, 5002},
    };
    auto normal = [](const std::shared_ptr<OVButton>& b) {
        return b->imageForState(platform::ControlStateNormal);
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.tool);
        room->setBoardStatus(k.tool);
        EXPECT_EQ(room->boardStatus(), k.tool);
        EXPECT_TRUE(sameImage(normal(room->menuBtn()), k.menu));
        EXPECT_TRUE(
            sameImage(room->menuBtn()->imageForState(platform::ControlStateSelected), k.menuSelected));
        EXPECT_TRUE(sameImage(normal(room->thirdBtn()), k.third));
        EXPECT_TRUE(
            sameImage(room->thirdBtn()->imageForState(platform::ControlStateHighlighted), k.thirdPressed));
        EXPECT_TRUE(sameImage(normal(room->fourBtn()), k.four));
        EXPECT_TRUE(
            sameImage(room->fourBtn()->imageForState(platform::ControlStateHighlighted), k.fourPressed));
        EXPECT_EQ(room->menuBtn()->tag(), k.menuTag);
        EXPECT_EQ(room->thirdBtn()->tag(), k.thirdTag);
        EXPECT_EQ(room->fourBtn()->tag(), k.fourTag);
        // The colour button and the three status getters all follow the one status value, so
        // exactly one getter is true for each of these tools.
        EXPECT_EQ(room->brashColorSelectBtn()->isHidden(), k.tool != 5002);
        EXPECT_EQ(room->getBrushStatus(), k.tool == 5002);
        EXPECT_EQ(room->getBrushEditStatus(), k.tool == 5001);
        EXPECT_EQ(room->getBrushWipeStatus(), k.tool == 5003);
    }

    // The pointer sets the tags only: edit for the driving user, the pointer for a follower.
    const auto shown = normal(room->menuBtn());
    room->setBoardStatus(5000);
    EXPECT_EQ(normal(room->menuBtn()), shown);
    EXPECT_EQ(room->menuBtn()->tag(), 5001);
    EXPECT_EQ(room->thirdBtn()->tag(), 5003);
    EXPECT_EQ(room->fourBtn()->tag(), 5002);
    // User type 1 is the follower; the same call now gives the menu button tag 5000 instead of
    // 5001.
    room->setInteractiveUserType(1);
    room->setBoardStatus(5000);
    EXPECT_EQ(room->menuBtn()->tag(), 5000);

    // An unknown code hides the colour button and changes nothing else.
    room->setBoardStatus(5002);
    room->setBoardStatus(42);
    EXPECT_TRUE(room->brashColorSelectBtn()->isHidden());
    EXPECT_EQ(room->menuBtn()->tag(), 5002);
    EXPECT_TRUE(sameImage(normal(room->menuBtn()), "大画笔-未选中"));
}

// A listener's menu sets no tool; the brush colour button, shown on a new room, goes with it.
TEST_F(BoardToolsTest, AListenersMenuHidesTheBrushColourButton) {
    EXPECT_FALSE(room->brashColorSelectBtn()->isHidden());
    // Opens the picker first: choosing the listener's menu must close it along with hiding its
    // button, and must clear the open flag too.
    room->showColorSelectView();
    ASSERT_TRUE(room->tempColorSelectView());
    room->setHoverButtonType(3);
    EXPECT_TRUE(room->brashColorSelectBtn()->isHidden());
    EXPECT_FALSE(room->tempColorSelectView());
    EXPECT_FALSE(room->isShowColor());
}

TEST_F(BoardToolsTest, ToolsReachEveryDocumentWindowInOrderThenTheWhiteboardNeverTheSharedMedia) {
    openBoards();
    const Strings docsThenWhite = {"docA", "docB", "white"};
    // The pen sends its colour and width with it, in this order. A new room starts with cd3131 and
    // width 2, written with six decimals.
    const Strings pen = {"orviPen()", "orviColor(\"cd3131\")", "orviLineWidth(2.000000)"};
    // The cases build on each other and must run in this order. After the eraser is chosen, the
    // third button carries the edit tag, so pressing the same button again gives edit.
    struct Case {
        const char* name;
        std::function<void()> act;
        Strings expected;
        int64_t status;
        bool windowsMove;
    } cases[] = {
        {"pen", [&] { press(*room->fourBtn()); }, on(docsThenWhite, pen), 5002, false},
        {"eraser", [&] { press(*room->thirdBtn()); }, on(docsThenWhite, {"orviWipe()"}), 5003, false},
        {"edit", [&] { press(*room->thirdBtn()); }, on({"docA", "docB"}, {"orviClose()"}), 5001, true},
        {"edit everywhere", [&] { room->editBrush(); }, on(docsThenWhite, {"orviEdit()"}), 5001, true},
        {"clear", [&] { press(*room->deleteBtn()); }, on(docsThenWhite, {"orviClear()"}), 5001, true},
    };
    // Choosing edit by button sends orviClose to the documents but orviEdit to the whiteboard. As
    // on() gives the same scripts to each board, the whiteboard's entry is added separately.
    cases[2].expected.push_back("white orviEdit()");  // the teacher's whiteboard stays selectable
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        k.act();
        EXPECT_EQ(take(), k.expected);
        EXPECT_EQ(room->boardStatus(), k.status);
        // Windows can be moved only while editing; drawing and wiping hold them still, and
        // clearing leaves both the status and this setting unchanged.
        for (const auto& w : windows()) EXPECT_EQ(w->isMove(), k.windowsMove);
    }
    // Asks the media page itself, so a script that had gone there would show even if the log had
    // missed it.
    EXPECT_TRUE(scripted(room->streamFileViewArr()[0]->webView())->evaluatedScripts().empty());

    // The clear button clears without a block and reports after clearing when there is one.
    int cleared = 0;
    // Looking at the last script from inside the block proves the order: the whiteboard has
    // already been cleared when the block is called.
    room->didDeleteBlock = [&] {
        ++cleared;
        EXPECT_EQ(scripted(room->whiteBoardWebView())->evaluatedScripts().back(), "orviClear()");
    };
    press(*room->deleteBtn());
    EXPECT_EQ(cleared, 1);
}

TEST_F(BoardToolsTest, LeavingDrawingSetsTheWhiteboardByUserAndMenuType) {
    openBoards();
    // Documents get orviClose in each case. The whiteboard gets orviEdit for user type 0, and for
    // user type 1 only with menu type 2, the brush holder. Windows become movable for user type 0
    // alone.
    struct Case {
        int64_t userType, hoverType;
        const char* whiteboard;
        bool windowsMove;
    } cases[] = {
        {0, 0, "orviEdit()", true},
        {1, 1, "orviClose()", false},
        {1, 2, "orviEdit()", false},
        {1, 3, "orviClose()", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.userType) + "/" + std::to_string(k.hoverType));
        room->setInteractiveUserType(k.userType);
        room->setHoverButtonType(k.hoverType);
        // Throws away the scripts sent by the two setters above, so that the next take() shows
        // closeBrush alone.
        take();
        // Starts from windows that cannot move, so a true result below must come from closeBrush.
        for (const auto& w : windows()) w->canMove(false);
        room->closeBrush();
        EXPECT_EQ(take(),
                  (Strings{"docA orviClose()", "docB orviClose()", std::string("white ") + k.whiteboard}));
        for (const auto& w : windows()) EXPECT_EQ(w->isMove(), k.windowsMove);
        // Leaving drawing ends on the pointer, 5000, even where the whiteboard was sent orviEdit.
        EXPECT_EQ(room->boardStatus(), 5000);
    }
}

// Each swatch of the picker shows the colour that picking it sends to the pages. The sheet
// "colour-picker-swatches" shows the picker and, per swatch, its pixel beside the colour sent.
TEST_F(BoardToolsTest, EachSwatchShowsTheColourItSends) {
    openBoards();
    // The colour button is shown only with the pen, so the pen is chosen before the picker is
    // opened.
    press(*room->fourBtn());  // the pen
    take();
    // The height is 100 points for the picker's picture, twelve rows of 16 and a margin of 10.
    auto sheet = platform::View::create({0, 0, 220, 100 + 12 * 16 + 10});
    sheet->setBackgroundColor(platform::Color::rgb255(153, 153, 153));
    for (int64_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // Picking a colour closes the picker, so it is opened again for each swatch.
        press(*room->brashColorSelectBtn());
        auto pad = room->tempColorSelectView();
        ASSERT_TRUE(pad);
        // The twelve swatches stand in two rows of six: index 7 is button 1 of the bottom row.
        auto button = (i < 6 ? pad->topView() : pad->bottomView())->getBtnIndex(i % 6);
        // The room must be drawn before the swatch is pressed, because the press takes the picker
        // away.
        auto picture = platform::renderView(*room, orvi::ViewSnapshot::kScale);
        ASSERT_TRUE(picture);
        // The swatch's centre is found in the room's points and then multiplied by the scale,
        // since the picture is measured in pixels.
        const platform::Rect r = button->convertRectTo(button->bounds(), room.get());
        const platform::Color shown = picture->pixelAt(int(r.midX() * orvi::ViewSnapshot::kScale),
                                                       int(r.midY() * orvi::ViewSnapshot::kScale));
        if (i == 0) {
            // The picker as drawn in the room: the room's picture seen through a window.
            const platform::Rect p = pad->frame();
            auto window = platform::View::create({10, 5, p.width(), p.height()});
            window->setClipsToBounds(true);
            auto image = platform::ImageView::create(picture);
            // Moving the whole picture up and left by the picker's origin brings the picker to the
            // window's corner, and the clipping cuts off the rest of the room.
            image->setFrame({-p.x(), -p.y(), room->bounds().width(), room->bounds().height()});
            window->addSubview(image);
            sheet->addSubview(window);
        }
        press(*button);
        // Only the whiteboard's colour line is looked for; the pen and width scripts and the
        // documents' entries are also in the log.
        const std::string sent = "white orviColor(\"" + OVNewInteractiveView::brushColor(i) + "\")";
        const Strings scripts = take();
        ASSERT_NE(std::find(scripts.begin(), scripts.end(), sent), scripts.end());
        const platform::Color expected = *platform::Color::fromHex(OVNewInteractiveView::brushColor(i));
        // Allows 1.5 steps of an 8-bit channel, enough for rounding while drawing but not for a
        // different swatch colour.
        EXPECT_NEAR(shown.r, expected.r, 1.5 / 255) << OVNewInteractiveView::brushColor(i);
        EXPECT_NEAR(shown.g, expected.g, 1.5 / 255) << OVNewInteractiveView::brushColor(i);
        EXPECT_NEAR(shown.b, expected.b, 1.5 / 255) << OVNewInteractiveView::brushColor(i);
        const double y = 100 + 16 * double(i);
        auto pixel = platform::View::create({10, y, 30, 14});
        pixel->setBackgroundColor(shown);
        auto colour = platform::View::create({44, y, 30, 14});
        colour->setBackgroundColor(expected);
        auto label = platform::Label::create();
        label->setFont(platform::Font::systemFont(10));
        label->setTextColor(platform::Color::white());
        label->setText("#" + std::to_string(i + 1) + " swatch | sent " + OVNewInteractiveView::brushColor(i));
        label->setFrame({80, y, 140, 14});
        // The cast gives all three list entries the same pointer type, which the braced list needs
        // for its type to be deduced.
        for (auto v : {pixel, colour, std::static_pointer_cast<platform::View>(label)}) sheet->addSubview(v);
    }
    orvi::ViewSnapshot shot(*sheet, "colour-picker-swatches");
}

TEST_F(BoardToolsTest, ColourAndWidthPicksKeepTheOtherAndThePickerClosesWhenItShould) {
    openBoards();
    // An index outside the table falls back to the first colour, while a width outside it gives 0.
    EXPECT_EQ(OVNewInteractiveView::brushColor(12), "cd3131");
    EXPECT_EQ(OVNewInteractiveView::brushColor(-1), "cd3131");
    EXPECT_EQ(OVNewInteractiveView::brushLineWidth(3), 0.0);

    press(*room->fourBtn());  // the pen
    take();
    ASSERT_FALSE(room->brashColorSelectBtn()->isHidden());
    // Chosen before the picker opens, so the check below can show that the picker marks the
    // current colour and not simply the first.
    room->setBrashColor(4);
    take();
    press(*room->brashColorSelectBtn());
    auto pad = room->tempColorSelectView();
    ASSERT_TRUE(pad);
    EXPECT_TRUE(room->isShowColor());
    EXPECT_EQ(pad->superview(), room);
    const platform::Rect button = room->brashColorSelectBtn()->frame();
    // The picker is 200 by 90 points, and its lower right corner lies 10 points inside the colour
    // button's upper left corner, so it opens up and to the left.
    EXPECT_EQ(pad->frame(), (platform::Rect{button.x() + 10 - 200, button.y() + 10 - 90, 200, 90}));
    EXPECT_TRUE(pad->topView()->getBtnIndex(4)->isSelected());
    EXPECT_TRUE(pad->lineWidthView()->getBtnIndex(0)->isSelected());

    // A width from the picker keeps the colour; the picker closes.
    press(*pad->lineWidthView()->getBtnIndex(1));
    EXPECT_EQ(room->lineWidthIndex(), 1);
    EXPECT_EQ(room->colorIndex(), 4);
    // The full set of pen scripts goes out again even though only the width changed: colour 4 is
    // 1DB93F and width index 1 is 3.
    EXPECT_EQ(take(), on({"docA", "docB", "white"},
                         {"orviPen()", "orviColor(\"1DB93F\")", "orviLineWidth(3.000000)"}));
    EXPECT_FALSE(room->isShowColor());
    EXPECT_FALSE(pad->superview());
    EXPECT_FALSE(room->tempColorSelectView());
    // The colour button is repainted with the colour in use, so its picture must equal a 12 by 12
    // one made from 1DB93F.
    EXPECT_EQ(room->brashColorSelectBtn()->imageForState(platform::ControlStateNormal)->pngData(),
              OVNewInteractiveView::setBrushBtnImage("1DB93F", 12, 12)->pngData());

    // A colour keeps the width.
    room->setBrashColor(11);
    EXPECT_EQ(take(), on({"docA", "docB", "white"},
                         {"orviPen()", "orviColor(\"FFFFFF\")", "orviLineWidth(3.000000)"}));
    EXPECT_EQ(room->lineWidthIndex(), 1);

    // The eraser closes an open picker; back on the pen the colour button opens it at once.
    press(*room->brashColorSelectBtn());
    ASSERT_TRUE(room->tempColorSelectView());
    press(*room->thirdBtn());
    EXPECT_EQ(room->boardStatus(), 5003);
    EXPECT_FALSE(room->isShowColor());
    EXPECT_FALSE(room->tempColorSelectView());
    // The fourth button is the pen again because the eraser gave it tag 5002. One press on the
    // colour button must then be enough, which also shows that the eraser left no open state
    // behind.
    press(*room->fourBtn());
    ASSERT_EQ(room->boardStatus(), 5002);
    press(*room->brashColorSelectBtn());
    EXPECT_TRUE(room->tempColorSelectView());

    // A whiteboard page message closes it too, after the block has had the message.
    room->loadWhiteBoardWith("88");
    platform::RunLoop::main().drain();
    ASSERT_TRUE(scripted(room->whiteBoardWebView())->simulateLoadFinished());
    bool pickerOpenInBlock = false;
    // Notes the picker's state at the moment the block runs. Being open there and closed
    // afterwards proves that the block comes first.
    room->whiteBoardBlock = [&](platform::UserContentController&, const platform::ScriptMessage&) {
        pickerOpenInBlock = room->isShowColor();
    };
    scripted(room->whiteBoardWebView())->simulateScriptMessage("orvi", platform::Json{{"orviLogger", "x"}});
    platform::RunLoop::main().drain();
    EXPECT_TRUE(pickerOpenInBlock);
    EXPECT_FALSE(room->isShowColor());
    EXPECT_FALSE(room->tempColorSelectView());
}

}  // namespace
