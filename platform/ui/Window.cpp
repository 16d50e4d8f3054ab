/*
 * Keeps track of which window is key and which windows have been registered, and fits a content
 * view to the window's bounds. The key slot owns its window while the registry holds weak
 * references, so being listed does not keep a window alive. Showing a hidden window also starts
 * its root controller's appearance.
 */
#include "platform/ui/Window.h"

#include "platform/ui/ViewController.h"

#include <algorithm>

namespace platform {

namespace {
// Main thread only, like every view.
std::shared_ptr<Window>& keySlot() {
    static std::shared_ptr<Window> key;
    return key;
}
std::vector<std::weak_ptr<Window>>& windowRegistry() {
    static std::vector<std::weak_ptr<Window>> windows;
    return windows;
}
}  // namespace

Window::Window(Rect frame) : View(frame) {
    setHidden(true);
}

Window::~Window() = default;

void Window::registerWindow() {
    auto& reg = windowRegistry();
    std::erase_if(reg, [](auto& w) { return w.expired(); });
    // Registering again keeps the window's first position, which preserves the oldest-first order.
    bool known = std::any_of(reg.begin(), reg.end(), [this](auto& w) { return w.lock().get() == this; });
    if (!known) reg.push_back(std::static_pointer_cast<Window>(shared_from_this()));
}

void Window::makeKeyAndVisible() {
    // Read before setHidden(false) changes it: the root's callbacks must run only when the window
    // was really hidden, and by then it is already key.
    bool wasHidden = isHidden();
    setHidden(false);
    makeKeyWindow();
    if (wasHidden) rootWillShow();
}

void Window::makeKeyWindow() {
    registerWindow();
    keySlot() = std::static_pointer_cast<Window>(shared_from_this());
}

bool Window::isKeyWindow() const {
    return keySlot().get() == this;
}

std::shared_ptr<Window> Window::keyWindow() {
    return keySlot();
}

std::vector<std::shared_ptr<Window>> Window::windows() {
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : windowRegistry())
        if (auto s = w.lock()) out.push_back(std::move(s));
    return out;
}

void Window::setContentView(std::shared_ptr<View> view) {
    if (contentView_ == view) return;
    // A view that has since moved to another parent is left there.
    if (contentView_ && contentView_->superviewPtr() == this) contentView_->removeFromSuperview();
    contentView_ = std::move(view);
    if (!contentView_) return;
    // Index 0 puts it below subviews already present, such as presented views.
    insertSubview(contentView_, 0);
    contentView_->setFrame(bounds());
    contentView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
}

void Window::layoutSubviews() {
    if (contentView_ && contentView_->superviewPtr() == this &&
        contentView_->translatesAutoresizingMaskIntoConstraints())
        contentView_->setFrame(bounds());
}

}  // namespace platform
