/*
 * Builds the two payment pop-ups and wires their buttons. Each constructor creates the views and
 * puts them in one tagged content box, subViewLayout places that box and the views inside it, and
 * changeLayoutAnimate stretches the whole pop-up over its superview. Button presses run a block
 * supplied by the owner: the pay sheet leaves closing to that block, while the failure pop-up runs
 * its block and then hides. The amount and balance labels start empty, and the owner fills them
 * through the accessors.
 */
#include "app/payments/OVPaymentPopView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"

using platform::LayoutAttribute;
using platform::localizedString;

namespace {

// Without a size the label keeps its default font, as the two balance labels do.
std::shared_ptr<platform::Label> payLabel(const std::string& text, std::optional<double> size,
                                          const char* color) {
    auto label = platform::Label::create();
    label->setText(text);
    if (size) label->setFont(platform::Font::systemFont(*size));
    label->setTextColor(Extend::colorWithHexString(color));
    return label;
}

// Shared by the two buttons of the failure pop-up, which differ only in background image and
// title.
std::shared_ptr<platform::Button> payButton(const char* background, const std::string& title) {
    auto button = platform::Button::create();
    button->setBackgroundImage(platform::Image::named(background));
    button->setTitle(title);
    button->setTitleColor(Extend::colorWithHexString("FFFFFF"));
    button->titleLabel()->setFont(platform::Font::systemFont(14));
    return button;
}

}  // namespace

// ---- OVPaymentPopView -------------------------------------------------------------------------------

std::shared_ptr<OVPaymentPopView> OVPaymentPopView::create() {
    // The frame may stay empty, since changeLayoutAnimate later ties the edges to the superview.
    return std::make_shared<OVPaymentPopView>();
}

OVPaymentPopView::OVPaymentPopView(platform::Rect frame) : OVPopShadowView(frame) {
    viewBg_ = platform::View::create();
    viewBg_->setBackgroundColor(platform::Color::white());
    // The tag marks this view as the content box, which is how a tap on the sheet is told from a
    // tap outside it.
    viewBg_->setTag(kContentBoxTag);
    addSubview(viewBg_);
    surePayLB_ = payLabel(localizedString("确认支付"), 14, "333333");
    closeBtn_ = platform::Button::create();
    closeBtn_->setImage(platform::Image::named("Combined Shape"));
    closeBtn_->setIdentifier("payClose");
    closeBtn_->addTarget(this, &OVPaymentPopView::closeBtnAction, platform::ControlEventTouchUpInside);
    line_ = platform::View::create();
    line_->setBackgroundColor(Extend::colorWithHexString("E7E7E7"));
    needPayLeftLB_ = payLabel(localizedString("需要支付金额"), 14, "333333");
    // Empty until the owner sets the amount; the same goes for currentRightLB_ and the balance.
    needPayRightLB_ = payLabel("", 20, "333333");
    currentLeftLB_ = payLabel(localizedString("当前余额"), std::nullopt, "333333");
    currentRightLB_ = payLabel("", std::nullopt, "CD3131");
    paymentBtn_ = platform::Button::create();
    paymentBtn_->setTitle(localizedString("余额不足，立即充值"));
    paymentBtn_->setTitleColor(platform::Color::white());
    paymentBtn_->setBackgroundColor(Extend::colorWithHexString("FC3A2A"));
    paymentBtn_->setIdentifier("payAction");
    paymentBtn_->addTarget(this, &OVPaymentPopView::paymentBtnAction, platform::ControlEventTouchUpInside);
    // The list type is spelled out because the items are pointers to labels, buttons and plain
    // views, from which no common element type could be deduced. All of them must be inside
    // viewBg_ before subViewLayout ties them to it and to each other.
    for (const std::shared_ptr<platform::View>& v : std::initializer_list<std::shared_ptr<platform::View>>{
             surePayLB_, closeBtn_, line_, needPayLeftLB_, needPayRightLB_, currentLeftLB_, currentRightLB_,
             paymentBtn_})
        viewBg_->addSubview(v);
}

void OVPaymentPopView::paymentBtnAction() {
    // An unset block makes the press do nothing; calling an empty std::function would throw.
    if (PaymentActionBlock) PaymentActionBlock();
}

void OVPaymentPopView::subViewLayout() {
    // Only the box is tied to the pop-up itself; everything else hangs from the box, so changing
    // kSheetHeight moves the whole sheet. Offsets on right and bottom edges are negative to point
    // inwards.
    viewBg_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().trailing().bottom().equalTo(*this);
        make.height().equalTo(kSheetHeight);
    });
    surePayLB_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.centerX().equalTo(viewBg_);
        make.top().equalTo(viewBg_).offset(13);
    });
    // The 44 point square gives the small icon a larger touch area. It is centred on the heading,
    // so moving surePayLB_ moves it too.
    closeBtn_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{44, 44});
        make.centerY().equalTo(surePayLB_);
        make.right().equalTo(viewBg_).offset(-15);
    });
    line_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().right().equalTo(viewBg_);
        make.height().equalTo(1);
        make.top().equalTo(viewBg_).offset(44);
    });
    // The rows form a chain down from the line: the line covers 44 to 45, so this label starts at
    // 65 and the balance row 15 below its bottom edge. Each right-hand value is centred on its
    // left-hand label and follows it.
    needPayLeftLB_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().equalTo(viewBg_).offset(15);
        make.top().equalTo(line_, LayoutAttribute::Bottom).offset(20);
    });
    needPayRightLB_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.centerY().equalTo(needPayLeftLB_);
        make.right().equalTo(viewBg_).offset(-15);
    });
    currentLeftLB_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().equalTo(viewBg_).offset(15);
        make.top().equalTo(needPayLeftLB_, LayoutAttribute::Bottom).offset(15);
    });
    currentRightLB_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.centerY().equalTo(currentLeftLB_);
        make.right().equalTo(viewBg_).offset(-15);
    });
    // Fixed to the bottom edge and not to the rows above: in the 240 high sheet it covers 192 to
    // 240, and taller text in the rows would run towards it.
    paymentBtn_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().right().bottom().equalTo(viewBg_);
        make.height().equalTo(48);
    });
}

void OVPaymentPopView::changeLayoutAnimate() {
    // Needs the pop-up to be in a view already; without a superview there is nothing to pin to and
    // no constraint is made.
    if (auto container = superview())
        makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(container); });
}

// ---- OVPaymentFailureView ---------------------------------------------------------------------------

std::shared_ptr<OVPaymentFailureView> OVPaymentFailureView::create() {
    return std::make_shared<OVPaymentFailureView>();
}

OVPaymentFailureView::OVPaymentFailureView(platform::Rect frame) : OVPopShadowView(frame) {
    bgView_ = platform::ImageView::create(platform::Image::named("支付背景"));
    // Image views ignore touches by default, and the buttons sit inside this one, so they would
    // not respond without it.
    bgView_->setUserInteractionEnabled(true);
    bgView_->setTag(kContentBoxTag);
    addSubview(bgView_);
    failureLB_ = payLabel(localizedString("支付失败!"), 18, "333333");
    retryBtn_ = payButton("红色按钮", localizedString("重新尝试"));
    retryBtn_->setIdentifier("payRetry");
    retryBtn_->addTarget(this, &OVPaymentFailureView::retryAction, platform::ControlEventTouchUpInside);
    backBtn_ = payButton("灰色按钮", localizedString("返回"));
    backBtn_->setIdentifier("payFailureBack");
    backBtn_->addTarget(this, &OVPaymentFailureView::dismissView, platform::ControlEventTouchUpInside);
    bgView_->addSubview(failureLB_);
    bgView_->addSubview(retryBtn_);
    bgView_->addSubview(backBtn_);
}

void OVPaymentFailureView::retryAction() {
    // With no block set the button only closes the pop-up, just as the back button does.
    if (retryBlock_) retryBlock_();
    hidden();
}

void OVPaymentFailureView::subViewLayout() {
    // The box has a fixed size and hangs 73 below the top of the pop-up, so it does not move down
    // on taller screens.
    bgView_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{280, 232});
        make.centerX().equalTo(*this);
        make.top().equalTo(*this).offset(73);
    });
    // Placed 130 down, leaving the upper part of the background picture uncovered.
    failureLB_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.centerX().equalTo(bgView_);
        make.top().equalTo(bgView_).offset(130);
    });
    // Two 96 wide buttons with 32 at each side leave a gap of 24 in the 280 wide box. With a
    // height of 32 and 20 below, they cover 180 to 212 of its 232.
    retryBtn_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{96, 32});
        make.left().equalTo(bgView_).offset(32);
        make.bottom().equalTo(bgView_).offset(-20);
    });
    backBtn_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{96, 32});
        make.right().equalTo(bgView_).offset(-32);
        // Takes its height on the box from retryBtn_, so moving that button keeps both on one
        // line.
        make.centerY().equalTo(retryBtn_);
    });
}

void OVPaymentFailureView::changeLayoutAnimate() {
    // As with the pay sheet, this has an effect only once the pop-up has been added to a view.
    if (auto container = superview())
        makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(container); });
}
