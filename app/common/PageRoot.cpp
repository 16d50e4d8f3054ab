/*
 * Gives screens a page view that sits below an opaque navigation bar, plus lookups for the device
 * type and the window. loadPageRootView installs the root from loadView; setUpGreyPage then finds
 * the page through pageOf and dresses it, and also works on a controller with a plain view. Later
 * layouts of the root move the page when the bar's cover or the size changes.
 */
#include "app/common/PageRoot.h"

#include "app/common/AppContext.h"
#include "app/common/ScreenNavigation.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/device/UIDevice+OVDevice.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/device/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace orvi::common {

PageRootView::PageRootView(platform::ViewController& owner)
    : owner_(owner.weak_from_this()), page_(platform::View::create()) {
    addSubview(page_);
}

void PageRootView::layoutSubviews() {
    platform::View::layoutSubviews();
    auto owner = owner_.lock();
    const double top = owner ? orvi::common::topCoveredByBar(*owner) : 0;
    const platform::Size size = bounds().size;
    // laidTop_ starts at -1 and the cover is at least 0, so the first layout passes this test. In
    // a 667-point root, a cover going from 0 to 64 shrinks the page from 667 to 603 points.
    if (top == laidTop_ && size == laidSize_) return;
    laidTop_ = top;
    laidSize_ = size;
    page_->setFrame({0, top, size.width, size.height - top});
    page_->layoutIfNeeded();
}

std::shared_ptr<PageRootView> loadPageRootView(platform::ViewController& vc) {
    auto root = std::make_shared<PageRootView>(vc);
    auto window = platform::Window::keyWindow();
    root->setFrame(window ? window->bounds() : platform::Screen::main().bounds());
    root->page()->setFrame(root->bounds());
    vc.setView(root);
    return root;
}

std::shared_ptr<platform::View> pageOf(platform::ViewController& vc) {
    auto& view = vc.view();
    if (auto root = std::dynamic_pointer_cast<PageRootView>(view)) return root->page();
    return view;
}

std::shared_ptr<platform::View> setUpGreyPage(platform::ViewController& vc, const std::string& title) {
    vc.setTitle(title);
    const auto background = Extend::colorWithHexString("f8f8f8");
    vc.view()->setBackgroundColor(background);
    std::weak_ptr<platform::ViewController> weak = vc.weak_from_this();
    // The controller owns its navigation item and so this closure; a strong capture would keep the
    // screen alive after it is popped.
    vc.navigationItem().setLeftBarButtonItem(platform::backBarButtonItem([weak] {
        if (auto self = weak.lock()) PushVC::backLastView(*self);
    }));
    auto page = pageOf(vc);
    // The root is coloured as well because it shows in any strip the page leaves uncovered.
    page->setBackgroundColor(background);
    return page;
}

bool isNotchDevice() {
    const std::string type = OVDevice::getDeviceType(platform::Device::current());
    return type == "iPhone X" || type == "iPhone XR" || type == "iPhone XS Max" || type == "Simulator";
}

std::shared_ptr<platform::Window> applicationWindow() {
    if (auto app = AppContext::shared())
        if (app->window()) return app->window();
    return platform::Window::keyWindow();
}

}  // namespace orvi::common
