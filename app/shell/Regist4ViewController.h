// The registration form, pushed from the sign-in screen: a phone number confirmed by an SMS code,
// a password and a nickname. A success shows "注册成功" and pops back to the sign-in screen;
// nothing is stored and nobody is signed in.
//
// The form checks, in this order, and shows one message with the focus on the field at fault:
// the phone ("请输入手机号", "请输入正确的手机号"), the code, the password and the nickname when
// empty, then the nickname rule ("昵称1-18位中文字母数字下划线", on the screen) before the password
// rule ("密码需要6-18位字母数字"). Every attempt sends a new 36-character device id. The button is
// disabled from the request until its reply.
#pragma once

#include "app/common/LoginParentViewController.h"
#include "platform/ui/Label.h"
#include "ui/controls/OVCountDownButton.h"
#include "ui/controls/OVTextFieldImage.h"
#include "ui/popups/OVButton.h"

#include <memory>
#include <string>

class Regist4ViewController : public LoginParentViewController {
public:
    std::string className() const override { return "Regist4ViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // ---- The views, each made on first access ---------------------------------------------
    const std::shared_ptr<OVTextFieldImage>& acount();
    const std::shared_ptr<OVTextFieldImage>& Code();
    const std::shared_ptr<OVCountDownButton>& codeBtn();
    const std::shared_ptr<OVPasswordTextFieldImage>& password();
    const std::shared_ptr<OVTextFieldImage>& nickname();
    const std::shared_ptr<OVButton>& registBtn();
    const std::shared_ptr<platform::Label>& userAgreementLB();
    const std::shared_ptr<OVButton>& userAgreementBtn();

    // ---- Actions --------------------------------------------------------------------------
    void sendCode();
    void registBtnAction();
    // Pushes the agreement page (OVWebViewController with the catalogue's agreementURL).
    void userAgreementBtnAction();
    void TextFieldDidChange(platform::TextField& field);
    bool checeAcount();
    bool checkInfo();

private:
    void creatLayout();

    std::shared_ptr<OVTextFieldImage> acount_, code_, nickname_;
    std::shared_ptr<OVPasswordTextFieldImage> password_;
    std::shared_ptr<OVCountDownButton> codeBtn_;
    std::shared_ptr<OVButton> registBtn_, userAgreementBtn_;
    std::shared_ptr<platform::Label> userAgreementLB_;
};
