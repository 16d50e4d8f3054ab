/*
 * Builds the balance row of the purchase screen and places its parts by hand. The constructor
 * creates the labels, the rule and the white box once; `layoutSubviews` then measures the texts
 * and stacks them from the top down. Positions inside the box are relative to `bgView_`, not to
 * the cell.
 */
#include "app/payments/OVWXPaymentCell.h"

#include "foundation/tools/UIColor+Extend.h"

namespace {

std::shared_ptr<platform::Label> paymentCellLabel(const std::string& text) {
    auto label = platform::Label::create();
    label->setText(text);
    label->setFont(platform::Font::systemFont(15));
    label->setTextColor(Extend::colorWithHexString("333333"));
    return label;
}

// Measures against a practically unlimited area, so the text's own size comes back rather than one
// wrapped or cut to the cell.
platform::Size fittedSize(const platform::View& view) {
    return view.sizeThatFits({1e6, 1e6});
}

}  // namespace

OVWXPaymentCell::OVWXPaymentCell(std::string reuseIdentifier)
    : platform::TableViewCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    setBackgroundColor(Extend::colorWithHexString("F8F8F8"));
    contentView()->setBackgroundColor(Extend::colorWithHexString("F8F8F8"));
    bgView_ = platform::View::create();
    bgView_->setBackgroundColor(platform::Color::white());
    line_ = platform::View::create();
    line_->setBackgroundColor(Extend::colorWithHexString("E7E7E7"));
    methodLB_ = paymentCellLabel("选择支付方式");
    wxImg_ = paymentCellLabel("账户余额：");
    payLB_ = paymentCellLabel("");
    payLB_->setIdentifier("payBalance");
    contentView()->addSubview(bgView_);
    for (const auto& v :
         {std::static_pointer_cast<platform::View>(methodLB_), line_,
          std::static_pointer_cast<platform::View>(wxImg_), std::static_pointer_cast<platform::View>(payLB_)})
        bgView_->addSubview(v);
}

// The order matters, as each frame is derived from the one set before it. With a heading 18 high,
// the rule lands at 14 + 18 + 16 = 48 and the balance caption at 49 + 12 = 61.
void OVWXPaymentCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    const double w = bounds().size.width;
    // The clamp keeps the box from getting a negative width while the cell is narrower than its 20
    // points of margin.
    bgView_->setFrame({10, 5, std::max(0.0, w - 20), 100});
    const platform::Size method = fittedSize(*methodLB_);
    methodLB_->setFrame({10, 14, method.width, method.height});
    line_->setFrame({0, methodLB_->frame().maxY() + 16, bgView_->frame().size.width, 1});
    const platform::Size balance = fittedSize(*wxImg_);
    wxImg_->setFrame({10, line_->frame().maxY() + 12, balance.width, balance.height});
    // Sized from the text present now, so a balance set later needs another layout pass to get a
    // fitting frame.
    const platform::Size pay = fittedSize(*payLB_);
    payLB_->setFrame(
        {wxImg_->frame().maxX() + 12, wxImg_->frame().midY() - pay.height / 2, pay.width, pay.height});
}
