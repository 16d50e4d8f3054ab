// The phone binding after a WeChat sign-in whose union id the service does not know: presented by
// the sign-in screen with the WeChat nickname and union id, it registers the phone number (SMS code,
// no password) with them, signs in with the union id, stores the session and asks for the tab bar.
// It has no control that closes it: it goes with the sign-in root. Its texts are shown as written.
//
// The code button sends without a check ({phone_num, function_type "4"}); the confirm button
// checks the phone rule only ("请输入有效的手机号" on the screen) and sends an empty code as it is.
// The nickname is sent percent-decoded, or as it stands when it holds a malformed escape.
// The session is stored before the root switch, so the tab bar's screens find it while they are
// built.
#pragma once

#include "app/common/LoginParentViewController.h"
#include "platform/ui/Label.h"
#include "ui/controls/OVCountDownButton.h"
#include "ui/controls/OVTextFieldImage.h"
#include "ui/popups/OVButton.h"

#include <memory>
#include <string>

class OVBindingPhoneNumberController : public LoginParentViewController {
public:
    std::string className() const override { return "OVBindingPhoneNumberController"; }
    void viewDidLoad() override;

    const std::string& nickName() const { return nickName_; }
    void setNickName(std::string name) { nickName_ = std::move(name); }
    const std::string& userUnionid() const { return userUnionid_; }
    void setUserUnionid(std::string id) { userUnionid_ = std::move(id); }

    // ---- The views, each made on first access ---------------------------------------------
    const std::shared_ptr<platform::View>& titleView();
    const std::shared_ptr<platform::Label>& titleLB();
    const std::shared_ptr<platform::Label>& explainLB();
    const std::shared_ptr<OVTextFieldImage>& acount();
    const std::shared_ptr<OVTextFieldImage>& Code();
    const std::shared_ptr<OVCountDownButton>& codeBtn();
    const std::shared_ptr<OVRedButton>& sureBtn();

    // ---- Actions --------------------------------------------------------------------------
    void sendCodes();
    void sureBtnAction();

private:
    void creatLayout();
    void signIn();

    std::string nickName_, userUnionid_;
    std::shared_ptr<platform::View> titleView_;
    std::shared_ptr<platform::Label> titleLB_, explainLB_;
    std::shared_ptr<OVTextFieldImage> acount_, code_;
    std::shared_ptr<OVCountDownButton> codeBtn_;
    std::shared_ptr<OVRedButton> sureBtn_;
};
