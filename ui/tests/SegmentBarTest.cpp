// The segment bar: taps, colours, the sliding underline and following the pages' offset.
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"
#include "ui/controls/OVSegment.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using platform::Color;

// Checks the segment bar's layout, its answer to taps, its underline slide and the way it follows
// a page offset. The fixture puts each bar in a visible window and lays it out at once, so frames
// are settled before a test reads them, and tests step time with advance() to read an animation at
// a chosen moment. The underline's place is taken from the presentation value, because a slide
// leaves its frame alone. PageLog stores what the bar sends to its delegate, which separates a
// user's tap from a move caused by the pages.
struct PageLog : OVSegmentDelegate {
    std::vector<int64_t> pages;
    void scrollToPage(int64_t index) override { pages.push_back(index); }
};

class SegmentBarTest : public orvi::loopback::VirtualClockTest {
protected:
    // The layout pass must come last, since tests read button and underline frames straight from
    // the returned bar. A second call in one test replaces window_, so this fixture then holds
    // only the newer window.
    std::shared_ptr<OVSegment> makeBar(std::vector<std::string> titles) {
        window_ = platform::Window::create();
        window_->makeKeyAndVisible();
        auto bar = OVSegment::create({{0, 100}, {310, 44}}, std::move(titles));
        window_->addSubview(bar);
        window_->layoutIfNeeded();
        return bar;
    }
    // Gives -1 when the layer has no presented position, so that a missing value cannot pass for
    // the 0 that FewTitles expects.
    static double underlineX(const OVSegment& bar) {
        auto v = platform::presentationValue(bar.bannerView()->layer(), "position.x");
        return v ? std::get<double>(*v) : -1;
    }
    // Keeps the bar's button order, so comparing the whole list proves both that the right title
    // is blue and that no other one is.
    static std::vector<Color> titleColours(const OVSegment& bar) {
        std::vector<Color> out;
        for (auto& b : bar.buttonList()) out.push_back(b->currentTitleColor());
        return out;
    }
    const Color blue = Extend::colorWithHexString("3691e3");
    const Color dark = Color::rgb255(31, 32, 33);
    std::shared_ptr<platform::Window> window_;
};

TEST_F(SegmentBarTest, BuildsEqualTitlesWithTheUnderlineUnderTheFirst) {
    auto bar = makeBar({"全部", "直播", "回放"});
    ASSERT_EQ(bar->buttonList().size(), 3u);
    // (310 − 2 × 5) / 3 each, 5 apart, the bar's full height.
    EXPECT_EQ(bar->buttonList()[1]->frame(), (platform::Rect{{105, 0}, {100, 44}}));
    EXPECT_EQ(bar->buttonList()[2]->tag(), 2);
    EXPECT_EQ(bar->buttonList()[2]->currentTitle(), "回放");
    EXPECT_EQ(titleColours(*bar), (std::vector<Color>{blue, dark, dark}));
    // The underline spans y 42.5 to 44, and the separator below covers 43.5 to 44, so one point of
    // blue stays visible.
    auto underline = bar->bannerView()->frame();
    EXPECT_EQ(underline.size.height, 1.5);
    EXPECT_EQ(underline.maxY(), 44);
    EXPECT_EQ(underline.midX(), bar->buttonList()[0]->frame().midX());
    EXPECT_EQ(bar->bannerView()->backgroundColor(), blue);
    // The separator lies on top, over the underline's lowest half point.
    auto separator = bar->subviews().back();
    EXPECT_EQ(separator->frame(), (platform::Rect{{0, 43.5}, {310, 0.5}}));
    EXPECT_EQ(separator->backgroundColor(), Extend::colorWithHexString("f0f0f0"));
}

TEST_F(SegmentBarTest, TapColoursSlidesAndReportsOnce) {
    auto bar = makeBar({"一", "二", "三"});
    auto target = bar->buttonList()[2];
    platform::touch::tap(*target);  // no delegate yet: the bar still follows the tap
    EXPECT_EQ(titleColours(*bar), (std::vector<Color>{dark, dark, blue}));

    auto log = std::make_shared<PageLog>();
    bar->setDelegate(log);
    platform::touch::tap(*bar->buttonList()[1]);
    // The earlier tap on title 2 came before the delegate was set and is not sent later; the log
    // holds this tap alone.
    EXPECT_EQ(log->pages, (std::vector<int64_t>{1}));
    EXPECT_EQ(titleColours(*bar), (std::vector<Color>{dark, blue, dark}));

    auto slide = platform::animationForKey(bar->bannerView()->layer(), OVSegment::kBannerAnimationKey);
    ASSERT_TRUE(slide);
    EXPECT_EQ(slide->duration, 0.3);
    EXPECT_EQ(slide->timingFunction, platform::TimingFunction::EaseOut);
    // Keeping the finished animation attached is what holds the underline under title 1. Its frame
    // never moved, so with the animation gone it would show under title 0 again.
    EXPECT_FALSE(slide->removedOnCompletion);
    EXPECT_EQ(std::any_cast<std::string>(*slide->value("animationName")), "animationStep1");
    advance(0.3);
    EXPECT_EQ(underlineX(*bar), bar->buttonList()[1]->frame().midX());  // held there after the slide
    // Only the presentation moved; the underline's frame stays under the first title.
    EXPECT_EQ(bar->bannerView()->frame().midX(), bar->buttonList()[0]->frame().midX());
}

// The underline slides: the move gives only where it goes, so it starts where the underline is
// and is drawn on its way; at 0.15 s it is between the two titles ("segment-bar-mid-slide").
TEST_F(SegmentBarTest, TheUnderlineSlidesOnTheClock) {
    auto bar = makeBar({"一", "二", "三"});
    // Three titles of 100 points, 5 apart, have their middles at 50, 155 and 260, so this slide
    // runs from 50 to 260.
    const double from = bar->buttonList()[0]->frame().midX(), to = bar->buttonList()[2]->frame().midX();
    platform::touch::tap(*bar->buttonList()[2]);
    EXPECT_EQ(underlineX(*bar), from);  // not a jump
    advance(0.15);
    const double mid = underlineX(*bar);
    // Half way is 50 + 210 / 2 = 155, so together with the next check the underline must be
    // between 155 and 250. A linear slide would be at 155 exactly and fail.
    EXPECT_GT(mid, from + (to - from) / 2);  // eased out: past half way at half the time
    EXPECT_LT(mid, to - 10);
    orvi::ViewSnapshot shot(*bar, "segment-bar-mid-slide");
    // This is y 43.25, inside the part of the underline that the separator leaves uncovered (42.5
    // to 43.5).
    const double y = 44 - 0.75;  // the underline's middle, above the separator
    EXPECT_EQ(shot.colorAt({mid, y}), blue);
    EXPECT_NE(shot.colorAt({from, y}), blue);
    // At x 305 this point is still within title 2, which ends at 310, so it shows that the
    // underline has not reached or stretched to the title's far side.
    EXPECT_NE(shot.colorAt({to + 45, y}), blue);
    advance(0.15);
    EXPECT_EQ(underlineX(*bar), to);
    EXPECT_EQ(orvi::ViewSnapshot(*bar, "segment-bar-after-slide").colorAt({to, y}), blue);
}

TEST_F(SegmentBarTest, FollowsThePagesOffsetExactly) {
    auto bar = makeBar({"一", "二", "三"});
    auto log = std::make_shared<PageLog>();
    bar->setDelegate(log);
    double c0 = bar->buttonList()[0]->frame().midX();
    double c1 = bar->buttonList()[1]->frame().midX();
    double screen = platform::Screen::main().bounds().width();

    // The offset is counted in screen widths: 2 × screen / screen = 2, a whole number, so title 2
    // takes the blue as well as the underline.
    bar->moveToOffsetX(2 * screen);  // lands on title 2
    EXPECT_EQ(titleColours(*bar), (std::vector<Color>{dark, dark, blue}));
    advance(0.3);
    bar->moveToOffsetX(screen / 2);  // half way: colours stay
    advance(0.3);
    // Half a page lies between titles 0 and 1: 50 + (155 − 50) / 2 = 102.5. The blue stays on
    // title 2, the last one landed on exactly.
    EXPECT_EQ(underlineX(*bar), c0 + (c1 - c0) / 2);
    EXPECT_EQ(titleColours(*bar), (std::vector<Color>{dark, dark, blue}));
    // Guards against a tolerance in the colour rule: even a millionth of a point away from page 0
    // must not recolour the titles.
    bar->moveToOffsetX(0.000001);  // close to title 0 but not on it
    EXPECT_EQ(titleColours(*bar), (std::vector<Color>{dark, dark, blue}));
    bar->moveToOffsetX(0);
    advance(0.3);
    EXPECT_EQ(underlineX(*bar), c0);
    EXPECT_EQ(titleColours(*bar), (std::vector<Color>{blue, dark, dark}));
    EXPECT_TRUE(log->pages.empty());  // following the pages reports nothing

    // The clock stands still during these moves, so none can finish before the next. Each must
    // replace the one before instead of adding to it, or the layer would collect thousands. The
    // last i is 9999, and 9999 % 3 = 0, hence title 0 at the end.
    for (int i = 0; i < 10000; ++i) bar->moveToOffsetX(screen * (i % 3));
    EXPECT_LE(platform::attachedAnimations(bar->bannerView()->layer()).size(), 1u);
    advance(0.3);
    EXPECT_EQ(underlineX(*bar), bar->buttonList()[0]->frame().midX());
}

TEST_F(SegmentBarTest, FewTitles) {
    auto empty = makeBar({});
    EXPECT_TRUE(empty->buttonList().empty());
    // Without titles there is no button to place the underline under, so it has no constraints and
    // its middle stays at 0 even after an offset arrives.
    EXPECT_TRUE(empty->bannerView()->constraintsAffectingLayout().empty());
    empty->moveToOffsetX(100);
    advance(0.3);
    EXPECT_EQ(underlineX(*empty), 0);

    auto one = makeBar({"全部"});
    // A single title has no gap to give up, so it takes the full 310 points.
    EXPECT_EQ(one->buttonList()[0]->frame(), (platform::Rect{{0, 0}, {310, 44}}));
    one->moveToOffsetX(50);
    advance(0.3);
    EXPECT_EQ(underlineX(*one), 0);
    EXPECT_EQ(titleColours(*one), (std::vector<Color>{blue}));
}

TEST_F(SegmentBarTest, RoomBarUsesSixteenPointTitles) {
    auto bar = OVRoomSegment::create({{0, 0}, {375, 44}}, {"聊天", "成员"});
    EXPECT_EQ(bar->buttonList()[1]->titleLabel()->font(), platform::Font::systemFont(16));
    // The ordinary bar must differ, which shows that the 16 points belong to the room bar and are
    // not a shared default.
    EXPECT_NE(OVSegment::create({{0, 0}, {375, 44}}, {"聊天"})->buttonList()[0]->titleLabel()->font(),
              platform::Font::systemFont(16));
}

}  // namespace
