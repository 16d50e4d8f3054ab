// View controllers: a screen's controller with a lazily loaded view, the appearance callbacks,
// child controllers, modal presentation and the window's root controller.
//
//   class CourseController : public platform::ViewController {
//       void viewDidLoad() override { view()->addSubview(table_); navigationItem().setTitle("课程"); }
//       void viewWillAppear(bool animated) override { reload(); }
//   };
//   auto nav = platform::NavigationController::create(std::make_shared<CourseController>());
//   window->setRootViewController(nav);            // the old root tree is released
//   nav->presentViewController(alert, true, [] { /* shown */ });
//
// Transitions are instantaneous: animated or not, every callback and completion has run when the
// call returns. Appearance callbacks follow the platform order; for a transition from A to B:
// A.viewWillDisappear, B.viewWillAppear, A.viewDidDisappear, B.viewDidAppear (B's view is loaded,
// with viewDidLoad, before any of them). A controller gets each callback once per transition (a
// second "appear" while it is visible is ignored), and containers forward them to the children
// whose views are shown (a navigation controller's top, a tab bar controller's selected one, every
// child of a plain controller).
#pragma once

#include "platform/ui/BarItems.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class NavigationController;
class TabBarController;
class Window;

enum class ModalPresentationStyle {
    FullScreen,
    PageSheet,
    FormSheet,
    CurrentContext,
    Custom,
    OverFullScreen,
    OverCurrentContext,
    Popover
};
enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };

enum InterfaceOrientationMask : unsigned {
    InterfaceOrientationMaskPortrait = 1 << 1,
    InterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
    InterfaceOrientationMaskLandscapeRight = 1 << 3,
    InterfaceOrientationMaskLandscapeLeft = 1 << 4,
    InterfaceOrientationMaskLandscape = (1 << 3) | (1 << 4),
    InterfaceOrientationMaskAll = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4),
    InterfaceOrientationMaskAllButUpsideDown = (1 << 1) | (1 << 3) | (1 << 4),
};
enum class StatusBarStyle { Default, LightContent, DarkContent };

// Where a controller stands in an appearance transition.
enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    using Completion = std::function<void()>;

    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;
    virtual std::string className() const { return "ViewController"; }

    // ---- The view -------------------------------------------------------------------------
    // Loads the view on first use: loadView(), then viewDidLoad().
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // The view if loaded, without loading it.
    const std::shared_ptr<View>& viewIfLoaded() const { return view_; }
    // Sets the view (a later view() does not load another; viewDidLoad is not called).
    void setView(std::shared_ptr<View> v);
    // Makes the view; the default is a plain white view the size of the key window (else of the
    // screen).
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    AppearanceState appearanceState() const { return appearance_; }
    // True between viewWillAppear/viewDidAppear and viewWillDisappear.
    bool isVisible() const {
        return appearance_ == AppearanceState::Appeared || appearance_ == AppearanceState::Appearing;
    }

    // ---- Title and bar items --------------------------------------------------------------
    const std::string& title() const { return title_; }
    // Sets the title and the navigation item's title.
    void setTitle(std::string t);
    NavigationItem& navigationItem() { return navigationItem_; }
    TabBarItem& tabBarItem() { return tabBarItem_; }
    // Hides the tab bar while this controller is in a navigation stack inside a tab bar controller.
    bool hidesBottomBarWhenPushed = false;

    // ---- Orientation and status bar -------------------------------------------------------
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const { return InterfaceOrientationMaskPortrait; }
    virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const {
        return InterfaceOrientation::Portrait;
    }
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }

    // ---- Children -------------------------------------------------------------------------
    // Adds a child (leaving its old parent); the caller adds the child's view where it wants it.
    // willMoveToParentViewController(this) is called here, didMove… is the caller's to call.
    void addChildViewController(std::shared_ptr<ViewController> child);
    // Leaves the parent (calls didMoveToParentViewController(nullptr)); the view stays where it is.
    void removeFromParentViewController();
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
    virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }
    // The nearest navigation / tab bar controller among the ancestors.
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // ---- Modal presentation ---------------------------------------------------------------
    ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle modalTransitionStyle = ModalTransitionStyle::CoverVertical;
    // Presents over the topmost ancestor of this controller (the presenter), covering its window.
    // A full-screen or current-context presentation makes the presenter disappear; the others
    // leave it visible. Refused (logged, no completion) when the presenter already presents a
    // controller, when `vc` is already presented or has a parent, or when there is no window.
    void presentViewController(std::shared_ptr<ViewController> vc, bool animated, Completion completion = {});
    // Dismisses what this controller (or its presenter) presents, and everything above it; when
    // nothing is presented by it, dismisses this controller itself. Completion runs afterwards.
    void dismissViewController(bool animated, Completion completion = {});
    // The controller presented by this one or by its presenter ancestor.
    std::shared_ptr<ViewController> presentedViewController() const;
    // The controller that presented this one (or its presenter ancestor).
    std::shared_ptr<ViewController> presentingViewController() const;
    // The topmost controller of the presented chain starting here (this one when none).
    std::shared_ptr<ViewController> topPresentedViewController();

    // ---- Appearance plumbing (for containers) ---------------------------------------------
    // Starts and ends an appearance transition of this controller and the children it forwards
    // to. A begin that would not change the state is ignored.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // The children whose appearance follows this controller's (every child by default).
    virtual std::vector<std::shared_ptr<ViewController>> appearanceChildren() const { return children_; }

protected:
    // The children in order, for containers that reorder them.
    std::vector<std::shared_ptr<ViewController>>& mutableChildren() { return children_; }

private:
    friend class Window;
    static void dismissChain(const std::shared_ptr<ViewController>& presenter, bool animated);
    std::shared_ptr<ViewController> presenterRoot();

    std::shared_ptr<View> view_;
    bool loading_ = false;
    std::string title_;
    NavigationItem navigationItem_;
    TabBarItem tabBarItem_;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    AppearanceState appearance_ = AppearanceState::Disappeared;
    bool pendingAppearing_ = false;
    bool pendingAnimated_ = false;
    bool inTransition_ = false;
};

}  // namespace platform
