// The arc spinner: nothing is drawn at rest, starting adds the stroke group and the rotation with
// their values, stopping removes them; the two sizes; a colour change shows at once.
#include "ui/controls/ArcProgressView.h"

#include "platform/ui/Render.h"
#include "testing/Fixtures.h"
#include "ui/tests/ViewSnapshot.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using platform::Color;

// Runs on a virtual clock that advance() moves, so an animation can be examined at an exact moment
// without waiting for it.
class ArcSpinner : public orvi::loopback::VirtualClockTest {
protected:
    // Pixels of the spinner (on white) that are not white.
    static int arcPixels(const ArcProgressView& spinner, const Color& color) {
        auto img = platform::renderView(spinner, 2);
        // Counts the pixels exactly equal to `color`. Edge pixels blended with the background
        // differ from it and are left out, so the tests compare with a rough minimum or with 0.
        int n = 0;
        for (int y = 0; y < img->pixelHeight(); ++y)
            for (int x = 0; x < img->pixelWidth(); ++x)
                if (img->pixelAt(x, y) == color) ++n;
        return n;
    }
    static std::shared_ptr<ArcProgressView> large() {
        auto s = ArcProgressView::initWithProgressIndicatorStyle(1);
        s->setBackgroundColor(Color::white());
        return s;
    }
};

// In both sizes the radius is (side - lineWidth) / 2, which makes the stroke's outer edge touch
// the frame: (22 - 1) / 2 = 10.5 and (40 - 2) / 2 = 19. The path is a full turn; how much of it
// shows is up to the stroke animations.
TEST_F(ArcSpinner, TwoSizes) {
    const struct {
        std::shared_ptr<ArcProgressView> spinner;
        double side, lineWidth, radius, startAngle;
    } cases[] = {
        {ArcProgressView::create(), 22, 1, 10.5, 0},
        {ArcProgressView::initWithProgressIndicatorStyle(0), 22, 1, 10.5, 0},
        {ArcProgressView::initWithProgressIndicatorStyle(1), 40, 2, 19, -M_PI / 2},  // from the top
        {ArcProgressView::initWithProgressIndicatorStyle(7), 22, 1, 10.5, 0},        // unknown: small
    };
    for (const auto& c : cases) {
        auto& arc = *c.spinner->progressLayer();
        EXPECT_EQ(c.spinner->frame(), (platform::Rect{{0, 0}, {c.side, c.side}}));
        EXPECT_EQ(arc.frame, (platform::Rect{{0, 0}, {c.side, c.side}}));
        EXPECT_EQ(arc.lineWidth, c.lineWidth);
        ASSERT_TRUE(arc.path);
        EXPECT_EQ(arc.path->center, (platform::Point{c.side / 2, c.side / 2}));
        EXPECT_EQ(arc.path->radius, c.radius);
        EXPECT_EQ(arc.path->startAngle, c.startAngle);
        EXPECT_EQ(arc.path->endAngle, c.startAngle + 2 * M_PI);
        EXPECT_TRUE(arc.path->clockwise);
        EXPECT_EQ(arc.lineCap, platform::LineCap::Round);
        EXPECT_EQ(arc.strokeColor, Color::lightGray());
    }
    // A spinner made on a larger frame keeps its 22-point arc at the centre, also after a resize.
    auto wide = std::make_shared<ArcProgressView>(platform::Rect{{0, 0}, {100, 60}});
    // Centred in the first frame: (100 - 22) / 2 = 39 and (60 - 22) / 2 = 19. The resize below is
    // expected to leave the layer at this same place.
    EXPECT_EQ(wide->progressLayer()->frame, (platform::Rect{{39, 19}, {22, 22}}));
    wide->setFrame({{0, 0}, {200, 200}});
    EXPECT_EQ(wide->progressLayer()->frame, (platform::Rect{{39, 19}, {22, 22}}));
}

TEST_F(ArcSpinner, StartAddsTheAnimationsStopRemovesThem) {
    auto spinner = large();
    auto& arc = *spinner->progressLayer();
    EXPECT_EQ(arcPixels(*spinner, Color::lightGray()), 0);
    spinner->stopProgressAnimating();  // never started: nothing changes
    EXPECT_EQ(arcPixels(*spinner, Color::lightGray()), 0);

    spinner->startProgressAnimating();
    EXPECT_EQ(platform::animationKeys(arc), (std::vector<std::string>{"group", "rotate"}));
    // The largest float serves as the repeat count for "without end", which the repeatsForever()
    // check confirms.
    const double endless = std::numeric_limits<float>::max();
    auto group = std::dynamic_pointer_cast<platform::AnimationGroup>(platform::animationForKey(arc, "group"));
    // ASSERT and not EXPECT, because the lines below dereference the pointer.
    ASSERT_TRUE(group);
    EXPECT_EQ(group->duration, 2.0);
    EXPECT_EQ(group->repeatCount, endless);
    ASSERT_EQ(group->animations.size(), 2u);
    auto rotate =
        std::dynamic_pointer_cast<platform::BasicAnimation>(platform::animationForKey(arc, "rotate"));
    ASSERT_TRUE(rotate);
    // Together the two strokes make one 2-second round: the end runs from 0 to 0.95 over the whole
    // of it, while the start waits 1 second and then covers the same way in the second half. The
    // arc grows, then its tail catches up until both meet at 0.95.
    const struct {
        std::shared_ptr<platform::Animation> animation;
        std::string keyPath;
        double to, beginTime, duration;
        platform::FillMode fill;
    } expected[] = {
        {group->animations[0], "strokeStart", 0.95, 1, 1, platform::FillMode::Forwards},
        {group->animations[1], "strokeEnd", 0.95, 0, 2, platform::FillMode::Forwards},
        {rotate, "transform.rotation.z", 2 * M_PI, 0, 1, platform::FillMode::Removed},
    };
    for (const auto& e : expected) {
        auto basic = std::dynamic_pointer_cast<platform::BasicAnimation>(e.animation);
        ASSERT_TRUE(basic);
        EXPECT_EQ(basic->keyPath, e.keyPath);
        EXPECT_EQ(std::get<double>(basic->fromValue), 0) << e.keyPath;
        EXPECT_EQ(std::get<double>(basic->toValue), e.to) << e.keyPath;
        EXPECT_EQ(basic->beginTime, e.beginTime) << e.keyPath;
        EXPECT_EQ(basic->duration, e.duration) << e.keyPath;
        EXPECT_EQ(basic->repeatCount, endless) << e.keyPath;
        EXPECT_FALSE(basic->removedOnCompletion) << e.keyPath;
        EXPECT_EQ(basic->fillMode, e.fill) << e.keyPath;
        EXPECT_EQ(basic->timingFunction, platform::TimingFunction::EaseInEaseOut) << e.keyPath;
        EXPECT_TRUE(basic->repeatsForever()) << e.keyPath;
    }

    advance(1);  // the arc is half drawn out, its tail not yet moving
    // Halfway through its symmetric easing strokeEnd stands at 0.475, and strokeStart is still 0.
    // On a radius of 19 that is an arc of about 57 points, 2 wide, so 50 pixels is a low bar.
    EXPECT_GT(arcPixels(*spinner, Color::lightGray()), 50);
    advance(30);  // still turning
    // 31 seconds are more than fifteen rounds of the group; both animations must still be
    // attached.
    EXPECT_EQ(platform::animationKeys(arc).size(), 2u);
    spinner->startProgressAnimating();  // again: replaced under the same keys
    EXPECT_EQ(platform::animationKeys(arc), (std::vector<std::string>{"group", "rotate"}));

    spinner->stopProgressAnimating();
    EXPECT_TRUE(platform::attachedAnimations(arc).empty());
    EXPECT_EQ(arcPixels(*spinner, Color::lightGray()), 0);
}

TEST_F(ArcSpinner, ColourChangeShowsAtOnce) {
    auto spinner = large();
    spinner->setStrokeColor(Color::red());  // before spinning
    EXPECT_EQ(spinner->strokeColor(), Color::red());
    spinner->startProgressAnimating();
    advance(1);
    EXPECT_GT(arcPixels(*spinner, Color::red()), 50);
    spinner->setStrokeColor(Color::blue());  // while spinning
    // The clock has not moved since the red count, so the same arc is drawn and the colour alone
    // can account for the difference.
    EXPECT_EQ(arcPixels(*spinner, Color::red()), 0);
    EXPECT_GT(arcPixels(*spinner, Color::blue()), 50);
}

TEST_F(ArcSpinner, SnapshotAtOneSecond) {
    auto list = platform::View::create({{0, 0}, {120, 120}});
    list->setBackgroundColor(Color::white());
    auto spinner = ArcProgressView::initWithProgressIndicatorStyle(1);
    // Puts the 40-point spinner at 40 to 80 on both axes, in the middle of the list.
    spinner->setCenter({60, 60});
    spinner->setStrokeColor(Color::rgb255(0xcd, 0x31, 0x31));
    list->addSubview(spinner);
    spinner->startProgressAnimating();
    // At time 0 both stroke values are 0 and the arc has no length, so the snapshot needs this
    // step to have something to show.
    advance(1);
    orvi::ViewSnapshot shot(*list, "arc-spinner");
    EXPECT_TRUE(shot.showsContent(*spinner));
}

}  // namespace
