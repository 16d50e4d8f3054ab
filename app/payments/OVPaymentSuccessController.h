// The page "支付成功!" shown once a course has been paid and entered in the study centre. Its red
// "返回" goes back three screens (to the screen that opened the course page); the bar's back
// button goes to the root of the stack and presents the search screen there.
#pragma once

#include "app/common/OVBaseViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/popups/OVButton.h"

#include <memory>

class OVPaymentSuccessController : public OVBaseViewController {
public:
    std::string className() const override { return "OVPaymentSuccessController"; }
    void loadView() override;
    void viewDidLoad() override;

    const std::shared_ptr<platform::ImageView>& imgView();
    const std::shared_ptr<platform::Label>& successLB();
    const std::shared_ptr<OVRedButton>& goStudyCenterBtn();

    // The controller n − 4 of the n in the stack (the root when there are fewer than 4).
    void goCenterAction();
    // To the root of the stack, then the search screen presented from that root.
    void backLastView();

private:
    std::shared_ptr<platform::ImageView> imgView_;
    std::shared_ptr<platform::Label> successLB_;
    std::shared_ptr<OVRedButton> goStudyCenterBtn_;
};
