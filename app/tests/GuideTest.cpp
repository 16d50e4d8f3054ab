// The guide pages: three pages swiped sideways with their pictures and texts, the dots that follow
// the page and the button on the last page (where it leads: ShellCategoriesTest).
#include "app/shell/OVGuideViewController.h"
#include "app/tests/ShellTestSupport.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

// Checks the guide that stands as the root after launch(): page geometry, pictures and texts, the
// dots, the button on the last page and the drawn result. SetUp launches, takes the root as the
// guide and lays the window out, so the tests compare finished frames in a window of 375 by 812.
// They turn pages by setting the scroll view's content offset, 375 points a page, then read the
// dots, hit-test the window or take a picture. Hits and colours are looked up in window
// coordinates, which is why frames are converted first.
platform::Rect inWindow(const platform::View& v) {
    return v.convertRectTo(v.bounds(), nullptr);
}

class GuidePagesTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        launch();
        guide = std::dynamic_pointer_cast<OVGuideViewController>(root());
        // The cast gives null if the launch shows another root. A fatal failure in SetUp makes
        // GoogleTest skip the test body, so the tests use guide without checking it.
        ASSERT_TRUE(guide);
        window()->layoutIfNeeded();
    }
    std::shared_ptr<OVGuideViewController> guide;
};

TEST_F(GuidePagesTest, ThreePagesSideBySideWithTheirPicturesAndTexts) {
    auto scroll = guide->scrollView();
    EXPECT_EQ(scroll->frame(), (platform::Rect{0, 0, 375, 812}));
    EXPECT_EQ(scroll->contentSize(), (platform::Size{3 * 375, 812}));
    EXPECT_TRUE(scroll->pagingEnabled);
    EXPECT_FALSE(scroll->bounces);
    EXPECT_FALSE(scroll->showsHorizontalScrollIndicator);
    EXPECT_FALSE(scroll->showsVerticalScrollIndicator);
    const char* texts[] = {"场景灵活，互动课堂乐趣多", "多端同步,全平台同步上课",
                           "美颜美声,上课也要美美哒～"};
    ASSERT_EQ(guide->subViewArr()->size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto& page = *(*guide->subViewArr())[i];
        // The pages start at x 0, 375 and 750 and so fill the content width of 1125 exactly.
        EXPECT_EQ(page.frame(), (platform::Rect{375.0 * double(i), 0, 375, 812}));
        EXPECT_EQ(page.backgroundColor(), platform::Color::white());
        EXPECT_EQ(page.titleImage()->frame(), (platform::Rect{0, 0, 375, 375}));
        ASSERT_TRUE(page.titleImage()->image());
        // Pictures are numbered from 1, pages from 0.
        EXPECT_EQ(page.titleImage()->image()->name(), "引导页" + std::to_string(i + 1));
        // The text starts 44 points below the square picture, at y 419, and keeps 8 points free on
        // both sides: 375 - 16 = 359.
        EXPECT_EQ(page.content()->frame(), (platform::Rect{8, 375 + 44, 359, 24}));
        EXPECT_EQ(page.content()->text(), texts[i]);
        EXPECT_EQ(page.content()->textColor(), *platform::Color::fromHex("333333"));
        EXPECT_EQ(page.content()->font().pointSize(), 18);
        EXPECT_EQ(page.content()->textAlignment(), platform::TextAlignment::Center);
    }
    // The guide's texts are the same in every language.
    EXPECT_EQ(guide->supportedInterfaceOrientations(), platform::InterfaceOrientationMaskPortrait);
    EXPECT_FALSE(guide->shouldAutorotate());
}

TEST_F(GuidePagesTest, TheDotsFollowWholeScreensAndTakeNoTouches) {
    auto dots = guide->pageControl();
    // Centred across the window, (375 - 100) / 2 = 137.5, with its top at 812 - 30 - 15 = 767.
    EXPECT_EQ(inWindow(*dots), (platform::Rect{137.5, 812 - 30 - 15, 100, 15}));
    EXPECT_EQ(dots->numberOfPages(), 3);
    EXPECT_FALSE(dots->isEnabled());
    EXPECT_EQ(dots->pageIndicatorTintColor(), platform::Color::rgb255(205, 49, 49, 0.1));
    EXPECT_EQ(dots->currentPageIndicatorTintColor(), platform::Color::rgb255(205, 49, 49));
    // The dot changes only after a whole screen: 187.5 / 375 is 0.5 and stays on dot 0, where
    // rounding would give 1. Offsets past the ends are held in range, so 1200 / 375 = 3.2 gives 2
    // and -40 gives 0.
    const struct {
        double offset;
        int64_t dot;
    } cases[] = {{0, 0}, {187.5, 0}, {375, 1}, {562, 1}, {750, 2}, {1200, 2}, {-40, 0}};
    for (auto c : cases) {
        SCOPED_TRACE(c.offset);
        guide->scrollView()->setContentOffset({c.offset, 0});
        EXPECT_EQ(dots->currentPage(), c.dot);
    }
    // The middle page is chosen so that a tap taken by the dots could show as a move in either
    // direction.
    guide->scrollView()->setContentOffset({375, 0});
    auto hit = window()->hitTest(inWindow(*dots).center());
    EXPECT_NE(hit.get(), dots.get());
    platform::touch::tap(*window(), inWindow(*dots).center());
    EXPECT_EQ(dots->currentPage(), 1);
}

TEST_F(GuidePagesTest, TheButtonIsOnlyOnTheLastPage) {
    auto button = guide->goonButton();
    auto& last = *(*guide->subViewArr())[2];
    EXPECT_EQ(button->superview().get(), &last);
    // In the page's own coordinates: x is (375 - 180) / 2 = 97.5 and y is 812 - 74 - 44 = 694.
    EXPECT_EQ(button->frame(), (platform::Rect{97.5, 812 - 74 - 44, 180, 44}));
    // Half the height of 44, which makes the ends full half circles.
    EXPECT_EQ(button->layer().cornerRadius, 22);
    EXPECT_TRUE(button->layer().masksToBounds);
    EXPECT_EQ(button->titleForState(platform::ControlStateNormal), "立即体验");
    for (size_t i = 0; i < 2; ++i) {
        guide->scrollView()->setContentOffset({375.0 * double(i), 0});
        window()->layoutIfNeeded();
        // This is where the button's centre lies on the last page, y 812 - 74 - 22 = 716. A hit on
        // one of its subviews would count as the button too.
        auto hit = window()->hitTest({187.5, 812 - 74 - 22});
        EXPECT_FALSE(hit && (hit == button || hit->isDescendantOf(button.get()))) << i;
    }
}

TEST_F(GuidePagesTest, ThePagesAsDrawn) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        guide->scrollView()->setContentOffset({375.0 * i, 0});
        window()->layoutIfNeeded();
        auto& page = *(*guide->subViewArr())[size_t(i)];
        orvi::ViewSnapshot shot(*window(), "guide-page-" + std::to_string(i + 1));
        EXPECT_TRUE(shot.showsContent(*page.titleImage()));
        EXPECT_TRUE(shot.showsContent(*page.content()));
        EXPECT_TRUE(shot.showsContent(*guide->pageControl()));
        if (i == 2) {
            EXPECT_TRUE(shot.showsContent(*guide->goonButton()->titleLabel()));
        }
        // The current dot is the red one.
        auto dot = guide->pageControl()->rectForDot(i);
        // rectForDot answers in the page control's coordinates, while the picture is read in those
        // of the window.
        auto centre = guide->pageControl()->convertRectTo(dot, nullptr).center();
        EXPECT_EQ(shot.colorAt(centre), platform::Color::rgb255(205, 49, 49));
    }
}

}  // namespace
}  // namespace orvi::test
