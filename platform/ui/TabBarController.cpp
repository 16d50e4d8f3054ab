/*
 * Shows one child controller at a time above a bar of buttons. A tap reaches TabBar::tapItem,
 * which asks the delegate and then calls setSelectedIndex to swap the views, mark the button and
 * lay out again. setViewControllers does the same for a new list and has the bar rebuild its
 * buttons. The child list, the selected index and the buttons refer to each other by position, so
 * they have to change together.
 */
#include "platform/ui/TabBarController.h"

#include "platform/core/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

namespace {

// A tab's button: the image centred at the top, the title in one line below it.
class TabBarButton : public Button {
public:
    TabBarButton() {
        titleLabel()->setFont(Font::systemFont(10));
        titleLabel()->setTextAlignment(TextAlignment::Center);
    }
    std::string className() const override { return "TabBarButton"; }
    Rect imageRectForContentRect(const Rect& content) const override {
        auto image = currentImage();
        if (!image) return {content.midX(), 4, 0, 0};
        Size s = image->size();
        // The 1.0 keeps small images at their own size, and 1e-9 avoids dividing by zero. A 60 ×
        // 40 image gets k = 0.5 and becomes 30 × 20, placed at y = 4 + 5 = 9.
        double k = std::min({1.0, 30 / std::max(s.width, 1e-9), 30 / std::max(s.height, 1e-9)});
        Size fit{s.width * k, s.height * k};
        return {content.midX() - fit.width / 2, 4 + (30 - fit.height) / 2, fit.width, fit.height};
    }
    Rect titleRectForContentRect(const Rect& content) const override {
        return {content.minX(), 35, content.width(), 12};
    }
};

}  // namespace

// A navigation controller without an item of its own shows its root controller's.
TabBarItem shownItem(ViewController& vc) {
    const TabBarItem& own = vc.tabBarItem();
    auto* nav = dynamic_cast<NavigationController*>(&vc);
    // Either a title or an image is enough for the controller's own item to count. The check for
    // an empty stack must come before front() below.
    if (!nav || !own.title.empty() || own.image || nav->viewControllers().empty()) return own;
    return nav->viewControllers().front()->tabBarItem();
}

TabBar::TabBar(TabBarController* owner) : owner_(owner) {
    setBackgroundColor(Color::white());
    pictures_.install(*this);
}

TabBarAppearance& TabBar::appearance() {
    static TabBarAppearance a;
    return a;
}

std::optional<Color> TabBar::barTintColor() const {
    return barTint_ ? barTint_ : appearance().barTintColor;
}
std::shared_ptr<Image> TabBar::backgroundImage() const {
    // The outer optional tells "not set" from "set to no image": a bar given a null image shows
    // none, even when the appearance has one.
    return backgroundImage_ ? *backgroundImage_ : appearance().backgroundImage.value_or(nullptr);
}
std::shared_ptr<Image> TabBar::shadowImage() const {
    return shadowImage_ ? *shadowImage_ : appearance().shadowImage.value_or(nullptr);
}
Color TabBar::unselectedItemTintColor() const {
    return unselectedTint_.value_or(appearance().unselectedItemTintColor.value_or(Color::gray()));
}

void TabBar::applyLook() {
    // The order is the bar's own tint, the appearance's bar tint, the appearance's background
    // colour, then white.
    Color fill = barTintColor().value_or(appearance().backgroundColor.value_or(Color::white()));
    setBackgroundColor(fill);
    pictures_.show(backgroundImage(), shadowImage());
    const Color on = tintColor();
    const Color off = unselectedItemTintColor();
    for (size_t i = 0; i < buttons_.size() && i < items_.size(); ++i) {
        auto& b = buttons_[i];
        auto& item = items_[i];
        b->setTitleColor(off);
        b->setTitleColor(on, ControlStateSelected);
        b->setImage(item.image ? item.image->tinted(off) : nullptr);
        auto selected = item.selectedImage ? item.selectedImage : item.image;
        // Null is passed on as well, so a button does not keep an image its item lacks.
        b->setImage(selected ? selected->tinted(on) : nullptr, ControlStateSelected);
    }
}

void TabBar::rebuild(const std::vector<std::shared_ptr<ViewController>>& vcs, size_t selected) {
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    items_.clear();
    for (size_t i = 0; i < vcs.size(); ++i) {
        items_.push_back(shownItem(*vcs[i]));
        auto b = std::make_shared<TabBarButton>();
        b->setTitle(items_.back().title);
        b->setSelected(i == selected);
        // The index is fixed when the button is made, so a changed list of tabs needs new buttons
        // rather than relabelled ones.
        b->addAction([this, i](Control&) { tapItem(i); }, ControlEventTouchUpInside);
        addSubview(b);
        buttons_.push_back(b);
    }
    applyLook();
    setNeedsLayout();
}

void TabBar::layoutSubviews() {
    // The bar's colour and image setters just store their values; this call is what brings them
    // onto the screen.
    applyLook();
    const Size size = bounds().size;
    pictures_.background->setFrame({0, 0, size.width, size.height});
    // The negative y puts the shadow outside the bar, with its lower edge on the bar's top edge.
    if (auto shadow = shadowImage())
        pictures_.shadow->setFrame({0, -shadow->size().height, size.width, shadow->size().height});
    if (buttons_.empty()) return;
    double w = size.width / static_cast<double>(buttons_.size());
    // Buttons take kHeight and not the bar's full height, so they stay clear of the bottom safe
    // area. At a width of 375, three buttons are 125 wide each.
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setFrame({w * static_cast<double>(i), 0, w, kHeight});
}

void TabBar::tapItem(size_t index) {
    if (!owner_ || index >= owner_->viewControllers().size()) return;
    // A copy of the pointer, so the controller outlives whatever the delegate does to the tabs
    // during the calls below.
    auto vc = owner_->viewControllers()[index];
    if (owner_->delegate_ && !owner_->delegate_->shouldSelectViewController(*owner_, *vc)) return;
    owner_->setSelectedIndex(index);
    // Also sent when the tapped tab was already selected, since setSelectedIndex then returns
    // without doing anything. The delegate is tested again because the calls before may have
    // cleared it.
    if (owner_->delegate_) owner_->delegate_->didSelectViewController(*owner_, *vc);
}

// The controller's root view, which passes its layout on to the controller, so that a new size
// moves the bar and the selected view.
class TabBarController::Container : public View {
public:
    explicit Container(TabBarController* owner) : owner_(owner) {}
    std::string className() const override { return "TabBarContainerView"; }
    void layoutSubviews() override { owner_->layoutContainer(); }
    TabBarController* owner_;
};

TabBarController::TabBarController() : tabBar_(std::make_shared<TabBar>(this)) {}

void TabBarController::loadView() {
    auto c = std::make_shared<Container>(this);
    c->setFrame(Screen::main().bounds());
    c->setBackgroundColor(Color::white());
    c->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    c->addSubview(tabBar_);
    setView(c);
    // Index 0 puts the selected view beneath the bar, which was added first.
    if (auto sel = selectedViewController()) c->insertSubview(sel->view(), 0);
    layoutContainer();
}

void TabBarController::layoutContainer() {
    auto& v = viewIfLoaded();
    // Reached before the view is loaded too, as setting tabs updates the bar's visibility;
    // loadView lays out later.
    if (!v) return;
    Size s = v->bounds().size;
    // With a bottom inset of 34 the bar is 83 high; in a view 812 high it starts at 729, and the
    // selected view gets those 729 points, or all 812 when the bar is hidden.
    double barH = TabBar::kHeight + safeAreaInsets(*v).bottom;
    tabBar_->setFrame({0, s.height - barH, s.width, barH});
    tabBar_->layoutIfNeeded();
    if (auto sel = selectedViewController(); sel && sel->isViewLoaded()) {
        double h = tabBar_->isHidden() ? s.height : s.height - barH;
        sel->viewIfLoaded()->setFrame({0, 0, s.width, h});
    }
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    auto& vcs = viewControllers();
    // kNoSelection is the largest size_t, so it fails this comparison and yields null.
    return selected_ < vcs.size() ? vcs[selected_] : nullptr;
}

std::vector<std::shared_ptr<ViewController>> TabBarController::appearanceChildren() const {
    auto sel = selectedViewController();
    if (!sel) return {};
    return {sel};
}

StatusBarStyle TabBarController::preferredStatusBarStyle() const {
    auto sel = selectedViewController();
    return sel ? sel->preferredStatusBarStyle() : StatusBarStyle::Default;
}

unsigned TabBarController::supportedInterfaceOrientations() const {
    auto sel = selectedViewController();
    return sel ? sel->supportedInterfaceOrientations() : InterfaceOrientationMaskPortrait;
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs) {
    auto previous = selectedViewController();
    std::vector<std::shared_ptr<ViewController>> clean;
    auto old = viewControllers();
    for (auto& vc : vcs) {
        // Null entries are dropped, and of duplicates the first is kept.
        if (!vc || std::find(clean.begin(), clean.end(), vc) != clean.end()) continue;
        bool mine = std::find(old.begin(), old.end(), vc) != old.end();
        // Controllers that are already tabs here have a parent, namely this one, so they are
        // exempt from the check.
        if (!mine && (vc->parentViewController() || vc->presentingViewController() || vc.get() == this)) {
            logWarn("ui", "TabBarController: {} is shown elsewhere, left out", vc->className());
            continue;
        }
        clean.push_back(vc);
    }
    auto it = std::find(clean.begin(), clean.end(), previous);
    // With B selected among A, B, C, the new list {D, B} selects index 1, {D, E} selects 0, and an
    // empty list gives kNoSelection.
    size_t newSel = clean.empty() ? kNoSelection : it != clean.end() ? size_t(it - clean.begin()) : 0;
    auto next = newSel == kNoSelection ? nullptr : clean[newSel];
    // Read once, so that the begin and end calls stay paired whatever happens in between.
    bool shown = isVisible() && isViewLoaded();
    if (shown && previous != next) {
        if (previous) previous->beginAppearanceTransition(false, false);
        if (next) next->beginAppearanceTransition(true, false);
    }
    if (previous && previous != next && previous->isViewLoaded())
        previous->viewIfLoaded()->removeFromSuperview();
    // Children that are not in the new list are told they will lose their parent before they are
    // detached.
    for (auto& vc : old)
        if (std::find(clean.begin(), clean.end(), vc) == clean.end()) {
            vc->willMoveToParentViewController(nullptr);
            vc->removeFromParentViewController();
        }
    for (auto& vc : clean) {
        // Has to be read before the child is added, so that didMoveToParentViewController goes to
        // newcomers alone.
        bool fresh = vc->parentViewController().get() != this;
        addChildViewController(vc);
        if (fresh) vc->didMoveToParentViewController(this);
    }
    // Puts the children in tab order; selected_ and the button positions index into this list.
    mutableChildren() = clean;
    selected_ = newSel;
    tabBar_->rebuild(clean, selected_);
    if (isViewLoaded() && next && previous != next) viewIfLoaded()->insertSubview(next->view(), 0);
    updateTabBarVisibility();
    if (shown && previous != next) {
        if (previous) previous->endAppearanceTransition();
        if (next) next->endAppearanceTransition();
    }
}

void TabBarController::setSelectedIndex(size_t index) {
    auto& vcs = viewControllers();
    // Selecting the current tab again stops here, so no view is swapped and no transition starts.
    if (index >= vcs.size() || index == selected_) return;
    auto previous = selectedViewController();
    auto next = vcs[index];
    bool shown = isVisible() && isViewLoaded();
    if (shown) {
        if (previous) previous->beginAppearanceTransition(false, false);
        next->beginAppearanceTransition(true, false);
    }
    // Set before the views are swapped and the bar is updated, because updateTabBarVisibility
    // looks up the selected controller through it.
    selected_ = index;
    if (isViewLoaded()) {
        if (previous && previous->isViewLoaded()) previous->viewIfLoaded()->removeFromSuperview();
        viewIfLoaded()->insertSubview(next->view(), 0);
    }
    for (size_t i = 0; i < tabBar_->buttons_.size(); ++i) tabBar_->buttons_[i]->setSelected(i == index);
    updateTabBarVisibility();
    if (shown) {
        if (previous) previous->endAppearanceTransition();
        next->endAppearanceTransition();
    }
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& vc) {
    auto& vcs = viewControllers();
    auto it = std::find(vcs.begin(), vcs.end(), vc);
    if (it != vcs.end()) setSelectedIndex(size_t(it - vcs.begin()));
}

void TabBarController::updateTabBarVisibility() {
    bool hide = false;
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(selectedViewController())) {
        auto& stack = nav->viewControllers();
        // The root is skipped, as it was not pushed. With an empty stack the offset is 0, since
        // begin() + 1 would run past the end.
        hide = std::any_of(stack.begin() + (stack.empty() ? 0 : 1), stack.end(),
                           [](auto& vc) { return vc->hidesBottomBarWhenPushed; });
    }
    tabBar_->setHidden(hide);
    // Needed after the bar is shown or hidden, because the selected view's height depends on it.
    layoutContainer();
}

}  // namespace platform
