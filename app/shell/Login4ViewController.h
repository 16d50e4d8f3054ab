// The sign-in screen: the root of the window's navigation stack whenever nobody is signed in.
// Signs in with a phone number and a password, leads to registration and to the forgotten-password
// form, offers the WeChat sign-in (reduced variant off, WeChat installed), and enters a class when
// the app is opened with an app URL while it is shown.
//
// The account road checks in a fixed order and shows one message: no network "请检查网络连接",
// empty account "请输入账号", empty password "请输入密码" (each moves the focus to the field at
// fault and sends nothing); then the service's "errormsg", the text of a failed request, or
// "登录成功" followed by the tab bar. A reply that is not a JSON object shows "连接错误". Every
// attempt sends a new device id; the spinner goes and the button comes back after every reply;
// the fields keep their texts after a failure.
#pragma once

#include "app/common/LoginParentViewController.h"
#include "live/tools/OVURLRoomInfoModel.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "ui/controls/OVTextFieldImage.h"
#include "ui/popups/OVButton.h"

#include <memory>
#include <optional>
#include <string>

class Login4ViewController : public LoginParentViewController, public platform::TextFieldDelegate {
public:
    std::string className() const override { return "Login4ViewController"; }
    ~Login4ViewController() override;

    // The phone number to prefill (before the view loads): nothing leaves the field as it is,
    // "(null)" empties it.
    const std::optional<std::string>& loginID() const { return loginID_; }
    void setLoginID(std::optional<std::string> id) { loginID_ = std::move(id); }
    // The running WeChat sign-in's nickname and union id ("" once the view has loaded).
    std::string wxName;
    std::string user_unionid;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    platform::StatusBarStyle preferredStatusBarStyle() const override {
        return platform::StatusBarStyle::LightContent;
    }

    // ---- The views, each made on first access ---------------------------------------------
    const std::shared_ptr<platform::ImageView>& titleBg();
    const std::shared_ptr<platform::ImageView>& waterBg();
    const std::shared_ptr<OVTextFieldImage>& userNameTextField();
    const std::shared_ptr<OVTextFieldImage>& passwordTextField();
    const std::shared_ptr<OVButton>& findPwdBtn();
    const std::shared_ptr<OVButton>& loginBtn();
    const std::shared_ptr<platform::Label>& registLabel();
    const std::shared_ptr<OVButton>& registBtn();
    const std::shared_ptr<platform::View>& leftLine();
    const std::shared_ptr<platform::View>& rightLine();
    const std::shared_ptr<platform::Label>& thirdLoginLB();
    const std::shared_ptr<OVButton>& wxLoginBtn();
    const std::shared_ptr<platform::Label>& versionLabel();

    void creatLayout();

    // ---- Actions --------------------------------------------------------------------------
    void loginBtnAction();
    void checkMemberWithPhone(const std::string& unused);
    void loginUserID(const std::string& userID, const std::string& pwd);
    // True when both texts are filled; otherwise the first empty field's message and focus.
    bool checkAcountUserID(const std::string& userID, const std::string& pwd);
    void findBtnAction();
    void registBtnAction();
    // ---- The WeChat road ------------------------------------------------------------------
    // Asks WeChat for an authorisation with a new random state (kept while it is pending); hides
    // the WeChat row when WeChat is not installed.
    void wxLoginBtnAction();
    // "WXAuthorizationSuccess" ({"code", "state"}): a return with the pending state exchanges the
    // code for a token at WeChat's OAuth host (settings "social"), reads the user's nickname and
    // union id and signs in at the service with the union id; any other return is logged and
    // ignored. A known union id leads to the tab bar, an unknown one (200002) to wxBinding.
    void WXLogin(const platform::Notification& n);
    // Presents the phone binding with the nickname and union id, or "微信返回信息不全，请尝试直接注册"
    // when either is empty.
    void wxBinding();
    // The state of the authorisation waiting for WeChat's return, or nothing.
    const std::optional<std::string>& pendingWeChatState() const { return pendingWeChatState_; }
    // "notificatURLShemeToVC": enters the class of the app URL.
    void jumpVC(const platform::Notification& n);

    void textFieldDidBeginEditing(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;

    // ---- Kept for the account screens; nothing here calls them -----------------------------
    // Cuts the account to 15 characters and the password to 16.
    void textDidChange(platform::TextField& field);
    void pwdChange(platform::Button& sender);
    void showAlertController(const std::string& message);
    void thirdLoginAction(int64_t, platform::Button&) {}
    // Keeps an app URL's record and looks its room up, when it names one.
    void fetchData(const OVURLRoomInfoModel& model);

private:
    void weChatTokenReply(const std::optional<std::string>& data);
    void weChatUserReply(const std::optional<std::string>& data);
    void weChatServiceReply(const std::optional<platform::Json>& reply, const std::string& device);
    // Ends the road with a window message, closing what this screen presents.
    void endWeChatRoad(const char* message);

    std::optional<std::string> loginID_;
    std::optional<std::string> pendingWeChatState_;
    std::shared_ptr<platform::ImageView> titleBg_, waterBg_;
    std::shared_ptr<OVTextFieldImage> userNameTextField_, passwordTextField_;
    std::shared_ptr<OVButton> findPwdBtn_, loginBtn_, registBtn_, wxLoginBtn_;
    std::shared_ptr<platform::Label> registLabel_, thirdLoginLB_, versionLabel_;
    std::shared_ptr<platform::View> leftLine_, rightLine_;
};
