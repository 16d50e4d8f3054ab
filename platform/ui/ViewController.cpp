/*
 * Gives a screen's controller its life cycle: the view is loaded when first asked for, and
 * callbacks follow it on and off the screen. Presenting, dismissing and changing a window's root
 * are each built from beginAppearanceTransition and endAppearanceTransition calls, interleaved so
 * that the "will" callbacks of both sides come before the "did" ones. Ownership runs downward:
 * children_ and presented_ are strong, parent_ and presenting_ weak, so the links back up form no
 * ownership cycle. A presentation is recorded on the topmost ancestor, and controllers nested
 * below find it by walking up their parents.
 */
#include "platform/ui/ViewController.h"

#include "platform/core/Log.h"
#include "platform/core/SequenceChecker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

namespace {
constexpr const char* kViewControllerTag = "ui";

bool coversPresenter(ModalPresentationStyle s) {
    return s == ModalPresentationStyle::FullScreen || s == ModalPresentationStyle::CurrentContext;
}

// The controllers presented above `presenter`, lowest first.
std::vector<std::shared_ptr<ViewController>> chainAbove(const std::shared_ptr<ViewController>& presenter) {
    std::vector<std::shared_ptr<ViewController>> chain;
    for (auto p = presenter->presentedViewController(); p; p = p->presentedViewController()) {
        // A controller met twice ends the walk, so links that form a loop cannot keep it running
        // forever.
        if (std::find(chain.begin(), chain.end(), p) != chain.end()) break;
        chain.push_back(p);
    }
    return chain;
}
}  // namespace

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

const std::shared_ptr<View>& ViewController::view() {
    checkMainThread();
    // loading_ stops recursion: a loadView() override that calls view() gets the still empty view_
    // back instead of starting another load. viewDidLoad() runs after the flag is cleared and
    // view_ is set, so it can use view() freely.
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        if (!view_) view_ = View::create(Screen::main().bounds());
        loading_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> v) {
    view_ = std::move(v);
}

void ViewController::loadView() {
    // The temporary shared pointer dies at the end of this line; the raw one stays valid because
    // the key slot still holds the window.
    View* key = Window::keyWindow().get();
    auto v = View::create(key ? key->bounds() : Screen::main().bounds());
    v->setBackgroundColor(Color::white());
    v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    view_ = std::move(v);
}

void ViewController::setTitle(std::string t) {
    checkMainThread();
    title_ = t;
    navigationItem_.setTitle(std::move(t));
    if (auto nav = navigationController()) nav->updateNavigationBar();
}

// ---- Children ------------------------------------------------------------------------------

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    checkMainThread();
    if (!child || child.get() == this) return;
    // Adding an ancestor would close the parent chain into a ring, and walks such as
    // presenterRoot() would never reach a top.
    for (auto p = parentViewController(); p; p = p->parentViewController())
        if (p == child) {
            logWarn(kViewControllerTag, "{}: refusing to add an ancestor as a child", className());
            return;
        }
    if (child->parentViewController().get() == this) return;
    child->willMoveToParentViewController(this);
    // Leaving the old parent calls didMoveToParentViewController(nullptr), so a child that changes
    // parents hears willMove(new parent) first and then didMove(nullptr). The parameter keeps the
    // child alive while it belongs to neither list.
    if (child->parentViewController()) child->removeFromParentViewController();
    child->parent_ = weak_from_this();
    children_.push_back(std::move(child));
}

void ViewController::removeFromParentViewController() {
    checkMainThread();
    auto parent = parentViewController();
    if (!parent) return;
    auto self = shared_from_this();  // the parent's list may hold the last reference
    std::erase(parent->children_, self);
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller asking for its own gets an
    // enclosing one or null, not itself.
    for (auto p = parentViewController(); p; p = p->parentViewController())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (auto p = parentViewController(); p; p = p->parentViewController())
        if (auto tab = std::dynamic_pointer_cast<TabBarController>(p)) return tab;
    return nullptr;
}

// ---- Appearance ----------------------------------------------------------------------------

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    checkMainThread();
    // Outside a transition, a begin that matches the current visibility does nothing. Inside one,
    // a repeat in the same direction is dropped below, while the opposite direction passes and
    // replaces the pending one: begin(true), begin(false), end gives viewWillAppear,
    // viewWillDisappear, viewDidDisappear.
    if (appearing == isVisible() && !inTransition_) return;
    if (inTransition_ && appearing == pendingAppearing_) return;
    view();
    inTransition_ = true;
    pendingAppearing_ = appearing;
    pendingAnimated_ = animated;
    appearance_ = appearing ? AppearanceState::Appearing : AppearanceState::Disappearing;
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    for (auto& c : appearanceChildren()) c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    // A begin that was ignored leaves the flag clear, so its matching end is ignored too and
    // callers may pair the calls without checking the state.
    if (!inTransition_) return;
    inTransition_ = false;
    appearance_ = pendingAppearing_ ? AppearanceState::Appeared : AppearanceState::Disappeared;
    if (pendingAppearing_)
        viewDidAppear(pendingAnimated_);
    else
        viewDidDisappear(pendingAnimated_);
    for (auto& c : appearanceChildren()) c->endAppearanceTransition();
}

// ---- Presentation --------------------------------------------------------------------------

std::shared_ptr<ViewController> ViewController::presenterRoot() {
    auto top = shared_from_this();
    while (auto p = top->parentViewController()) top = p;
    return top;
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
    // Only the topmost ancestor has presented_ set by a presentation, hence the climb when this
    // controller has none.
    if (presented_) return presented_;
    auto p = parentViewController();
    return p ? p->presentedViewController() : nullptr;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    if (auto p = presenting_.lock()) return p;
    auto p = parentViewController();
    return p ? p->presentingViewController() : nullptr;
}

std::shared_ptr<ViewController> ViewController::topPresentedViewController() {
    auto self = shared_from_this();
    auto chain = chainAbove(self);
    return chain.empty() ? self : chain.back();
}

void ViewController::presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                                           Completion completion) {
    checkMainThread();
    if (!vc) return;
    auto presenter = presenterRoot();
    if (presenter->presented_) {
        logWarn(kViewControllerTag, "{}: already presenting {}, refusing to present {}",
                presenter->className(), presenter->presented_->className(), vc->className());
        return;
    }
    if (vc == presenter || vc->presenting_.lock() || vc->parentViewController()) {
        logWarn(kViewControllerTag, "{}: {} is already shown elsewhere, not presented",
                presenter->className(), vc->className());
        return;
    }
    View* window = presenter->isViewLoaded() ? presenter->view_->window() : nullptr;
    if (!window) {
        logWarn(kViewControllerTag, "{}: not in a window, cannot present {}", presenter->className(),
                vc->className());
        return;
    }
    // Loading comes before the links and callbacks, so viewDidLoad() runs ahead of the appearance
    // callbacks of either controller.
    const auto& shown = vc->view();
    presenter->presented_ = vc;
    vc->presenting_ = presenter;
    shown->setFrame(window->bounds());
    window->addSubview(shown);
    // With FullScreen the order is presenter viewWillDisappear, vc viewWillAppear, presenter
    // viewDidDisappear, vc viewDidAppear; with PageSheet just the two calls on vc. The presenter's
    // view stays in the window either way, and dismissChain() relies on that to tell whether it
    // can come back.
    bool covers = coversPresenter(vc->modalPresentationStyle);
    if (covers) presenter->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);
    if (covers) presenter->endAppearanceTransition();
    vc->endAppearanceTransition();
    if (completion) completion();
}

void ViewController::dismissViewController(bool animated, Completion completion) {
    checkMainThread();
    auto root = presenterRoot();
    std::shared_ptr<ViewController> presenter;
    // Suppose A presents B and B presents C. Called on A, this closes B and C; on B, it closes C;
    // on C, which presents nothing, its presenter B is used and C closes.
    if (root->presented_)
        presenter = root;
    else
        presenter = root->presenting_.lock();
    if (!presenter) {
        logWarn(kViewControllerTag, "{}: nothing to dismiss", className());
        return;
    }
    auto keep = shared_from_this();  // this controller may be the one going away
    dismissChain(presenter, animated);
    if (completion) completion();
}

void ViewController::dismissChain(const std::shared_ptr<ViewController>& presenter, bool animated) {
    auto chain = chainAbove(presenter);
    if (chain.empty()) return;
    // Only the lowest controller's style matters, since that is the one directly over the
    // presenter. For a presenter that stayed visible under a sheet, the begin and end below are
    // ignored by the state checks, so it gets no second viewWillAppear.
    bool reappear = presenter->isVisible() || coversPresenter(chain.front()->modalPresentationStyle);
    // Only a presenter that is itself on screen comes back.
    if (auto win = presenter->isViewLoaded() ? presenter->view_->window() : nullptr; !win || win->isHidden())
        reappear = false;
    // Topmost first. A controller already covered by the one above it is Disappeared, so this
    // begin skips it and it gets no second round of disappear callbacks.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->beginAppearanceTransition(false, animated);
    if (reappear) presenter->beginAppearanceTransition(true, animated);
    // The links are cut between the two rounds of callbacks, so in the "did" round the presenter
    // no longer presents anything. The chain vector holds strong references, which keeps the
    // controllers alive until their end calls are done.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->view_) (*it)->view_->removeFromSuperview();
        (*it)->presenting_.reset();
        (*it)->presented_.reset();
    }
    presenter->presented_.reset();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->endAppearanceTransition();
    if (reappear) presenter->endAppearanceTransition();
}

// ---- The window's root ---------------------------------------------------------------------

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
    if (vc == rootViewController_) return;
    if (vc && (vc->parentViewController() || vc->presenting_.lock())) {
        logWarn(kViewControllerTag, "Window: {} is shown elsewhere, not made the root", vc->className());
        return;
    }
    if (vc) vc->view();  // loaded before any appearance callback
    // The old root is kept in a local so that it outlives its last callbacks, even if the window
    // held the last reference.
    auto old = std::move(rootViewController_);
    rootViewController_ = vc;
    bool visible = !isHidden();
    std::vector<std::shared_ptr<ViewController>> leaving;
    if (old) {
        leaving = chainAbove(old);
        std::reverse(leaving.begin(), leaving.end());
        leaving.push_back(old);  // top first, the old root last
    }
    if (visible)
        for (auto& c : leaving) c->beginAppearanceTransition(false, false);
    if (vc) {
        // In a hidden window nothing appears here; rootWillShow() does it once makeKeyAndVisible()
        // shows the window.
        if (visible) vc->beginAppearanceTransition(true, false);
        setContentView(vc->view());
    } else {
        setContentView(nullptr);
    }
    for (auto& c : leaving) {
        // The old root's view is skipped because setContentView() has already dealt with it; the
        // views of presented controllers were added to the window separately and must be removed
        // one by one.
        if (c != old && c->view_) c->view_->removeFromSuperview();
        c->presented_.reset();
        c->presenting_.reset();
    }
    if (visible) {
        for (auto& c : leaving) c->endAppearanceTransition();
        if (vc) vc->endAppearanceTransition();
    }
}

void Window::rootWillShow() {
    if (!rootViewController_) return;
    // If the root is already visible, both calls do nothing.
    rootViewController_->beginAppearanceTransition(true, false);
    rootViewController_->endAppearanceTransition();
}

}  // namespace platform
