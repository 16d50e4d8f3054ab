/*
 * Runs the paged introduction and leaves it for the tab bar or the login screen. viewDidLoad()
 * builds the scroll view, the pages with the closing button, and the dots, then fills the pages
 * from two parallel lists. Scrolling reports back through the delegate call and moves the dots.
 * The button records that the guide is done, takes the views apart and posts the root switch,
 * whose target depends on the stored session.
 */
#include "app/shell/OVGuideViewController.h"

#include "app/common/ContentSizedScrollView.h"
#include "app/shell/Login4ViewController.h"
#include "foundation/session/RootClass.h"
#include "platform/core/NotificationCenter.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {

// Used at full strength for the current dot and at a tenth of its opacity for the others.
const platform::Color kDotRed = platform::Color::rgb255(205, 49, 49);

}  // namespace

void OVGuideViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    // The list must exist before initContentView() appends the pages to it.
    subViewArr_.emplace();
    initScrollView();
    initContentView();
    initPageControl();
    dataSourceImage_ = std::vector<std::string>{"引导页1", "引导页2", "引导页3"};
    dataSourceContent_ = std::vector<std::string>{"场景灵活，互动课堂乐趣多", "多端同步,全平台同步上课",
                                                  "美颜美声,上课也要美美哒～"};
    setContent();
}

void OVGuideViewController::initScrollView() {
    auto scroll = std::make_shared<ContentSizedScrollView>("GuideScrollView");
    scroll->bounces = false;
    scroll->pagingEnabled = true;
    scroll->showsVerticalScrollIndicator = false;
    scroll->showsHorizontalScrollIndicator = false;
    scroll->setDelegate(this);
    view()->addSubview(scroll);
    scroll->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(view()); });
    scrollView_ = scroll;
}

void OVGuideViewController::initContentView() {
    // scrollView_ does not own the scroll view, the view tree does; initScrollView() must
    // therefore have run first. The cast holds because that method creates this very type.
    auto scroll = std::static_pointer_cast<ContentSizedScrollView>(scrollView_.lock());
    auto content = platform::View::create();
    scroll->addSubview(content);
    // Pinned to the scroll view's top and left with its height: the pages give it its width, so
    // the guide scrolls only sideways.
    content->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().left().equalTo(scroll);
        make.height().equalTo(scroll);
    });
    contentView_ = content;
    scroll->content = content;

    std::shared_ptr<OVGruideSubView> previous;
    for (int64_t i = 0; i < kPages; ++i) {
        auto page = OVGruideSubView::create();
        content->addSubview(page);
        subViewArr_->push_back(page);
        // Each page starts where the one before it ends: in a view 375 points wide they begin at
        // 0, 375, 750 and so on.
        page->makeConstraints([&](platform::ConstraintMaker& make) {
            make.top().equalTo(content);
            if (previous)
                make.left().equalTo(*previous, platform::LayoutAttribute::Right);
            else
                make.left().equalTo(content);
            make.width().equalTo(view());
            make.height().equalTo(content);
        });
        previous = page;
    }
    // Closes the chain: the last page's right edge gives the content its width, kPages times the
    // view's. previous is dereferenced, so kPages must be at least 1.
    content->makeConstraints([&](platform::ConstraintMaker& make) {
        make.right().equalTo(*previous, platform::LayoutAttribute::Right);
    });

    // The button sits in this controller's own view tree, so a strong capture would form a cycle
    // and keep both alive.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto button = OVRedButton::initWithTarget([weak](platform::Control&) {
        if (auto self = std::static_pointer_cast<OVGuideViewController>(weak.lock()))
            self->goonButtonAction();
    });
    button->setTitle("立即体验");
    button->layer().cornerRadius = 22;
    button->layer().masksToBounds = true;
    // After the loop previous is the last page, so the button appears only there.
    previous->addSubview(button);
    button->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{180, 44});
        make.centerX().equalTo(previous);
        make.bottom().equalTo(previous).offset(-74);
    });
    goonButton_ = button;
}

void OVGuideViewController::initPageControl() {
    auto dots = platform::PageControl::create();
    dots->setNumberOfPages(kPages);
    // The dots only display the position: taps do nothing, and scrollViewDidScroll() is what moves
    // them.
    dots->setEnabled(false);
    dots->setUserInteractionEnabled(false);
    dots->setPageIndicatorTintColor(kDotRed.withAlpha(0.1));
    dots->setCurrentPageIndicatorTintColor(kDotRed);
    // Added to the outer view after the scroll view, so the dots stay in place above the moving
    // pages.
    view()->addSubview(dots);
    dots->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{100, 15});
        make.centerX().equalTo(view());
        make.bottom().equalTo(view()).offset(-30);
    });
    pageControl_ = dots;
}

void OVGuideViewController::setContent() {
    // After resetAllP() the lists are empty optionals, and this returns without touching a page.
    if (!subViewArr_ || !dataSourceImage_ || !dataSourceContent_) return;
    // Stops at the shortest of the three lists, so a page without both a picture and a text stays
    // blank.
    for (size_t i = 0;
         i < subViewArr_->size() && i < dataSourceImage_->size() && i < dataSourceContent_->size(); ++i)
        (*subViewArr_)[i]->setImage(platform::Image::named((*dataSourceImage_)[i]), (*dataSourceContent_)[i]);
}

void OVGuideViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
    auto dots = pageControl();
    const double width = platform::Screen::main().bounds().width();
    if (!dots || !(width > 0)) return;
    // Truncation counts whole pages passed: with a width of 375, an offset of 374 gives page 0 and
    // 375 gives page 1.
    const double page = std::trunc(scrollView.contentOffset().x / width);
    // A drag past either end would otherwise name a dot that does not exist.
    dots->setCurrentPage(std::isfinite(page) ? int64_t(std::clamp(page, 0.0, double(kPages - 1))) : 0);
}

void OVGuideViewController::goonButtonAction() {
    // Written before the switch is posted, so the flag is already set when the next root is built.
    platform::UserDefaults::standardUserDefaults().setBool(true, "firstLaunch");
    configVC();
}

void OVGuideViewController::configVC() {
    auto session = RootClass::rootEntity();
    // A session without a device counts as signed out and leads to the login screen.
    const bool signedIn = session && session->device;
    resetAllP();
    // Posted last, since replacing the root may release this controller; nothing after it uses a
    // member.
    platform::NotificationCenter::defaultCenter().post("changeRootViewController",
                                                       signedIn ? "TabBarController" : "LoginController");
}

void OVGuideViewController::resetAllP() {
    // Views that were never built or are already gone come back null and are skipped, so a second
    // call does no harm.
    for (const auto& v : {contentView(), std::shared_ptr<platform::View>(scrollView()),
                          std::shared_ptr<platform::View>(pageControl())})
        if (v) v->removeFromSuperview();
    dataSourceImage_.reset();
    dataSourceContent_.reset();
    subViewArr_.reset();
}

std::shared_ptr<OVNavigationController> OVGuideViewController::getLoginController() {
    // Each call builds a new login screen inside its own navigation controller; none is kept here.
    return OVNavigationController::create(std::make_shared<Login4ViewController>());
}
