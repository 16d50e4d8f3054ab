/*
 * Keeps the tab bar to the root screens and lets the top screen decide about rotation. The
 * controller is its own delegate, so the bottom-bar rule is applied both in the push override and
 * in the callback before a screen shows.
 */
#include "app/shell/OVNavigationController.h"

#include "foundation/tools/UIColor+Extend.h"

#include <algorithm>

std::shared_ptr<OVNavigationController> OVNavigationController::create(
    std::shared_ptr<platform::ViewController> root) {
    auto nav = std::make_shared<OVNavigationController>();
    if (root) nav->setViewControllers({std::move(root)}, false);
    return nav;
}

OVNavigationController::OVNavigationController() {
    setDelegate(this);
}

platform::StatusBarStyle OVNavigationController::preferredStatusBarStyle() const {
    return statusBarStyle_ == 1 ? platform::StatusBarStyle::LightContent : platform::StatusBarStyle::Default;
}

bool OVNavigationController::shouldAutorotate() const {
    auto top = topViewController();
    // Asks the screen on top, so a portrait-only page stays so inside this controller; an empty
    // stack falls back to the plain view controller's answer.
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
    // Set before the pointer is moved into the base call. The first screen is exempt, as it is the
    // root that shows the tab bar.
    if (vc && !viewControllers().empty()) vc->hidesBottomBarWhenPushed = true;
    platform::NavigationController::pushViewController(std::move(vc), animated);
}

void OVNavigationController::willShowViewController(platform::NavigationController&,
                                                    platform::ViewController& vc, bool) {
    auto& stack = viewControllers();
    // A screen already on the stack, such as the root after a pop, is left as it is; only a
    // newcomer above others is flagged.
    bool entering = std::none_of(stack.begin(), stack.end(), [&](auto& s) { return s.get() == &vc; });
    if (entering && !stack.empty()) vc.hidesBottomBarWhenPushed = true;
}

void OVNavigationController::setupNavigationBar() {
    auto& bar = *navigationBar();
    bar.barTintColor = Extend::colorWithHexString("ffffff");
}
