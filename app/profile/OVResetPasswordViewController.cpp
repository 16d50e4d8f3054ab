/*
 * Changes the account password or sets a first one. hasNoPassword() reads the saved session and
 * decides the title, whether the current-password row shows, which checks run and which keys are
 * sent. The submit button goes through checkInfo and then sends one POST; an accepted reply signs
 * the user out, updates the password flag of a stored session and posts a refresh notice, while
 * another outcome goes to showRefusal and leaves the form open. Delegate registration follows
 * viewWillAppear and viewWillDisappear.
 */
#include "app/profile/OVResetPasswordViewController.h"

#include "app/common/AccountFormSupport.h"
#include "app/common/AccountSignOut.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/OVCommonTools.h"
#include "platform/core/NotificationCenter.h"
#include "platform/device/Device.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Font.h"
#include "sdk/OrviSDKManager.h"

namespace form = orvi::accountform;

namespace {
std::shared_ptr<OVTextFieldImage> pwField(const char* identifier, const char* placeholder) {
    auto field = form::box(identifier, platform::localizedString(placeholder));
    field->setSecureTextEntry(true);
    return field;
}

// The result is a constant false, so checkInfo can show the message, move the focus to the field
// concerned and stop, all in one return statement.
bool pwRefuse(const std::string& message, platform::TextField& field) {
    PushVC::showMBProgressHUDInWindow(message);
    field.becomeFirstResponder();
    return false;
}
}  // namespace

bool OVResetPasswordViewController::hasNoPassword() {
    auto session = RootClass::rootEntity();
    // Only the flag "0" counts as no password. A missing session or flag is treated as an account
    // that has one, so the current password is then asked for.
    return session && session->flag_password && *session->flag_password == "0";
}

// ---- Views ---------------------------------------------------------------------------------

const std::shared_ptr<OVTextFieldImage>& OVResetPasswordViewController::originPwd() {
    if (!originPwd_) originPwd_ = pwField("originPwd", "当前密码");
    return originPwd_;
}

const std::shared_ptr<OVTextFieldImage>& OVResetPasswordViewController::nowPassword() {
    if (!nowPassword_) nowPassword_ = pwField("nowPassword", "新密码");
    return nowPassword_;
}

const std::shared_ptr<OVTextFieldImage>& OVResetPasswordViewController::reNewPassword() {
    if (!reNewPassword_) reNewPassword_ = pwField("reNewPassword", "确认新密码");
    return reNewPassword_;
}

const std::shared_ptr<OVRedButton>& OVResetPasswordViewController::submitBtn() {
    if (!submitBtn_) {
        submitBtn_ =
            OVRedButton::initWithTarget(form::bound(*this, &OVResetPasswordViewController::submitBtnAction));
        submitBtn_->setTitle(platform::localizedString("确认提交"));
        submitBtn_->setTitleColor(platform::Color::white());
        submitBtn_->titleLabel()->setFont(platform::Font::systemFont(16));
        submitBtn_->setIdentifier("submitBtn");
    }
    return submitBtn_;
}

// ---- Life cycle ----------------------------------------------------------------------------

void OVResetPasswordViewController::loadView() {
    form::loadBarAwareView(*this);
}

void OVResetPasswordViewController::viewDidLoad() {
    LoginParentViewController::viewDidLoad();
    form::setUpPushedForm(*this, platform::localizedString(hasNoPassword() ? "设置密码" : "修改密码"));
    auto content = contentView();
    // The braced list needs one element type, hence the casts to View. The views join content
    // before creatLayout relates them to it and to each other.
    for (const std::shared_ptr<platform::View>& v :
         {std::shared_ptr<platform::View>(originPwd()), std::shared_ptr<platform::View>(nowPassword()),
          std::shared_ptr<platform::View>(reNewPassword()), std::shared_ptr<platform::View>(submitBtn())})
        content->addSubview(v);
    creatLayout();
}

void OVResetPasswordViewController::creatLayout() {
    auto content = contentView();
    const bool noPassword = hasNoPassword();
    // The hidden row keeps its constraints; the new-password row then takes the same top offset of
    // 16 instead of following it.
    originPwd()->setHidden(noPassword);
    auto row = [&](platform::View& field, platform::View* above) {
        field.makeConstraints([&](platform::ConstraintMaker& make) {
            if (above) {
                make.top().equalTo(*above, platform::LayoutAttribute::Bottom).offset(10);
            } else {
                make.top().equalTo(content).offset(16);
            }
            make.height().equalTo(44);
            make.left().equalTo(content).offset(10);
            make.right().equalTo(content).offset(-10);
        });
    };
    // With a current password the rows start at 16, 70 and 124 and the button at 124 + 44 + 80 =
    // 248. Without one the two visible rows start at 16 and 70 and the button at 194.
    row(*originPwd(), nullptr);
    row(*nowPassword(), noPassword ? nullptr : originPwd().get());
    row(*reNewPassword(), nowPassword().get());
    submitBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(*reNewPassword(), platform::LayoutAttribute::Bottom).offset(80);
        make.height().equalTo(44);
        make.centerX().equalTo(content);
        // A pad gets a fixed width around the centre; elsewhere the button fills the width less 10
        // at each side, which agrees with the centring.
        if (platform::Device::current().idiom() == platform::DeviceIdiom::Pad) {
            make.width().equalTo(375);
        } else {
            make.left().equalTo(content).offset(10);
            make.right().equalTo(content).offset(-10);
        }
    });
    // Ends the content at the button's lower edge, so its height follows the rows: 292 with the
    // current password, 238 without.
    content->makeConstraints([&](platform::ConstraintMaker& make) { make.bottom().equalTo(*submitBtn()); });
}

std::shared_ptr<orvi::ManagerListener> OVResetPasswordViewController::asListener() {
    // Adding and removing both go through this cast of the same object, so the manager is given
    // the same listener each time.
    return std::dynamic_pointer_cast<ConnectDelegate>(shared_from_this());
}

void OVResetPasswordViewController::viewWillAppear(bool animated) {
    LoginParentViewController::viewWillAppear(animated);
    if (auto manager = OrviSDKManager::getConnectManager()) manager->addDelegate(asListener());
}

void OVResetPasswordViewController::viewWillDisappear(bool animated) {
    LoginParentViewController::viewWillDisappear(animated);
    if (auto manager = OrviSDKManager::getConnectManager()) manager->removeDelegate(asListener());
}

void OVResetPasswordViewController::onSessionOff() {
    platform::NotificationCenter::defaultCenter().post("NotificationOnSessionOff");
}

// ---- Checks and sending --------------------------------------------------------------------

bool OVResetPasswordViewController::checkInfo() {
    const bool hasPassword = !hasNoPassword();
    const std::string& current = originPwd()->text();
    const std::string& fresh = nowPassword()->text();
    const std::string& again = reNewPassword()->text();
    // Empty fields are refused first, from top to bottom, then the form of the new password, then
    // its relation to the other two. The first failure returns, so one message shows at a time.
    if (hasPassword && current.empty())
        return pwRefuse(platform::localizedString("请输入当前密码"), *originPwd());
    if (fresh.empty()) return pwRefuse(platform::localizedString("请输入新密码"), *nowPassword());
    if (again.empty()) return pwRefuse(platform::localizedString("请输入确认新密码"), *reNewPassword());
    // Only the new password is tested for its form: the repeat has to equal it below, and the
    // current one is left for the service to judge.
    if (!OVCommonTools::isValidatePassWord(fresh))
        return pwRefuse(platform::localizedString("密码需要6-18位字母数字"), *nowPassword());
    if (hasPassword && current == fresh) return pwRefuse("新密码不能与老密码相同", *nowPassword());
    if (fresh != again) return pwRefuse("两次输入的新密码不相同", *reNewPassword());
    view()->endEditing(true);
    return true;
}

void OVResetPasswordViewController::submitBtnAction() {
    if (!checkInfo()) return;
    // Stays off until the endingWait callback turns it on again, so a second tap cannot send the
    // change twice in the meantime.
    submitBtn()->setEnabled(false);
    platform::Json body = {{"user_new_password", nowPassword()->text()}};
    // An account without a password sends the new one alone. The session is asked again here, not
    // remembered from viewDidLoad.
    if (!hasNoPassword()) body["user_password"] = originPwd()->text();
    auto self = std::static_pointer_cast<OVResetPasswordViewController>(shared_from_this());
    OVBasePost::postWithParametersHasDeviceAndToken(
        body, OVOutdoorApiManager::shareInstance().userUpdatePassword(),
        [self](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            // Only errorcode 0 is a change (D12): 2 and 200002 reach here too.
            if (form::accepted(reply)) {
                // Shown in the window because the sign-out that follows leaves this screen.
                PushVC::showMBProgressHUDInWindow(platform::localizedString("密码修改成功"));
                self->backToLogin();
                // If a session is still stored after the sign-out, its flag becomes "1" and
                // hasNoPassword() answers false from then on.
                if (auto session = RootClass::rootEntity()) {
                    session->flag_password = "1";
                    session->saveRoot();
                }
                platform::NotificationCenter::defaultCenter().post("MineControllerRefresh");
            } else {
                // The optional reply is passed on as it is, so it may be empty when the request
                // failed without an answer.
                form::showRefusal(reply);
            }
        },
        OVBasePost::endingWait([self] { self->submitBtn()->setEnabled(true); }));
}

void OVResetPasswordViewController::backToLogin() {
    orvi::common::signOutToSignIn();
}
