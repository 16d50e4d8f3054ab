/*
 * Builds a finished-payment page as one centred column and handles the two ways off it.
 * viewDidLoad fetches the picture, text and button through accessors that create each view on
 * first use and hand back the same one afterwards, then ties the text and the button to the view
 * above them. Both exits read the navigation controller's stack at the moment of the tap and take
 * what they need from it before popping.
 */
#include "app/payments/OVPaymentSuccessController.h"

#include "app/common/PageRoot.h"
#include "app/common/ScreenMakers.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

void OVPaymentSuccessController::loadView() {
    orvi::common::loadPageRootView(*this);
}

void OVPaymentSuccessController::viewDidLoad() {
    setTitle(platform::localizedString("订单详情"));
    // Weak, because the screen's navigation item keeps this closure: a strong pointer would make
    // the screen hold itself. weak_from_this yields the base type, hence the cast back when the
    // tap arrives.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    navigationItem().setLeftBarButtonItem(platform::backBarButtonItem([weak] {
        if (auto self = std::dynamic_pointer_cast<OVPaymentSuccessController>(weak.lock()))
            self->backLastView();
    }));
    view()->setBackgroundColor(Extend::colorWithHexString("F0F0F0"));
    auto page = orvi::common::pageOf(*this);
    page->setBackgroundColor(Extend::colorWithHexString("F0F0F0"));
    page->addSubview(imgView());
    page->addSubview(successLB());
    page->addSubview(goStudyCenterBtn());
    // From the page's top: the picture starts at 105 and is 110 high, so its bottom is at 215 and
    // the text begins at 230; the button follows 18 below the text, whatever height the font gives
    // it.
    imgView()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{110, 110});
        make.centerX().equalTo(page);
        make.top().equalTo(page).offset(105);
    });
    successLB()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.centerX().equalTo(page);
        make.top().equalTo(imgView(), platform::LayoutAttribute::Bottom).offset(15);
    });
    goStudyCenterBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{120, 32});
        make.centerX().equalTo(page);
        make.top().equalTo(successLB(), platform::LayoutAttribute::Bottom).offset(18);
    });
}

const std::shared_ptr<platform::ImageView>& OVPaymentSuccessController::imgView() {
    if (!imgView_) imgView_ = platform::ImageView::create(platform::Image::named("我的订单-已完成click"));
    return imgView_;
}

const std::shared_ptr<platform::Label>& OVPaymentSuccessController::successLB() {
    if (!successLB_) {
        successLB_ = platform::Label::create();
        successLB_->setText(platform::localizedString("支付成功!"));
        successLB_->setTextColor(Extend::colorWithHexString("333333"));
        successLB_->setFont(platform::Font::systemFont(18));
    }
    return successLB_;
}

const std::shared_ptr<OVRedButton>& OVPaymentSuccessController::goStudyCenterBtn() {
    if (!goStudyCenterBtn_) {
        std::weak_ptr<platform::ViewController> weak = weak_from_this();
        goStudyCenterBtn_ = OVRedButton::initWithTarget([weak](platform::Control&) {
            if (auto self = std::dynamic_pointer_cast<OVPaymentSuccessController>(weak.lock()))
                self->goCenterAction();
        });
        goStudyCenterBtn_->setTitle(platform::localizedString("返回"));
        goStudyCenterBtn_->setTitleColor(platform::Color::white());
        goStudyCenterBtn_->titleLabel()->setFont(platform::Font::systemFont(14));
        goStudyCenterBtn_->setIdentifier("paySuccessBack");
    }
    return goStudyCenterBtn_;
}

void OVPaymentSuccessController::goCenterAction() {
    auto nav = navigationController();
    if (!nav) return;
    const auto& stack = nav->viewControllers();
    // The cast to a signed type comes before the subtraction, since an unsigned 3 − 4 would wrap
    // round to a huge index. Six controllers give index 2, three below the top one at 5; three
    // give −1, raised to 0, the root.
    const int64_t index = std::max<int64_t>(0, int64_t(stack.size()) - 4);
    // Reached with an empty stack: index 0 is not below size 0, and reading stack[0] would be out
    // of bounds.
    if (index >= int64_t(stack.size())) return;
    const auto target = stack[size_t(index)];  // the stack changes while popping
    nav->popToViewController(target, true);
}

void OVPaymentSuccessController::backLastView() {
    auto nav = navigationController();
    if (!nav) return;
    // Taken before the pop, which removes this screen from the stack; the presentation below then
    // needs just this pointer.
    auto root = nav->viewControllers().empty() ? nullptr : nav->viewControllers().front();
    nav->popToRootViewController(true);
    // Presented by the root, which stays, so the search screen shows over the root of the stack.
    if (!root) return;
    if (auto search = orvi::common::makeSearchScreen()) PushVC::presentVC(*root, search);
}
