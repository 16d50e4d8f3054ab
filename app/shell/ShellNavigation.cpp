#include "app/shell/ShellNavigation.h"

#include "foundation/controller/UIViewController+PushVC.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

#include <algorithm>

namespace orvi::shell {

std::shared_ptr<platform::Button> addBackItem(platform::ViewController& vc) {
    auto button = platform::Button::create(platform::ButtonType::Custom, {0, 0, 44, 44});
    button->setImage(platform::Image::named("返回"));
    button->setImageEdgeInsets({0, -20, 0, 20});
    std::weak_ptr<platform::ViewController> weak = vc.weak_from_this();
    button->addAction(
        [weak](platform::Control&) {
            if (auto self = weak.lock()) PushVC::backLastView(*self);
        },
        platform::ControlEventTouchUpInside);
    vc.navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(button));
    return button;
}

double topCoveredByBar(platform::ViewController& vc) {
    auto nav = vc.navigationController();
    auto& view = vc.viewIfLoaded();
    if (!nav || !view || nav->isNavigationBarHidden()) return 0;
    auto& bar = *nav->navigationBar();
    if (bar.isTranslucent()) return 0;
    double barBottom = bar.convertRectTo(bar.bounds(), nullptr).maxY();
    double viewTop = view->convertRectTo(view->bounds(), nullptr).minY();
    return std::max(0.0, barBottom - viewTop);
}

BarAwareRootView::BarAwareRootView(platform::ViewController& owner, double topInset)
    : owner_(owner.weak_from_this()), topInset_(topInset) {}

void BarAwareRootView::layoutSubviews() {
    platform::View::layoutSubviews();
    auto owner = owner_.lock();
    auto scroll = list.lock();
    if (!owner || !scroll) return;
    auto inset = scroll->contentInset();
    const double oldTop = inset.top;
    inset.top = topInset_ + topCoveredByBar(*owner);
    if (inset.top == oldTop) return;
    scroll->setContentInset(inset);
    // A list resting at its top stays at its (new) top.
    auto offset = scroll->contentOffset();
    if (offset.y == -oldTop || offset.y == 0) scroll->setContentOffset({offset.x, -inset.top});
}

}  // namespace orvi::shell
