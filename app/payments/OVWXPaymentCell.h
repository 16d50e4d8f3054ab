// The payment-method row of the course purchase screen: a white box on f8f8f8 headed "选择支付方式",
// a rule, and "账户余额：" with the balance (`payLB`, empty until the screen sets it) beside it.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <memory>

class OVWXPaymentCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "OVWXPaymentCell";
    explicit OVWXPaymentCell(std::string reuseIdentifier = kReuseIdentifier);
    std::string className() const override { return "OVWXPaymentCell"; }

    const std::shared_ptr<platform::Label>& payLB() const { return payLB_; }
    // "账户余额：" (a label, whatever its name says).
    const std::shared_ptr<platform::Label>& wxImg() const { return wxImg_; }
    const std::shared_ptr<platform::Label>& methodLB() const { return methodLB_; }
    const std::shared_ptr<platform::View>& line() const { return line_; }
    const std::shared_ptr<platform::View>& bgView() const { return bgView_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<platform::Label> payLB_, wxImg_, methodLB_;
    std::shared_ptr<platform::View> line_, bgView_;
};
