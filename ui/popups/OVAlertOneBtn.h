// A notice with one button the user must press: a white 270 × 150 box with the message above a
// divider and the button across the bottom, grown from the middle. Only the button closes it; its
// block runs first, while the notice is still fully shown.
//
//   OVAlertOneBtn::initAlertView("您的账号已在其他设备登录", "确定", [] { backToSignIn();
//   })->showInView(window);
#pragma once

#include "platform/ui/Label.h"
#include "ui/popups/OVButton.h"
#include "ui/popups/OVPopShadowView.h"

#include <functional>
#include <memory>
#include <string>

class OVAlertOneBtn : public OVPopShadowView {
public:
    using Block = std::function<void()>;

    // The block may be empty.
    static std::shared_ptr<OVAlertOneBtn> initAlertView(const std::string& message,
                                                        const std::string& doneName, Block doneBlock);
    OVAlertOneBtn(const std::string& message, const std::string& doneName, Block doneBlock);
    std::string className() const override { return "OVAlertOneBtn"; }

    Block doneBlock;

    const std::shared_ptr<platform::Label>& content() const { return content_; }
    const std::shared_ptr<platform::View>& hline() const { return hline_; }
    const std::shared_ptr<OVButton>& doneBtn() const { return doneBtn_; }

    void doneAction();

    void subViewLayout() override;
    void changeLayoutAnimate() override;

private:
    std::shared_ptr<platform::Label> content_;
    std::shared_ptr<platform::View> hline_;
    std::shared_ptr<OVButton> doneBtn_;
};
