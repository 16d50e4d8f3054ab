// The pop-ups of a course payment: the pay sheet (a white sheet at the bottom headed "确认支付"
// with the amount to pay, the balance and "余额不足，立即充值") and the failure pop-up ("支付失败!"
// with "重新尝试" and "返回"). Both slide up from below, close on a tap outside their content box
// (tag 9999) and pin themselves to the edges of the view they are shown in.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/popups/OVPopShadowView.h"

#include <functional>
#include <memory>

class OVPaymentPopView : public OVPopShadowView {
public:
    static constexpr double kSheetHeight = 240;

    static std::shared_ptr<OVPaymentPopView> create();
    explicit OVPaymentPopView(platform::Rect frame = {});
    std::string className() const override { return "OVPaymentPopView"; }

    // Run by the action button; the sheet does not close itself (the block decides).
    std::function<void()> PaymentActionBlock;
    const std::shared_ptr<platform::Label>& needPayRightLB() const { return needPayRightLB_; }
    const std::shared_ptr<platform::Label>& currentRightLB() const { return currentRightLB_; }
    const std::shared_ptr<platform::View>& viewBg() const { return viewBg_; }
    const std::shared_ptr<platform::Button>& paymentBtn() const { return paymentBtn_; }
    const std::shared_ptr<platform::Button>& closeBtn() const { return closeBtn_; }
    const std::shared_ptr<platform::Label>& surePayLB() const { return surePayLB_; }
    const std::shared_ptr<platform::View>& line() const { return line_; }
    const std::shared_ptr<platform::Label>& needPayLeftLB() const { return needPayLeftLB_; }
    const std::shared_ptr<platform::Label>& currentLeftLB() const { return currentLeftLB_; }

    void closeBtnAction() { hidden(); }
    void paymentBtnAction();
    void subViewLayout() override;
    void changeLayoutAnimate() override;

private:
    std::shared_ptr<platform::Label> needPayRightLB_, currentRightLB_, surePayLB_, needPayLeftLB_,
        currentLeftLB_;
    std::shared_ptr<platform::View> viewBg_, line_;
    std::shared_ptr<platform::Button> paymentBtn_, closeBtn_;
};

class OVPaymentFailureView : public OVPopShadowView {
public:
    static std::shared_ptr<OVPaymentFailureView> create();
    explicit OVPaymentFailureView(platform::Rect frame = {});
    std::string className() const override { return "OVPaymentFailureView"; }

    void setRetryBlock(std::function<void()> block) { retryBlock_ = std::move(block); }
    const std::shared_ptr<platform::ImageView>& bgView() const { return bgView_; }
    const std::shared_ptr<platform::Label>& failureLB() const { return failureLB_; }
    const std::shared_ptr<platform::Button>& retryBtn() const { return retryBtn_; }
    const std::shared_ptr<platform::Button>& backBtn() const { return backBtn_; }

    // "重新尝试": the block first (a retried request is under way while the pop-up slides away).
    void retryAction();
    void dismissView() { hidden(); }
    void subViewLayout() override;
    void changeLayoutAnimate() override;

private:
    std::function<void()> retryBlock_;
    std::shared_ptr<platform::ImageView> bgView_;
    std::shared_ptr<platform::Label> failureLB_;
    std::shared_ptr<platform::Button> retryBtn_, backBtn_;
};
