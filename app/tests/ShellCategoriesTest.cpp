// The guide's way on, the navigation-bar picture category and the swipe-back category.
#include "app/common/OVBaseViewController.h"
#include "app/common/UINavigationController+backRecognizer.h"
#include "app/common/UIViewController+navBackgroundImage.h"
#include "app/shell/OVGuideViewController.h"
#include "app/tests/ShellTestSupport.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/TouchSimulator.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

using GuideTest = ShellTest;

// Launches the app once per kind of stored session and taps through the guide to see which root it
// leads to, then tries the navigation bar's picture and the swipe back on controllers built by
// hand. The guide test takes its service, network and window from ShellTest. The other two have no
// fixture, and the swipe test makes a window of its own for the simulated pans to land in.
TEST_F(GuideTest, TheWayOnLeadsToTheRootTheSessionAllows) {
    struct Case {
        int session;  // 0 none, 1 without a device, 2 with one
        const char* root;
        bool archiveAfter;
    };
    const Case cases[] = {{0, "OVNavigationController", false},
                          {1, "OVNavigationController", false},
                          {2, "OVTabBarController", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.session);
        // Defaults and archive outlive a launch, so without this the firstLaunch flag and the
        // session of one case would carry over into the next. It also drops the AppleLanguages
        // value that SetUp stored.
        forgetInstallation();
        launch();
        auto guide = std::dynamic_pointer_cast<OVGuideViewController>(root());
        ASSERT_TRUE(guide);
        // Stored with the guide already on screen, so case 2 reaches the tab bar only if the
        // session is looked up after the launch.
        if (c.session) storeSession(c.session == 2);
        window()->layoutIfNeeded();
        EXPECT_EQ(guide->goonButton()->currentTitle(), "立即体验");
        EXPECT_EQ(guide->goonButton()->frame().size, (platform::Size{180, 44}));
        // The button is on the last page.
        guide->scrollView()->setContentOffset({2 * 375, 0});
        platform::touch::tap(*guide->goonButton());
        EXPECT_TRUE(defaults().boolForKey("firstLaunch"));
        EXPECT_EQ(root()->className(), c.root);
        // Case 1 had an archive before the tap and must have lost it: a session without a device
        // is deleted, not kept for later.
        EXPECT_EQ(archiveExists(), c.archiveAfter);
        // Null for the tab bar root, so this runs for cases 0 and 1. In case 1 the number
        // 13800000000 of the dropped session must not turn up in the field.
        if (auto screen = signIn()) {
            screen->view();
            EXPECT_EQ(screen->userNameTextField()->text(), "");
        }
    }
}

TEST(NavBackgroundImage, PictureAndPlainLooks) {
    auto screen = std::make_shared<OVBaseViewController>();
    auto nav = OVNavigationController::create(screen);
    auto& bar = *nav->navigationBar();
    navBackgroundImage::setNavBackgroundImage(*screen,
                                              platform::Image::filled(platform::Color::red(), {300, 20}));
    ASSERT_TRUE(bar.backgroundImage());
    EXPECT_TRUE(bar.backgroundImage()->isResizable());
    // Of the 300 by 20 picture, the caps keep 100 at each side and 5 above and below, which leaves
    // a 100 by 10 middle to stretch.
    EXPECT_EQ(bar.backgroundImage()->capInsets(), (platform::EdgeInsets{5, 100, 5, 100}));
    EXPECT_EQ(bar.titleTextAttributes().foregroundColor, platform::Color::white());
    EXPECT_DOUBLE_EQ(bar.titleTextAttributes().font->pointSize(), 18);

    navBackgroundImage::resetNavColor(*screen);
    ASSERT_TRUE(bar.backgroundImage());
    // The reset puts another picture in place instead of none, and the missing caps tell it from
    // the red one.
    EXPECT_FALSE(bar.backgroundImage()->isResizable());
    EXPECT_EQ(bar.titleTextAttributes().foregroundColor, Extend::colorWithHexString("333333"));

    OVBaseViewController loose;  // no navigation controller: nothing happens
    navBackgroundImage::resetNavColor(loose);
}

TEST(SwipeBack, InstalledOncePopsOnlyOnARightSwipeOverTwoScreens) {
    auto window = platform::Window::create();
    window->makeKeyAndVisible();
    auto nav = OVNavigationController::create(std::make_shared<OVBaseViewController>());
    window->setRootViewController(nav);
    auto second = std::make_shared<OVBaseViewController>();
    backRecognizer::pushViewControllerInstallingSwipeBack(*nav, second, false);
    backRecognizer::pushViewControllerInstallingSwipeBack(*nav, second, false);  // already there
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    auto pan = backRecognizer::popGestureRecognizer(*nav);
    EXPECT_EQ(pan, backRecognizer::popGestureRecognizer(*nav));
    EXPECT_EQ(pan->maximumNumberOfTouches(), 1);
    EXPECT_FALSE(nav->interactivePopGestureRecognizer()->isEnabled());
    auto* host = nav->interactivePopGestureRecognizer()->view();
    ASSERT_TRUE(host);
    // Two pushes and two lookups have run by now, so a count of 1 shows that the recognizer is not
    // added again.
    EXPECT_EQ(std::count(host->gestureRecognizers().begin(), host->gestureRecognizers().end(), pan), 1);
    window->layoutIfNeeded();

    platform::touch::pan(*window, {200, 400}, {100, 400});  // to the left: nothing
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    // Starts at x = 100, well away from the left edge, so the pop does not depend on an edge
    // swipe.
    platform::touch::pan(*window, {100, 400}, {250, 400});
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // Only the first screen is left, and a pan begun there would have nothing to pop.
    EXPECT_FALSE(
        backRecognizer::fullScreenPopGestureRecognizerDelegate(*nav)->gestureRecognizerShouldBegin(*pan));
}

}  // namespace
}  // namespace orvi::test
