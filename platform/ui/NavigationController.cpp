/*
 * Keeps a stack of screens as the controller's children and shows the last one beneath a bar.
 * Pushing, popping and setting the stack each work out a new list and hand it to replaceStack,
 * which changes the children, swaps the views and sends the callbacks. It then has
 * updateNavigationBar give the new top's item to the bar, which rebuilds its item views and lays
 * itself out. The bar's own back item and the left-edge pan both end in popViewController, so they
 * take the same route.
 */
#include "platform/ui/NavigationController.h"

#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

namespace {
constexpr const char* kNavigationControllerTag = "ui";
// How far from the container's left edge, in points, a pop pan may begin.
constexpr double kEdgeWidth = 30;
}  // namespace

// ---- The bar -------------------------------------------------------------------------------

NavigationBar::NavigationBar() {
    setBackgroundColor(Color::white());
    pictures_.install(*this);
    titleLabel_ = Label::create();
    titleLabel_->setFont(Font::boldSystemFont(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    addSubview(titleLabel_);
    // Comes last because it writes to the title label and the pictures, which must exist by then.
    applyLook();
}

NavigationBarAppearance& NavigationBar::appearance() {
    static NavigationBarAppearance a;
    return a;
}

std::optional<Color> NavigationBar::barTintColor() const {
    return barTint_ ? barTint_ : appearance().barTintColor;
}
bool NavigationBar::isTranslucent() const {
    return translucent_.value_or(appearance().translucent.value_or(true));
}
std::shared_ptr<Image> NavigationBar::backgroundImage() const {
    // The outer optional says whether the bar has a value of its own, and that value may be null.
    // Setting a null image therefore hides the appearance's image instead of falling back to it.
    return backgroundImage_ ? *backgroundImage_ : appearance().backgroundImage.value_or(nullptr);
}
void NavigationBar::setBackgroundImage(std::shared_ptr<Image> image) {
    backgroundImage_ = std::move(image);
    applyLook();
}
std::shared_ptr<Image> NavigationBar::shadowImage() const {
    return shadowImage_ ? *shadowImage_ : appearance().shadowImage.value_or(nullptr);
}
void NavigationBar::setShadowImage(std::shared_ptr<Image> image) {
    shadowImage_ = std::move(image);
    // The shadow's frame depends on the image's height and is set only in layoutSubviews.
    setNeedsLayout();
    applyLook();
}
TextAttributes NavigationBar::titleTextAttributes() const {
    return titleAttributes_ ? *titleAttributes_ : appearance().titleTextAttributes.value_or(TextAttributes{});
}
void NavigationBar::setTitleTextAttributes(TextAttributes attributes) {
    titleAttributes_ = std::move(attributes);
    applyLook();
}

// Runs at each layout as well as from setters, so it only puts current values on existing views
// and may be repeated freely.
void NavigationBar::applyLook() {
    Color fill = barTintColor().value_or(Color::white());
    setBackgroundColor(fill);
    pictures_.background->setBackgroundColor(fill);
    pictures_.show(backgroundImage(), shadowImage());
    auto attributes = titleTextAttributes();
    // The bar's own attributes replace the appearance's as a whole, and gaps are then filled with
    // the fixed defaults. Own attributes with only a font give black text, even if the appearance
    // names a colour.
    titleLabel_->setFont(attributes.font.value_or(Font::boldSystemFont(17)));
    titleLabel_->setTextColor(attributes.foregroundColor.value_or(Color::black()));
    // The items the bar made show its tint as it is now: a screen may tint the bar after the bar
    // showed the screen's items (the back item stayed blue on a red bar).
    for (auto* views : {&leftViews_, &rightViews_})
        for (auto& v : *views)
            if (auto b = as<Button>(v); b && b->buttonType() == ButtonType::System)
                b->setTitleColor(b->titleColorForState(ControlStateNormal));
}

void NavigationBar::didMoveToWindow() {
    // Takes up appearance values that were set after the bar was made.
    applyLook();
    setNeedsLayout();
}

std::vector<std::shared_ptr<View>> NavigationBar::makeViews(
    const std::vector<std::shared_ptr<BarButtonItem>>& items) {
    std::vector<std::shared_ptr<View>> out;
    // An item that yields no view is skipped, so the views can be fewer than the items and their
    // indexes need not match.
    for (auto& item : items)
        if (auto v = makeBarItemView(item)) out.push_back(std::move(v));
    return out;
}

void NavigationBar::show(NavigationItem& item, std::shared_ptr<BarButtonItem> back) {
    // The old views must leave before the members are overwritten, as these are the bar's record
    // of what to take out.
    for (auto& v : leftViews_) v->removeFromSuperview();
    for (auto& v : rightViews_) v->removeFromSuperview();
    if (titleView_) titleView_->removeFromSuperview();
    leftItems_ = item.leftBarButtonItems();
    // The back item is used only when the screen has no left items of its own and does not hide
    // it.
    if (leftItems_.empty() && back && !item.hidesBackButton) leftItems_.push_back(std::move(back));
    rightItems_ = item.rightBarButtonItems();
    leftViews_ = makeViews(leftItems_);
    rightViews_ = makeViews(rightItems_);
    for (auto& v : leftViews_) addSubview(v);
    for (auto& v : rightViews_) addSubview(v);
    titleView_ = item.titleView();
    titleLabel_->setText(item.title());
    titleLabel_->setHidden(titleView_ != nullptr);
    if (titleView_) addSubview(titleView_);
    setNeedsLayout();
    layoutIfNeeded();
}

void NavigationBar::layoutSubviews() {
    applyLook();
    const double h = bounds().size.height;
    // The background reaches up over the status bar (the bar's distance from its container's top).
    const double above = std::max(0.0, frame().y());
    // A bar at y 20 with height 44 gets a background from -20 that is 64 high, which reaches the
    // container's top.
    pictures_.background->setFrame({0, -above, bounds().size.width, h + above});
    if (auto shadow = shadowImage())
        pictures_.shadow->setFrame({0, h, bounds().size.width, shadow->size().height});
    // A view without an intrinsic width keeps its present one, and 44 is the least: a 30-point
    // item gets 44.
    auto width = [](View& v) {
        Size s = v.intrinsicContentSize();
        double w = s.width > 0 ? s.width : v.bounds().size.width;
        return std::max(w, 44.0);
    };
    double x = 8;
    // Starts 8 points in and leaves 8 after each view: a single 44-point item gives `left` = 60.
    for (auto& v : leftViews_) {
        double w = width(*v);
        v->setFrame({x, 0, w, h});
        x += w + 8;
    }
    double left = x;
    x = bounds().size.width - 8;
    // Works inwards from the right edge, so the first right item is the outermost.
    for (auto& v : rightViews_) {
        double w = width(*v);
        x -= w;
        v->setFrame({x, 0, w, h});
        x -= 8;
    }
    // The wider side's inset is used on both sides to keep the title centred. In a 320-point bar
    // with `left` = 60 and no right items, the title runs from 60 to 260. The width stops at 0
    // when the items leave no room.
    double inset = std::max(left, bounds().size.width - x);
    Rect middle{inset, 0, std::max(0.0, bounds().size.width - 2 * inset), h};
    titleLabel_->setFrame(middle);
    if (titleView_) {
        Size s = titleView_->bounds().size;
        // A title view is only centred; its size is left alone.
        titleView_->setCenter({bounds().size.width / 2, h / 2});
        (void)s;
    }
}

// ---- The container view --------------------------------------------------------------------

class NavigationController::Container : public View {
public:
    explicit Container(NavigationController* owner) : owner_(owner) {}
    std::string className() const override { return "NavigationContainerView"; }
    void layoutSubviews() override {
        // The controller does the layout, so a change of the container's size reaches both the bar
        // and the top view.
        if (owner_) owner_->layoutContainer();
    }
    bool gestureRecognizerShouldBegin(GestureRecognizer& g) override {
        // Other recognisers are not restricted here. Past this line `g` is known to be
        // popGesture_, which makes the cast below valid.
        if (!owner_ || &g != owner_->popGesture_.get()) return true;
        auto* pan = static_cast<PanGestureRecognizer*>(&g);
        Point start = g.locationInView(this);
        Point moved = pan->translationInView(this);
        // The pan has already moved when it asks, so its movement is subtracted to find where the
        // finger went down: at 38 after moving 12, it began at 26, inside the edge. It must also
        // move right, and there must be a screen to go back to.
        return owner_->viewControllers().size() > 1 && start.x - moved.x <= kEdgeWidth && moved.x > 0;
    }
    NavigationController* owner_;
};

// ---- The controller ------------------------------------------------------------------------

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root) {
    auto nav = std::make_shared<NavigationController>();
    if (root) nav->setViewControllers({std::move(root)}, false);
    return nav;
}

NavigationController::NavigationController() : bar_(std::make_shared<NavigationBar>()) {
    popGesture_ = PanGestureRecognizer::create([this](GestureRecognizer& g) {
        if (g.state() != GestureState::Ended || !isViewLoaded()) return;
        auto* pan = static_cast<PanGestureRecognizer*>(&g);
        // The drag must pass a third of the width, measured when it ends: on a 320-point view 100
        // points do nothing and 110 pop.
        if (pan->translationInView(viewIfLoaded().get()).x > viewIfLoaded()->bounds().size.width / 3)
            popViewController(true);
    });
}

void NavigationController::loadView() {
    auto c = std::make_shared<Container>(this);
    c->setFrame(Screen::main().bounds());
    c->setBackgroundColor(Color::white());
    c->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    c->addSubview(bar_);
    c->addGestureRecognizer(popGesture_);
    // The view must be set before the steps below, since layoutContainer returns early without
    // one.
    setView(c);
    // Screens stacked before the view was loaded get their place here, because replaceStack moves
    // views only once the container is loaded. Index 0 puts the screen under the bar.
    if (auto top = topViewController()) c->insertSubview(top->view(), 0);
    updateNavigationBar();
    layoutContainer();
}

void NavigationController::layoutContainer() {
    auto& v = viewIfLoaded();
    if (!v) return;
    double top = safeAreaInsets(*v).top;
    bar_->setFrame({0, top, v->bounds().size.width, NavigationBar::kHeight});
    // The top view fills the whole container and so runs beneath the bar. A view not yet loaded is
    // left unloaded.
    if (auto vc = topViewController(); vc && vc->isViewLoaded()) vc->viewIfLoaded()->setFrame(v->bounds());
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    auto& s = viewControllers();
    return s.empty() ? nullptr : s.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    auto top = topViewController();
    if (!top) return nullptr;
    auto p = top->presentedViewController();
    // A presentation that is also this controller's own does not count as the top's. Otherwise the
    // chain of presented controllers is followed to its end.
    return p && p != presentedViewController() ? p->topPresentedViewController() : top;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::appearanceChildren() const {
    auto top = topViewController();
    if (!top) return {};
    return {top};
}

// Here and in the two methods below the top screen decides; an empty stack gives the default
// style, portrait and rotation allowed.
StatusBarStyle NavigationController::preferredStatusBarStyle() const {
    auto top = topViewController();
    return top ? top->preferredStatusBarStyle() : StatusBarStyle::Default;
}
unsigned NavigationController::supportedInterfaceOrientations() const {
    auto top = topViewController();
    return top ? top->supportedInterfaceOrientations() : InterfaceOrientationMaskPortrait;
}
bool NavigationController::shouldAutorotate() const {
    auto top = topViewController();
    return top ? top->shouldAutorotate() : true;
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> vc, bool animated) {
    if (!vc) return;
    auto& s = viewControllers();
    if (std::find(s.begin(), s.end(), vc) != s.end() || vc->parentViewController() ||
        vc->presentingViewController()) {
        logWarn(kNavigationControllerTag, "NavigationController: {} is already shown, not pushed",
                vc->className());
        return;
    }
    // `s` refers to the live child list, so the new stack is built in a copy.
    auto stack = s;
    stack.push_back(std::move(vc));
    replaceStack(std::move(stack), animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    auto& s = viewControllers();
    if (s.size() < 2) return nullptr;
    // A copy of the pointer, so the popped controller outlives its removal and can be returned.
    auto top = s.back();
    replaceStack({s.begin(), s.end() - 1}, animated);
    return top;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    auto& s = viewControllers();
    if (s.empty()) return {};
    return popToViewController(s.front(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& vc, bool animated) {
    auto& s = viewControllers();
    auto it = std::find(s.begin(), s.end(), vc);
    if (it == s.end()) {
        logWarn(kNavigationControllerTag, "NavigationController: {} is not in the stack",
                vc ? vc->className() : "nothing");
        return {};
    }
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, s.end());
    // `vc` may refer to an element of the live list, as it does from popToRootViewController, so
    // it must not be read after replaceStack. With A, B, C and `vc` = A, B and C are popped;
    // popping to the current top changes nothing.
    if (!popped.empty()) replaceStack({s.begin(), it + 1}, animated);
    return popped;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> stack,
                                              bool animated) {
    std::vector<std::shared_ptr<ViewController>> clean;
    auto& s = viewControllers();
    for (auto& vc : stack) {
        // The first of several equal entries stays: A, B, A becomes A, B, with B on top.
        if (!vc || std::find(clean.begin(), clean.end(), vc) != clean.end()) continue;
        // Controllers already in this stack have a parent, namely this one, so the test for being
        // shown elsewhere must not apply to them.
        bool mine = std::find(s.begin(), s.end(), vc) != s.end();
        if (!mine && (vc->parentViewController() || vc->presentingViewController() || vc.get() == this)) {
            logWarn(kNavigationControllerTag, "NavigationController: {} is shown elsewhere, left out",
                    vc->className());
            continue;
        }
        clean.push_back(vc);
    }
    replaceStack(std::move(clean), animated);
}

// Going from A, B, C to A, D: B and C are told they leave, C begins to disappear and D to appear,
// the children and views are swapped, both transitions end, and D is told its new parent. A hears
// of no move or appearance, since it neither enters nor leaves and was not on top.
void NavigationController::replaceStack(std::vector<std::shared_ptr<ViewController>> stack, bool animated) {
    auto oldTop = topViewController();
    auto newTop = stack.empty() ? nullptr : stack.back();
    auto old = viewControllers();  // keeps the leaving controllers alive until the callbacks are done
    bool shown = isVisible() && isViewLoaded();
    // A change below an unchanged top sends parent callbacks but touches no views and starts no
    // transition.
    bool topChanges = oldTop != newTop;

    for (auto& vc : old)
        if (std::find(stack.begin(), stack.end(), vc) == stack.end())
            vc->willMoveToParentViewController(nullptr);
    if (newTop && topChanges && delegate_) delegate_->willShowViewController(*this, *newTop, animated);
    if (shown && topChanges) {
        if (newTop) newTop->view();  // loaded (viewDidLoad) before any appearance callback
        if (oldTop) oldTop->beginAppearanceTransition(false, animated);
        if (newTop) newTop->beginAppearanceTransition(true, animated);
    }
    // The new stack becomes the children, in order.
    for (auto& vc : old)
        if (std::find(stack.begin(), stack.end(), vc) == stack.end()) vc->removeFromParentViewController();
    // Staying controllers go through this too; the assignment after it makes the list exactly
    // `stack`, whatever the additions did.
    for (auto& vc : stack) addChildViewController(vc);
    mutableChildren() = stack;  // in the stack's order
    // Views are swapped whenever the container is loaded, visible or not; only the appearance
    // callbacks depend on `shown`.
    if (isViewLoaded() && topChanges) {
        if (oldTop && oldTop->isViewLoaded()) oldTop->viewIfLoaded()->removeFromSuperview();
        if (newTop) viewIfLoaded()->insertSubviewBelow(newTop->view(), bar_.get());
        layoutContainer();
    }
    // Needed even when the top stays, as the screen beneath it, whose title names the back item,
    // may have changed.
    updateNavigationBar();
    if (shown && topChanges) {
        if (oldTop) oldTop->endAppearanceTransition();
        if (newTop) newTop->endAppearanceTransition();
    }
    // Only newcomers are told, and only once they are in the child list and the views are in
    // place.
    for (auto& vc : stack)
        if (std::find(old.begin(), old.end(), vc) == old.end()) vc->didMoveToParentViewController(this);
    // Follows in the same call: `animated` is passed on to the callbacks, and nothing here waits
    // for an animation.
    if (newTop && topChanges && delegate_) delegate_->didShowViewController(*this, *newTop, animated);
    if (auto tab = tabBarController()) tab->updateTabBarVisibility();
}

void NavigationController::updateNavigationBar() {
    auto top = topViewController();
    if (!top) return;
    std::shared_ptr<BarButtonItem> back;
    auto& s = viewControllers();
    if (s.size() > 1) {
        // The screen just below the top; the size check above keeps the index valid.
        const auto& previous = s[s.size() - 2]->navigationItem().title();
        // Without a title before it, the item says "back" in the interface's language.
        back = BarButtonItem::withTitle(previous.empty() ? localizedString("返回") : previous,
                                        [this] { popViewController(true); });
        back->tag = -1;
    }
    bar_->show(top->navigationItem(), std::move(back));
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    (void)animated;
    // No new layout is needed, because the top view already fills the container behind the bar.
    bar_->setHidden(hidden);
}

// ---- The shared back item -----------------------------------------------------------------

std::shared_ptr<BarButtonItem> backBarButtonItem(std::function<void()> back) {
    auto button = Button::create(ButtonType::Custom, {0, 0, 44, 44});
    button->setImage(Image::named("返回"));
    button->setImageEdgeInsets({0, -20, 0, 20});
    button->setIdentifier("back");
    button->addAction(
        [back = std::move(back)](Control&) {
            if (back) back();
        },
        ControlEventTouchUpInside);
    // The button travels as the item's custom view, which is where backItemButton looks for it.
    return BarButtonItem::withCustomView(button);
}

std::shared_ptr<BarButtonItem> backBarButtonItem(std::weak_ptr<ViewController> vc) {
    // The capture is weak because the screen usually owns this item: a strong one would form a
    // cycle from screen to item to button and back. If the screen or its navigation controller is
    // gone, a tap does nothing.
    return backBarButtonItem([vc = std::move(vc)] {
        auto screen = vc.lock();
        if (!screen) return;
        if (auto nav = screen->navigationController()) nav->popViewController(true);
    });
}

std::shared_ptr<Button> backItemButton(const std::shared_ptr<BarButtonItem>& item) {
    // Gives null for a missing item, and also for one whose custom view is absent or not a Button.
    return item ? std::dynamic_pointer_cast<Button>(item->customView()) : nullptr;
}

}  // namespace platform
