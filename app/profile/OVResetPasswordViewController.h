// The password change of a signed-in user, pushed from the mine tab. An account whose session
// flag_password is "0" has no password yet: the screen is titled "设置密码", hides the current
// password and sends {"user_new_password"} only; any other flag (or none) shows "修改密码" and sends
// {"user_new_password", "user_password"}, both with the session's user_device and user_token.
//
// The checks stop at the first failure with one window message and the focus on the field:
// "请输入当前密码" (only with a password), "请输入新密码", "请输入确认新密码", "密码需要6-18位字母数字"
// (the new password only), "新密码不能与老密码相同" (only with a password), "两次输入的新密码不相同"
// (the last two shown as written in every language). An accepted reply (errorcode 0) shows
// "密码修改成功", signs out to the sign-in screen with the phone number filled in, writes flag "1"
// into the session at once and posts "MineControllerRefresh"; anything else keeps the screen and its
// texts. The button is disabled while the request runs.
#pragma once

#include "app/common/LoginParentViewController.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "ui/controls/OVTextFieldImage.h"
#include "ui/popups/OVButton.h"

#include <memory>

class OVResetPasswordViewController : public LoginParentViewController, public ConnectDelegate {
public:
    std::string className() const override { return "OVResetPasswordViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::shared_ptr<OVTextFieldImage>& originPwd();
    const std::shared_ptr<OVTextFieldImage>& nowPassword();
    const std::shared_ptr<OVTextFieldImage>& reNewPassword();
    const std::shared_ptr<OVRedButton>& submitBtn();

    bool checkInfo();
    void submitBtnAction();
    void backToLogin();
    void onSessionOff() override;

    // True when the stored session says the account has no password yet (flag "0").
    static bool hasNoPassword();

private:
    void creatLayout();
    std::shared_ptr<orvi::ManagerListener> asListener();

    std::shared_ptr<OVTextFieldImage> originPwd_, nowPassword_, reNewPassword_;
    std::shared_ptr<OVRedButton> submitBtn_;
};
