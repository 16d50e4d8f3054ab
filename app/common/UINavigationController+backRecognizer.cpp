/*
 * Gives a navigation controller a one-finger pan that pops its top screen in place of the built-in
 * pop gesture. The pan and its delegate are kept as associated values on the controller, so every
 * call gets the same objects, and the push relies on that identity to install them once. On a
 * swipe the delegate decides whether the pan may begin, and the pan's target pops when it ends.
 */
#include "app/common/UINavigationController+backRecognizer.h"
#include "platform/core/Associated.h"

#include <algorithm>

bool SwipeBackGestureDelegate::gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) {
    auto nav = navigationController.lock();
    if (!nav || nav->viewControllers().size() <= 1) return false;
    // Transitions here complete before the call that starts them returns, so a pan never meets
    // one under way.
    auto* pan = dynamic_cast<platform::PanGestureRecognizer*>(&recognizer);
    // A horizontal translation of 12 begins the pan; 0 or -12 does not, and neither does a
    // recogniser that is not a pan.
    return pan && pan->translationInView(pan->view()).x > 0;
}

namespace backRecognizer {

namespace {
constexpr const char* kPanKey = "popGestureRecognizer";
constexpr const char* kDelegateKey = "fullScreenPopGestureRecognizerDelegate";
}  // namespace

std::shared_ptr<platform::PanGestureRecognizer> popGestureRecognizer(platform::NavigationController& nav) {
    using Pan = std::shared_ptr<platform::PanGestureRecognizer>;
    if (auto* kept = platform::associatedValue<Pan>(nav, kPanKey)) return *kept;
    auto pan = platform::PanGestureRecognizer::create();
    pan->setMaximumNumberOfTouches(1);
    platform::setAssociatedValue(nav, kPanKey, pan);
    return pan;
}

std::shared_ptr<SwipeBackGestureDelegate> fullScreenPopGestureRecognizerDelegate(
    platform::NavigationController& nav) {
    using Delegate = std::shared_ptr<SwipeBackGestureDelegate>;
    if (auto* kept = platform::associatedValue<Delegate>(nav, kDelegateKey)) return *kept;
    auto delegate = std::make_shared<SwipeBackGestureDelegate>();
    // Held weakly: the controller owns this delegate, so a strong pointer back would keep both
    // alive for ever.
    delegate->navigationController =
        std::static_pointer_cast<platform::NavigationController>(nav.shared_from_this());
    platform::setAssociatedValue(nav, kDelegateKey, delegate);
    return delegate;
}

void pushViewControllerInstallingSwipeBack(platform::NavigationController& nav,
                                           std::shared_ptr<platform::ViewController> vc, bool animated) {
    auto systemPop = nav.interactivePopGestureRecognizer();
    auto pan = popGestureRecognizer(nav);
    auto* host = systemPop ? systemPop->view() : nullptr;
    if (host) {
        auto& installed = host->gestureRecognizers();
        // Finding the pan here means it is already installed. A second target would pop two
        // screens for one swipe.
        if (std::find(installed.begin(), installed.end(), pan) == installed.end()) {
            host->addGestureRecognizer(pan);
            std::weak_ptr<platform::ViewController> weak = nav.shared_from_this();
            // The pop the stack's own recogniser would make.
            pan->addTarget([weak](platform::GestureRecognizer& g) {
                if (g.state() != platform::GestureState::Ended) return;
                if (auto n = std::dynamic_pointer_cast<platform::NavigationController>(weak.lock()))
                    n->popViewController(true);
            });
            // Only a raw pointer is handed over; the associated value on the controller keeps the
            // delegate alive.
            pan->setDelegate(fullScreenPopGestureRecognizerDelegate(nav).get());
            systemPop->setEnabled(false);
        }
    }
    auto& stack = nav.viewControllers();
    // Runs even when there was no host view, so a missing pop recogniser costs the swipe but not
    // the push.
    if (std::find(stack.begin(), stack.end(), vc) == stack.end())
        nav.pushViewController(std::move(vc), animated);
}

}  // namespace backRecognizer
