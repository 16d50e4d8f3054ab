// A navigation controller: a stack of controllers under a navigation bar.
//
//   auto nav = platform::NavigationController::create(home);
//   nav->pushViewController(details, true);    // details appears, home disappears
//   nav->popViewController(true);               // and back; details is let go
//
// Only the top controller's view is in the container; the bar shows the top controller's
// navigation item (title or title view, left and right bar button items; a back item that pops
// when a pushed controller has no left item). A pan from the left edge pops (the interactive pop
// gesture); its recogniser's delegate may refuse it.
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/BarPictures.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace platform {

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, ViewController&, bool animated) {
        (void)animated;
    }
    virtual void didShowViewController(NavigationController&, ViewController&, bool animated) {
        (void)animated;
    }
};

// App-wide defaults of every navigation bar (the platform's "appearance"): a value set here is
// what each bar shows unless the bar has its own. Bars read it whenever they lay out, so a value
// set after a bar was made shows at that bar's next layout.
struct NavigationBarAppearance {
    std::optional<Color> barTintColor;
    std::optional<bool> translucent;
    std::optional<Color> tintColor;  // the bar button items' colour
    std::optional<std::shared_ptr<Image>> backgroundImage;
    std::optional<std::shared_ptr<Image>> shadowImage;
    std::optional<TextAttributes> titleTextAttributes;
};

// The bar: a title label (or the title view) between the left and right items. Each item is a
// button (or its custom view) that presses the item when tapped.
//
// Look, each value the bar's own when set, else the appearance's: the bar tint fills the bar
// (white without one); a background image (stretched by its cap insets) covers it, reaching up
// over the status bar as the bar's background does; a shadow image hangs below the bar, as wide as
// it and as high as the image (the bar draws no hairline of its own); the title text attributes
// give the title's font and colour (bold 17 black without them; the bar puts them on its title
// label at each layout, so set the title's look here, not on the label); a layer shadow
// (`layer()`) falls below the bar.
class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;
    NavigationBar();
    std::string className() const override { return "NavigationBar"; }
    static NavigationBarAppearance& appearance();

    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    // The views of the items shown, left to right, and the items themselves.
    const std::vector<std::shared_ptr<View>>& leftItemViews() const { return leftViews_; }
    const std::vector<std::shared_ptr<View>>& rightItemViews() const { return rightViews_; }
    const std::vector<std::shared_ptr<BarButtonItem>>& leftItems() const { return leftItems_; }
    const std::vector<std::shared_ptr<BarButtonItem>>& rightItems() const { return rightItems_; }

    std::optional<Color> barTintColor() const;
    void setBarTintColor(std::optional<Color> c) { barTint_ = c; }
    bool isTranslucent() const;
    void setTranslucent(bool on) { translucent_ = on; }
    // For the default bar metrics; nothing removes the image.
    std::shared_ptr<Image> backgroundImage() const;
    void setBackgroundImage(std::shared_ptr<Image> image);
    std::shared_ptr<Image> shadowImage() const;
    void setShadowImage(std::shared_ptr<Image> image);
    TextAttributes titleTextAttributes() const;
    void setTitleTextAttributes(TextAttributes attributes);
    // The views that draw the background and shadow images (tests read their frames).
    const std::shared_ptr<ImageView>& backgroundImageView() const { return pictures_.background; }
    const std::shared_ptr<ImageView>& shadowImageView() const { return pictures_.shadow; }

    void layoutSubviews() override;
    void didMoveToWindow() override;
    std::optional<Color> defaultTintColor() const override { return appearance().tintColor; }

private:
    friend class NavigationController;
    void show(NavigationItem& item, std::shared_ptr<BarButtonItem> back);
    std::vector<std::shared_ptr<View>> makeViews(const std::vector<std::shared_ptr<BarButtonItem>>& items);
    // Puts the bar's own values, else the appearance's, on its views.
    void applyLook();
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<View> titleView_;
    BarPictures pictures_;
    std::vector<std::shared_ptr<View>> leftViews_, rightViews_;
    std::vector<std::shared_ptr<BarButtonItem>> leftItems_, rightItems_;
    std::optional<Color> barTint_;
    std::optional<bool> translucent_;
    std::optional<std::shared_ptr<Image>> backgroundImage_;
    std::optional<std::shared_ptr<Image>> shadowImage_;
    std::optional<TextAttributes> titleAttributes_;
};

class NavigationController : public ViewController {
public:
    static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> root = nullptr);
    NavigationController();
    std::string className() const override { return "NavigationController"; }

    // Pushes a controller that is not shown elsewhere (else logged and refused).
    void pushViewController(std::shared_ptr<ViewController> vc, bool animated);
    // Pops the top controller (never the root); returns it, or nothing.
    std::shared_ptr<ViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    // Pops down to `vc` (which must be in the stack); returns the controllers popped.
    std::vector<std::shared_ptr<ViewController>> popToViewController(
        const std::shared_ptr<ViewController>& vc, bool animated);
    // Replaces the stack (controllers shown elsewhere are skipped, duplicates kept once).
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> stack, bool animated);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const {
        return childViewControllers();
    }
    std::shared_ptr<ViewController> topViewController() const;
    // The top controller, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    const std::shared_ptr<NavigationBar>& navigationBar() const { return bar_; }
    bool isNavigationBarHidden() const { return bar_->isHidden(); }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    const std::shared_ptr<PanGestureRecognizer>& interactivePopGestureRecognizer() const {
        return popGesture_;
    }
    void setDelegate(NavigationControllerDelegate* d) { delegate_ = d; }

    // Shows the top controller's navigation item in the bar (called on stack changes and titles).
    void updateNavigationBar();

    void loadView() override;
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;
    StatusBarStyle preferredStatusBarStyle() const override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override;

private:
    class Container;
    // Changes the stack to `stack`, moving views and sending appearance callbacks from the old
    // top to the new top.
    void replaceStack(std::vector<std::shared_ptr<ViewController>> stack, bool animated);
    void layoutContainer();
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<PanGestureRecognizer> popGesture_;
    NavigationControllerDelegate* delegate_ = nullptr;
};

// The app's shared back item, for every screen's left bar button: a 44 × 44 button showing the
// image "返回", its image moved 20 points towards the bar's edge (image insets left −20,
// right +20), that runs `back` when tapped. Screens pass their back action (the foundation's
// `backLastView`); the second form pops `vc`'s navigation controller, animated, as that does.
//
//   navigationItem().setLeftBarButtonItem(platform::backBarButtonItem(weak_from_this()));
std::shared_ptr<BarButtonItem> backBarButtonItem(std::function<void()> back);
std::shared_ptr<BarButtonItem> backBarButtonItem(std::weak_ptr<ViewController> vc);
// The button inside a back item made above (tests tap it), or nothing.
std::shared_ptr<Button> backItemButton(const std::shared_ptr<BarButtonItem>& item);

}  // namespace platform
