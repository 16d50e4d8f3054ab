// A swipe-back gesture for navigation stacks: a one-finger pan, added beside the stack's own
// interactive pop recogniser, that pops the top screen on a swipe to the right. It stands ready
// and is installed nowhere: every stack already pops on a swipe from the left edge (the
// navigation controller's own pop gesture), and no screen swaps the push below for its own.
#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"

#include <memory>

// Lets the pan begin only for a swipe to the right over a stack of more than one screen.
class SwipeBackGestureDelegate : public platform::GestureRecognizerDelegate {
public:
    std::weak_ptr<platform::NavigationController> navigationController;

    bool gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) override;
};

namespace backRecognizer {

// The pan (at most one touch), made on first use and kept on the navigation controller.
std::shared_ptr<platform::PanGestureRecognizer> popGestureRecognizer(platform::NavigationController& nav);
// Its delegate, made on first use and kept on the navigation controller.
std::shared_ptr<SwipeBackGestureDelegate> fullScreenPopGestureRecognizerDelegate(
    platform::NavigationController& nav);
// Puts the pan on the view of the stack's own pop recogniser (once), hands it the pop, makes the
// delegate above its delegate and turns the stack's own recogniser off; then pushes `vc` unless
// the stack already holds it.
void pushViewControllerInstallingSwipeBack(platform::NavigationController& nav,
                                           std::shared_ptr<platform::ViewController> vc, bool animated);

}  // namespace backRecognizer
