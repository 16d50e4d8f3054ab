/*
 * Measures how much of a screen an opaque navigation bar hides and keeps lists clear of it.
 * BarAwareRootView asks topCoveredByBar at layout and turns the answer into the list's top inset;
 * it does nothing until the caller of loadBarAwareRoot has set its list. The back item and the row
 * tap are separate helpers that hold their targets weakly.
 */
#include "app/common/ScreenNavigation.h"

#include "foundation/controller/UIViewController+PushVC.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace orvi::common {

// Compares both edges in window coordinates: a bar ending at 88 over a view starting at 0 covers
// 88 points, while a view starting at 88 or lower gives 0. viewIfLoaded keeps the question from
// loading the view.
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
    // Leaving an unchanged inset alone keeps repeated layouts from touching the scroll position.
    if (inset.top == oldTop) return;
    scroll->setContentInset(inset);
    // A list resting at its top stays at its (new) top.
    auto offset = scroll->contentOffset();
    // With the inset going from 0 to 64, a list at offset 0 moves to -64 so its first row shows
    // below the bar, while one scrolled to 200 stays there. The test for 0 also catches a list not
    // yet moved to its old inset.
    if (offset.y == -oldTop || offset.y == 0) scroll->setContentOffset({offset.x, -inset.top});
}

}  // namespace orvi::common

namespace orvi::common {

std::shared_ptr<BarAwareRootView> loadBarAwareRoot(platform::ViewController& screen, double topInset) {
    auto root = std::make_shared<BarAwareRootView>(screen, topInset);
    root->setFrame(platform::Window::keyWindow() ? platform::Window::keyWindow()->bounds()
                                                 : platform::Screen::main().bounds());
    screen.setView(root);
    return root;
}

void setBackItem(platform::ViewController& screen) {
    std::weak_ptr<platform::ViewController> weak = screen.weak_from_this();
    screen.navigationItem().setLeftBarButtonItem(platform::backBarButtonItem([weak] {
        if (auto self = weak.lock()) PushVC::backLastView(*self);
    }));
}

void selectRowsOnTap(const std::shared_ptr<platform::TableView>& table) {
    std::weak_ptr<platform::TableView> weakTable = table;
    // The table keeps the recogniser and its closure, so the closure must not own the table.
    table->addGestureRecognizer(
        platform::TapGestureRecognizer::create([weakTable](platform::GestureRecognizer& g) {
            auto list = weakTable.lock();  // held through the row's action, which may replace the root
            if (!list || g.state() != platform::GestureState::Ended) return;
            // The location in the table's own coordinates is a point of its content.
            if (auto ip = list->indexPathForRowAtPoint(g.locationInView(list.get()))) list->tapRow(*ip);
        }));
}

}  // namespace orvi::common
