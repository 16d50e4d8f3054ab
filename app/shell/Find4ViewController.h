// The forgotten-password form, pushed from the sign-in screen: a phone number confirmed by an SMS
// code and a new password. A success shows "修改成功" and pops back; nothing is stored and nobody
// is signed in. Its texts are shown as written, except the password rule.
//
// While typing: exactly 11 phone characters enable the code button (more also show "请输入正确的
// 手机号"), the code is cut to 6 characters and the password to 18 ("最多输入18个字符串"). The form
// checks: "请输入手机号", "请输入有效的手机号", "请输入验证码", "请输入密码" (each moving the focus),
// then the password rule with the focus left where it is.
#pragma once

#include "app/common/LoginParentViewController.h"
#include "ui/controls/OVCountDownButton.h"
#include "ui/controls/OVTextFieldImage.h"
#include "ui/popups/OVButton.h"

#include <memory>
#include <string>

class Find4ViewController : public LoginParentViewController {
public:
    std::string className() const override { return "Find4ViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // ---- The views, each made on first access ---------------------------------------------
    const std::shared_ptr<OVTextFieldImage>& acount();
    const std::shared_ptr<OVTextFieldImage>& Code();
    const std::shared_ptr<OVCountDownButton>& codeBtn();
    const std::shared_ptr<OVPasswordTextFieldImage>& password();
    const std::shared_ptr<OVButton>& submitBtn();

    // ---- Actions --------------------------------------------------------------------------
    void sendCode();
    void submitBtnAction();
    void TextFieldDidChange(platform::TextField& field);
    bool checkInfo();

private:
    // The phone steps of the form check.
    bool checkPhone();
    void creatLayout();

    std::shared_ptr<OVTextFieldImage> acount_, code_;
    std::shared_ptr<OVPasswordTextFieldImage> password_;
    std::shared_ptr<OVCountDownButton> codeBtn_;
    std::shared_ptr<OVButton> submitBtn_;
};
