#include "app/shell/ShellNavigation.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"

#include <algorithm>

namespace orvi::shell {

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

namespace orvi::shell {

void selectRowsOnTap(const std::shared_ptr<platform::TableView>& table) {
    std::weak_ptr<platform::TableView> weakTable = table;
    table->addGestureRecognizer(
        platform::TapGestureRecognizer::create([weakTable](platform::GestureRecognizer& g) {
            auto list = weakTable.lock();  // held through the row's action, which may replace the root
            if (!list || g.state() != platform::GestureState::Ended) return;
            // The location in the table's own coordinates is a point of its content.
            if (auto ip = list->indexPathForRowAtPoint(g.locationInView(list.get()))) list->tapRow(*ip);
        }));
}

}  // namespace orvi::shell
