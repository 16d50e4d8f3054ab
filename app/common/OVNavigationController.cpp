/*
 * A navigation stack that acts as its own delegate, so it can mark screens to hide the bottom bar
 * by two routes: its own push method and the will-show callback. Rotation questions go to the top
 * screen, while the status-bar style comes from a field kept here. The bar is styled once the view
 * has loaded.
 */
#include "app/common/OVNavigationController.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Image.h"

#include <algorithm>

std::shared_ptr<OVNavigationController> OVNavigationController::create(
    std::shared_ptr<platform::ViewController> root) {
    auto nav = std::make_shared<OVNavigationController>();
    // The root is set rather than pushed, so the push method's hide flag is not applied to it.
    if (root) nav->setViewControllers({std::move(root)}, false);
    return nav;
}

OVNavigationController::OVNavigationController() {
    setDelegate(this);
}

platform::StatusBarStyle OVNavigationController::preferredStatusBarStyle() const {
    // Any value other than 1 gives the default style.
    return statusBarStyle_ == 1 ? platform::StatusBarStyle::LightContent : platform::StatusBarStyle::Default;
}

bool OVNavigationController::shouldAutorotate() const {
    auto top = topViewController();
    return top ? top->shouldAutorotate() : platform::ViewController::shouldAutorotate();
}

unsigned OVNavigationController::supportedInterfaceOrientations() const {
    auto top = topViewController();
    return top ? top->supportedInterfaceOrientations()
               : platform::ViewController::supportedInterfaceOrientations();
}

void OVNavigationController::viewDidLoad() {
    platform::NavigationController::viewDidLoad();
    setupNavigationBar();
}

void OVNavigationController::pushViewController(std::shared_ptr<platform::ViewController> vc, bool animated) {
    // Tested before the base call, while the stack still lacks the new screen; afterwards even a
    // first screen would find it non-empty.
    if (vc && !viewControllers().empty()) vc->hidesBottomBarWhenPushed = true;
    platform::NavigationController::pushViewController(std::move(vc), animated);
}

void OVNavigationController::willShowViewController(platform::NavigationController&,
                                                    platform::ViewController& vc, bool) {
    auto& stack = viewControllers();
    // A screen already in the stack, such as the root on the way back, is not entering and keeps
    // its flag as it was.
    bool entering = std::none_of(stack.begin(), stack.end(), [&](auto& s) { return s.get() == &vc; });
    if (entering && !stack.empty()) vc.hidesBottomBarWhenPushed = true;
}

void OVNavigationController::setupNavigationBar() {
    auto& appearance = platform::NavigationBar::appearance();
    appearance.barTintColor = Extend::colorWithHexString("ffffff");
    appearance.translucent = false;
    appearance.tintColor = Extend::colorWithHexString("41c0ff");

    auto& bar = *navigationBar();
    // The insets leave a single stretchable point, 201 - 100 - 100 wide and 11 - 5 - 5 high, so
    // the picture fits a bar of any size.
    bar.setBackgroundImage(
        platform::Image::filled(platform::Color::white(), {201, 11})->resizable({5, 100, 5, 100}));
    bar.setShadowImage(platform::Image::create({1, 1}));  // clear: no hairline under the bar
    bar.layer().shadowColor = Extend::colorWithHexString("f2b8b8");
    bar.layer().shadowOffset = {0, 2};
    bar.layer().shadowOpacity = 0.25;
}
