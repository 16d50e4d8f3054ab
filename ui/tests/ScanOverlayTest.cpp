// The scanner overlay on a phone and a tablet: the 268-point frame one point right of and below
// the centre, four bands darkening exactly the rest, the back button, title and hint in place,
// the endless sweep of the scan line, and the back block.
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TouchSimulator.h"
#include "testing/Fixtures.h"
#include "ui/controls/OVScanBarView.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace {

using platform::Rect;

// The overlay pinned over a camera preview of the given size.
struct Scanner {
    std::shared_ptr<platform::View> preview;
    std::shared_ptr<OVScanBarView> overlay = OVScanBarView::create();
    explicit Scanner(platform::Size size) : preview(platform::View::create({{0, 0}, size})) {
        overlay->setTranslatesAutoresizingMaskIntoConstraints(false);
        overlay->setClipsToBounds(true);
        preview->addSubview(overlay);
        overlay->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(preview); });
        preview->layoutIfNeeded();
    }
    // The dimming bands: plain views of 60 % black.
    std::vector<Rect> bands() const {
        std::vector<Rect> out;
        for (auto& v : overlay->subviews())
            if (v->className() == "View" && v->backgroundColor() == platform::Color::white(0, 0.6))
                out.push_back(v->frame());
        return out;
    }
};

TEST(ScanOverlay, FrameAndBandsOnEveryScreen) {
    for (platform::Size size : {platform::Size{375, 812}, platform::Size{768, 1024}}) {
        Scanner s(size);
        Rect frame{{size.width / 2 - 134 + 1, size.height / 2 - 134 + 1}, {268, 268}};
        EXPECT_EQ(s.overlay->frame(), (Rect{{0, 0}, size}));
        EXPECT_EQ(s.overlay->lineBlock()->frame(), frame) << size.width;
        EXPECT_TRUE(s.overlay->lineBlock()->clipsToBounds());
        auto bands = s.bands();
        ASSERT_EQ(bands.size(), 4u);
        double area = 0;
        for (size_t i = 0; i < bands.size(); ++i) {
            area += bands[i].width() * bands[i].height();
            EXPECT_FALSE(bands[i].intersects(frame)) << i;
            for (size_t j = i + 1; j < bands.size(); ++j)
                EXPECT_FALSE(bands[i].intersects(bands[j])) << i << j;
        }
        EXPECT_DOUBLE_EQ(area, size.width * size.height - 268 * 268) << size.width;

        EXPECT_EQ(s.overlay->backBtn()->frame(), (Rect{{10, 30}, {60, 30}}));
        EXPECT_EQ(s.overlay->title()->frame(), (Rect{{size.width / 2 - 75, 34.5}, {150, 21}}));
        EXPECT_EQ(s.overlay->title()->text(), "扫一扫");
        EXPECT_EQ(s.overlay->promptCard()->frame(), (Rect{{60, frame.maxY() + 17}, {size.width - 120, 21}}));
        EXPECT_TRUE(s.overlay->promptCard()->adjustsFontSizeToFitWidth());
        EXPECT_EQ(s.overlay->promptCard()->textColor(), Extend::colorWithHexString("969696"));
        // Title and back button stand in front of the bands.
        auto& subs = s.overlay->subviews();
        EXPECT_EQ(subs[subs.size() - 1], s.overlay->backBtn());
        EXPECT_EQ(subs[subs.size() - 2], s.overlay->title());
    }
}

TEST(ScanOverlay, SweepRunsFromAboveTheFrameToItsBottomWithoutEnd) {
    orvi::loopback::VirtualClockScope clock;
    Scanner s({375, 812});
    EXPECT_EQ(s.overlay->containerHeightConstraint()->constant(), 268);
    EXPECT_EQ(s.overlay->scanLineTopConstraint()->constant(), -5);
    EXPECT_EQ(s.overlay->line()->frame(), (Rect{{5, -5}, {258, 40}}));

    // Each sweep starts with the line's top at 5 − S (S = 268), above the frame and hidden by its
    // clipping, and runs to S − 5.
    std::vector<double> startTops;
    std::vector<Rect> startFrames;
    platform::setBlockAnimationWillRun([&](const platform::BlockAnimationInfo&) {
        startTops.push_back(s.overlay->scanLineTopConstraint()->constant());
        startFrames.push_back(s.overlay->line()->frame());
    });
    for (int start = 0; start < 2; ++start) {  // again when the screen reappears
        s.overlay->startAnimation();
        ASSERT_EQ(startTops.size(), size_t(start + 1));
        EXPECT_EQ(startTops.back(), 5 - 268);
        EXPECT_EQ(startFrames.back(), (Rect{{5, 5 - 268}, {258, 40}}));
        EXPECT_EQ(s.overlay->scanLineTopConstraint()->constant(), 263);
        EXPECT_EQ(s.overlay->line()->frame(), (Rect{{5, 263}, {258, 40}}));
        auto flights = platform::blockAnimationsInFlight();
        ASSERT_EQ(flights.size(), size_t(start + 1));
        EXPECT_EQ(flights.back().duration, 1.5);
        EXPECT_TRUE(flights.back().options & platform::AnimationOptionRepeat);
        clock.advance(60);
        EXPECT_EQ(platform::blockAnimationsInFlight().size(), size_t(start + 1));  // never completes
    }
    platform::setBlockAnimationWillRun({});
}

TEST(ScanOverlay, BackButtonRunsTheBlockWhenSet) {
    Scanner s({375, 812});
    platform::touch::tap(*s.overlay->backBtn());  // no block: nothing
    int backs = 0;
    s.overlay->backBlock = [&] { ++backs; };
    platform::touch::tap(*s.overlay->backBtn());
    EXPECT_EQ(backs, 1);
}

TEST(ScanOverlay, Snapshot) {
    Scanner s({375, 812});
    s.preview->setBackgroundColor(platform::Color::rgb255(90, 110, 100));  // the camera's picture
    orvi::ViewSnapshot shot(*s.preview, "scan-overlay");
    EXPECT_TRUE(shot.showsContent(*s.overlay->title()));
    EXPECT_TRUE(shot.showsContent(*s.overlay->backBtn()));
    EXPECT_TRUE(shot.showsOtherThan(s.overlay->lineBlock()->frame(), platform::Color::rgb255(90, 110, 100)));
    // Darker around the frame than inside it.
    EXPECT_LT(shot.colorAt({187, 100}).g, shot.colorAt({187, 420}).g);
}

}  // namespace
