// The in-class settings panel: its box and rows, the lock between the two switches, values set by
// the owner, enabling, the camera pick, and taps inside and outside the box.
#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "live/room/OVLiveSetting.h"
#include "platform/ui/Font.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/PopupFixture.h"
#include "ui/tests/ViewSnapshot.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::Color;
using platform::Rect;

// Drives the settings panel in a simulated window, mostly through hit-tested taps, and checks
// frames, colours and control values as well as which blocks ran. The fixture hands the panel
// blocks that append a word to one shared list. A test shows a panel, touches its controls, then
// takes the list and compares it, so both the order of the calls and the absence of a call can be
// checked. The inherited clock has to be advanced after showing or closing, because the panel
// slides and its position and superview settle only once the animation has run.
struct SettingsPanelTest : orvi::PopupTest {
    std::vector<std::string> calls;  // blocks in the order they ran

    // The blocks are installed before the values are set, so a setter that wrongly ran a block
    // would leave a word in the list. The wait lets the slide end, since taps are aimed at the
    // final positions.
    std::shared_ptr<OVLiveSetting> show(bool video, bool audio, bool front = true) {
        auto panel = OVLiveSetting::initWithCancelBlock(
            [this] { calls.push_back("cancel"); }, [this] { calls.push_back("done"); },
            [this](bool on) { calls.push_back(on ? "video on" : "video off"); },
            [this](bool on) { calls.push_back(on ? "audio on" : "audio off"); },
            [this](platform::SegmentedControl& control, bool back) {
                // The control must already show the new segment when the block runs: index 1 for
                // back, 0 for front.
                EXPECT_EQ(control.selectedSegmentIndex(), back ? 1 : 0);
                calls.push_back(back ? "camera back" : "camera front");
            });
        panel->setTag(OVLiveSetting::kWindowTag);
        panel->setVideoValue(video, audio, front);
        panel->setFunctionBtn(true);
        panel->showInView(window);
        advance(0.3);
        return panel;
    }
    // A finger on the control, hit-tested from the window as the user's would be.
    void touch(const platform::View& control) {
        // Going through the window means that a locked or disabled switch is not flipped directly:
        // the tap lands on whatever the hit test finds at that point.
        platform::touch::tap(*window, control.convertPointTo(control.bounds().center(), window.get()));
    }
    // Empties the list as it returns it, so each check sees only the calls made since the previous
    // one.
    std::vector<std::string> taken() { return std::exchange(calls, {}); }
    // Coordinates relative to the box keep the expected row numbers independent of the window's
    // height.
    static Rect inBox(const OVLiveSetting& panel, const platform::View& v) {
        return v.convertRectTo(v.bounds(), panel.headView().get());
    }
};

// Frames summed from fractional offsets carry rounding of the last bit.
::testing::AssertionResult near(const Rect& a, const Rect& b) {
    const double e = 1e-9;
    // A coordinate that is not a number fails as well, because comparing it with the tolerance
    // gives false.
    if (std::abs(a.x() - b.x()) < e && std::abs(a.y() - b.y()) < e && std::abs(a.width() - b.width()) < e &&
        std::abs(a.height() - b.height()) < e)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << a.x() << ", " << a.y() << ", " << a.width() << ", " << a.height() << ") is not ("
           << b.x() << ", " << b.y() << ", " << b.width() << ", " << b.height() << ")";
}

TEST_F(SettingsPanelTest, BoxRowsTextsAndColours) {
    auto panel = show(true, false);
    EXPECT_EQ(window->viewWithTag(OVLiveSetting::kWindowTag), panel);
    EXPECT_EQ(panel->frame(), window->bounds());
    EXPECT_EQ(panel->backgroundColor(), Color::clear());
    EXPECT_DOUBLE_EQ(panel->layer().cornerRadius, 4);
    EXPECT_TRUE(panel->shadowTap());
    EXPECT_EQ(panel->hasAnimation(), OVPopShadowView::kAnimationSlide);
    EXPECT_EQ(panel->subviews(), std::vector<std::shared_ptr<platform::View>>{panel->headView()});
    // Order matters here: later subviews lie nearer the front. The titles are opaque and 355 wide,
    // so they must come before the icons and switches they would otherwise cover.
    EXPECT_EQ(panel->headView()->subviews(),
              (std::vector<std::shared_ptr<platform::View>>{
                  panel->videoTitle(), panel->camareTitle(), panel->audioTitle(), panel->videoImage(),
                  panel->camareImage(), panel->audioImage(), panel->videoSwitch(), panel->camareSwitch(),
                  panel->audioSwitch()}));

    const auto& head = *panel->headView();
    // The box sits at the bottom edge: 812 - 142 puts its top at 670.
    EXPECT_EQ(head.frame(), (Rect{0, 812 - 142, 375, 142}));
    EXPECT_EQ(head.backgroundColor(), Extend::colorWithHexString("f4f4f4"));
    EXPECT_EQ(head.tag(), OVPopShadowView::kContentBoxTag);

    // Rows are 40 high with half a point between them: the first ends at 10 + 40 = 50, the second
    // starts at 50.5 and ends at 90.5, the third starts at 91.
    struct Row {
        std::shared_ptr<platform::Label> title;
        std::shared_ptr<platform::ImageView> icon;
        const char* text;
        const char* image;
        double top;
    } rows[] = {{panel->videoTitle(), panel->videoImage(), "视频输入", "翻转镜头set", 10},
                {panel->camareTitle(), panel->camareImage(), "摄像头", "摄像头set", 50.5},
                {panel->audioTitle(), panel->audioImage(), "音频输入", "麦克风set", 91}};
    for (const auto& r : rows) {
        EXPECT_TRUE(near(inBox(*panel, *r.title), Rect{10, r.top, 355, 40})) << r.text;
        EXPECT_EQ(r.title->text(), std::string(11, ' ') + r.text);
        EXPECT_DOUBLE_EQ(r.title->font().pointSize(), 16);
        EXPECT_EQ(r.title->textColor(), Extend::colorWithHexString("333333"));
        EXPECT_EQ(r.title->backgroundColor(), Color::white());
        // The icon is centred in its row: (40 - 24) / 2 = 8 below the row's top.
        EXPECT_TRUE(near(inBox(*panel, *r.icon), Rect{20, r.top + 8, 24, 24})) << r.image;
        auto expected = Util::setImageName(r.image);
        // Stops the test when the image is not found, since both pointers are dereferenced below.
        ASSERT_TRUE(expected) << r.image;
        ASSERT_TRUE(r.icon->image());
        EXPECT_EQ(r.icon->image()->pngData(), expected->pngData());
    }
    EXPECT_TRUE(near(inBox(*panel, *panel->videoSwitch()), Rect{305, 15, 40, 30}));
    // Centred like the others: 36 high in a row of 40 leaves 2 above, so 50.5 + 2 = 52.5. The
    // switches, 30 high, start 5 below their row's top.
    EXPECT_TRUE(near(inBox(*panel, *panel->camareSwitch()), Rect{197, 52.5, 160, 36}));
    EXPECT_TRUE(near(inBox(*panel, *panel->audioSwitch()), Rect{305, 96, 40, 30}));

    const Color blue = Extend::colorWithHexString("00bcf6");
    EXPECT_EQ(panel->videoSwitch()->onTintColor(), blue);
    EXPECT_EQ(panel->audioSwitch()->onTintColor(), blue);
    EXPECT_EQ(panel->camareSwitch()->tintColor(), blue);
    ASSERT_EQ(panel->camareSwitch()->numberOfSegments(), 2u);
    EXPECT_EQ(panel->camareSwitch()->titleForSegment(0), "前置");
    EXPECT_EQ(panel->camareSwitch()->titleForSegment(1), "后置");
    EXPECT_TRUE(panel->videoSwitch()->isOn());
    EXPECT_FALSE(panel->audioSwitch()->isOn());
    EXPECT_EQ(panel->camareSwitch()->selectedSegmentIndex(), 0);
    EXPECT_FALSE(panel->switchOpen());
    EXPECT_FALSE(panel->switchClose());
    EXPECT_TRUE(taken().empty());  // setting values ran no block

    // Right frames do not prove that a view is visible, so the rendered picture is checked for
    // content too.
    orvi::ViewSnapshot shot(*window, "settings-panel");
    for (const auto& r : rows) {
        EXPECT_TRUE(shot.showsContent(*r.title)) << r.text;
        EXPECT_TRUE(shot.showsContent(*r.icon)) << r.image;
    }
    // A white row on the grey box: the gap between two rows shows the box.
    const Rect row = panel->videoTitle()->convertRectTo(panel->videoTitle()->bounds(), window.get());
    // A quarter point below the row is the middle of the half-point gap.
    EXPECT_EQ(shot.colorAt({row.midX(), row.maxY() + 0.25}), Extend::colorWithHexString("f4f4f4"));
    EXPECT_EQ(shot.colorAt({row.x() + 200, row.midY()}), Color::white());  // between the text and the switch
}

// The first flip of one switch locks the other, and the second flip releases it. Starting with
// both on, video off blocks audio until video is on again; then audio off blocks video in the same
// way.
TEST_F(SettingsPanelTest, EachSwitchLocksTheOtherUntilFlippedBack) {
    auto panel = show(true, true);
    touch(*panel->videoSwitch());
    EXPECT_EQ(taken(), std::vector<std::string>{"video off"});
    EXPECT_TRUE(panel->switchOpen());
    EXPECT_TRUE(panel->switchClose());
    touch(*panel->audioSwitch());  // locked: keeps its value, runs nothing, does not close the panel
    EXPECT_TRUE(panel->audioSwitch()->isOn());
    EXPECT_TRUE(taken().empty());
    EXPECT_TRUE(panel->isShowing());

    touch(*panel->videoSwitch());
    EXPECT_EQ(taken(), std::vector<std::string>{"video on"});
    EXPECT_FALSE(panel->switchOpen());
    touch(*panel->audioSwitch());
    EXPECT_EQ(taken(), std::vector<std::string>{"audio off"});
    touch(*panel->videoSwitch());  // now the video switch is the locked one
    EXPECT_TRUE(panel->videoSwitch()->isOn());
    EXPECT_TRUE(taken().empty());
    // This flip releases the video switch, so the next touch gets through; swapped, the first
    // touch would do nothing.
    touch(*panel->audioSwitch());
    touch(*panel->videoSwitch());
    EXPECT_EQ(taken(), (std::vector<std::string>{"audio on", "video off"}));
}

// The lock follows the flip and not the value: here turning video on locks audio, just as turning
// it off does when the panel opens with video on.
TEST_F(SettingsPanelTest, OpenedWithVideoOffTurningItOnLocksAudio) {
    auto panel = show(false, true);
    touch(*panel->videoSwitch());
    touch(*panel->audioSwitch());
    EXPECT_EQ(taken(), std::vector<std::string>{"video on"});
    EXPECT_TRUE(panel->audioSwitch()->isOn());
}

TEST_F(SettingsPanelTest, ValuesAndEnablingLeaveTheLockAndRunNoBlock) {
    auto panel = show(true, true);
    touch(*panel->videoSwitch());
    // Drops the "video off" of the flip above, so the later checks start from an empty list.
    taken();

    // The audio value changes although that switch is locked, because the lock holds back touches
    // and not the owner's setter.
    panel->setVideoValue(false, false, false);
    EXPECT_FALSE(panel->videoSwitch()->isOn());
    EXPECT_FALSE(panel->audioSwitch()->isOn());
    EXPECT_EQ(panel->camareSwitch()->selectedSegmentIndex(), 1);
    EXPECT_TRUE(panel->switchOpen());
    EXPECT_TRUE(taken().empty());

    panel->setFunctionBtn(false);
    for (const platform::Control* c : std::initializer_list<const platform::Control*>{
             panel->videoSwitch().get(), panel->audioSwitch().get(), panel->camareSwitch().get()})
        EXPECT_FALSE(c->isEnabled()) << c->className();
    touch(*panel->videoSwitch());
    // Aims at the front segment while back is selected; a tap on the segment already chosen could
    // not show that the control is disabled.
    platform::touch::tap(*window, panel->camareSwitch()->convertPointTo({40, 18}, window.get()));
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(panel->camareSwitch()->selectedSegmentIndex(), 1);

    panel->setFunctionBtn(true);
    touch(*panel->audioSwitch());  // still locked by the earlier flip
    EXPECT_TRUE(taken().empty());
    // Video was set to off in the meantime, so this flip reports "video on". It is the second flip
    // by touch, which releases audio, and audio then goes from off to on.
    touch(*panel->videoSwitch());
    touch(*panel->audioSwitch());
    EXPECT_EQ(taken(), (std::vector<std::string>{"video on", "audio on"}));
}

TEST_F(SettingsPanelTest, CameraPickTellsWhetherTheBackCameraIsChosen) {
    auto panel = show(true, true);
    auto& camera = *panel->camareSwitch();
    // The control is 160 wide, so its two segments have their centres at x = 120 and x = 40. Front
    // is selected at the start, so back is tapped first to make both taps a change.
    platform::touch::tap(*window, camera.convertPointTo({120, 18}, window.get()));
    platform::touch::tap(*window, camera.convertPointTo({40, 18}, window.get()));
    EXPECT_EQ(taken(), (std::vector<std::string>{"camera back", "camera front"}));
    EXPECT_FALSE(panel->switchOpen());  // the camera takes no part in the lock

    // Without blocks every control still works and nothing runs.
    auto bare = OVLiveSetting::initWithCancelBlock(nullptr, nullptr, nullptr, nullptr, nullptr);
    // This panel is in no window, so the controls are operated directly instead of by touch.
    bare->videoSwitch()->toggle();
    bare->camareSwitch()->tapSegment(1);
    EXPECT_TRUE(bare->switchOpen());
    // The lock switches off user interaction, which is separate from the enabled state that
    // setFunctionBtn changes.
    EXPECT_FALSE(bare->audioSwitch()->isUserInteractionEnabled());
    bare->closeAction();
}

TEST_F(SettingsPanelTest, TapsInsideTheBoxKeepItOpenATapAboveClosesWithoutBlocks) {
    auto panel = show(true, true);
    const Rect box = panel->headView()->frame();
    const Rect title = panel->camareTitle()->convertRectTo(panel->camareTitle()->bounds(), window.get());
    // Each point avoids the switches but lies within the box. The last one is left of the rows,
    // which start at x = 10, and below the third row's end.
    for (platform::Point p : {platform::Point{title.x() + 60, title.midY()},     // on a title
                              platform::Point{box.midX(), title.maxY() + 0.25},  // between rows
                              platform::Point{3, box.maxY() - 3}}) {             // the box's margin
        platform::touch::tap(*window, p);
        advance(0.3);
        EXPECT_TRUE(panel->isShowing()) << p.x << "," << p.y;
    }
    // Twenty points above the box is still on the panel, which fills the window. This way of
    // closing must run neither cancel nor done, unlike the two actions tested below.
    platform::touch::tap(*window, {187, box.y() - 20});
    advance(0.3);
    EXPECT_EQ(panel->superview(), nullptr);
    EXPECT_EQ(window->viewWithTag(OVLiveSetting::kWindowTag), nullptr);
    EXPECT_TRUE(taken().empty());
}

TEST_F(SettingsPanelTest, CloseAndDoneRunTheirBlockThenHide) {
    auto closing = show(true, true);
    closing->closeAction();
    advance(0.3);
    EXPECT_EQ(closing->superview(), nullptr);
    // The second panel is shown only after the first has left the window, as both carry the same
    // tag.
    auto finishing = show(true, true);
    finishing->doneAction();
    advance(0.3);
    EXPECT_EQ(finishing->superview(), nullptr);
    // Read once at the end, the list shows that each action ran its own block exactly once.
    EXPECT_EQ(taken(), (std::vector<std::string>{"cancel", "done"}));
}

}  // namespace
