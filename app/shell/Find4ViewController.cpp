/*
 * Builds the password reset form from the shared helpers in form and sends both of its requests
 * through them. Each view is made by its accessor, which also gives it its tap action or edit
 * forwarding, so viewDidLoad only has to add the views and lay them out. Edits are handled in
 * TextFieldDidChange, which tells the fields apart by address. The two button actions run their
 * checks first and send nothing when one fails.
 */
#include "app/shell/Find4ViewController.h"

#include "app/common/AccountFormSupport.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/tools/OVCommonTools.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/device/Device.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextRange.h"

namespace form = orvi::accountform;

namespace {
// Both limits count UTF-16 units, not bytes, because they are compared with utf16Length.
constexpr size_t kFindCodeLength = 6;
constexpr size_t kFindPasswordLength = 18;

// The result is false in every case, so a check can show its message, move the focus and fail in
// one return statement. The message is shown as passed, without localising.
bool findRefuse(const char* message, platform::TextField& field) {
    PushVC::showMBProgressHUDInWindow(message);
    field.becomeFirstResponder();
    return false;
}
}  // namespace

// ---- Views ---------------------------------------------------------------------------------

const std::shared_ptr<OVTextFieldImage>& Find4ViewController::acount() {
    if (!acount_) {
        acount_ = form::box("acount", "请输入手机号码");
        form::forwardEdits(*this, *acount_);
    }
    return acount_;
}

const std::shared_ptr<OVTextFieldImage>& Find4ViewController::Code() {
    if (!code_) {
        code_ = form::box("Code", "请输入验证码");
        form::forwardEdits(*this, *code_);
    }
    return code_;
}

const std::shared_ptr<OVCountDownButton>& Find4ViewController::codeBtn() {
    if (!codeBtn_) {
        codeBtn_ = form::redCodeButton(form::bound(*this, &Find4ViewController::sendCode));
        codeBtn_->setTitle("获取验证码");
    }
    return codeBtn_;
}

const std::shared_ptr<OVPasswordTextFieldImage>& Find4ViewController::password() {
    if (!password_) {
        password_ = form::passwordBox("password", "请输入6-18位密码");
        form::forwardEdits(*this, *password_);
    }
    return password_;
}

const std::shared_ptr<OVButton>& Find4ViewController::submitBtn() {
    if (!submitBtn_) {
        submitBtn_ =
            form::mainButton("完 成", "submitBtn", form::bound(*this, &Find4ViewController::submitBtnAction));
    }
    return submitBtn_;
}

// ---- Life cycle ----------------------------------------------------------------------------

void Find4ViewController::loadView() {
    form::loadBarAwareView(*this);
}

void Find4ViewController::viewDidLoad() {
    LoginParentViewController::viewDidLoad();
    form::setUpPushedForm(*this, "忘记密码");
    auto content = contentView();
    // The casts give the list one element type. All five views must be in the content view before
    // creatLayout runs, because its constraints tie them to each other and to that parent.
    for (const std::shared_ptr<platform::View>& v :
         {std::shared_ptr<platform::View>(acount()), std::shared_ptr<platform::View>(codeBtn()),
          std::shared_ptr<platform::View>(Code()), std::shared_ptr<platform::View>(password()),
          std::shared_ptr<platform::View>(submitBtn())})
        content->addSubview(v);
    creatLayout();
}

void Find4ViewController::creatLayout() {
    auto content = contentView();
    form::layoutCodeRows(content, *acount(), *codeBtn(), *Code(), *password());
    form::layoutMainButton(content, *submitBtn(), *acount(), *password(), 88);
    // Pins the content's bottom edge to the last row, so the content height follows from the rows
    // above it.
    content->makeConstraints([&](platform::ConstraintMaker& make) { make.bottom().equalTo(*submitBtn()); });
}

void Find4ViewController::viewWillAppear(bool animated) {
    LoginParentViewController::viewWillAppear(animated);
    form::showBar(*this, true, animated);
}

void Find4ViewController::viewWillDisappear(bool animated) {
    LoginParentViewController::viewWillDisappear(animated);
    form::showBar(*this, false, animated);
}

// ---- Checks and actions --------------------------------------------------------------------

bool Find4ViewController::checkPhone() {
    const std::string& phone = acount()->text();
    // Emptiness is tested before the format, so an untouched field gets its own message and not
    // the one for an invalid number.
    if (phone.empty()) return findRefuse("请输入手机号", *acount());
    if (!OVCommonTools::isValidateMobile(phone)) return findRefuse("请输入有效的手机号", *acount());
    return true;
}

bool Find4ViewController::checkInfo() {
    if (!checkPhone()) return false;
    if (Code()->text().empty()) return findRefuse("请输入验证码", *Code());
    if (password()->text().empty()) return findRefuse("请输入密码", *password());
    if (!OVCommonTools::isValidatePassWord(password()->text())) {
        PushVC::showMBProgressHUDInWindow(platform::localizedString("密码需要6-18位字母数字"));
        return false;
    }
    return true;
}

void Find4ViewController::TextFieldDidChange(platform::TextField& field) {
    // Compares with the members, not the accessors, so an edit never creates a view; a view not
    // yet made is null and matches no field.
    if (&field == acount_.get()) {
        form::phoneEdited(*this, *codeBtn(), field.text(), false);
    } else if (&field == code_.get()) {
        // Pasting "12345678" leaves "123456". The text is rewritten only when it is over the
        // limit, and a cut text has exactly the limit, so handling it again changes nothing.
        if (platform::utf16Length(field.text()) > kFindCodeLength)
            field.setText(platform::substringUtf16(field.text(), {0, kFindCodeLength}));
    } else if (&field == password_.get()) {
        if (platform::utf16Length(field.text()) > kFindPasswordLength) {
            field.setText(platform::substringUtf16(field.text(), {0, kFindPasswordLength}));
            PushVC::showMBProgressHUDInWindow("最多输入18个字符串");
        }
    }
}

void Find4ViewController::sendCode() {
    // Only the phone number is needed here; the code and the new password are checked on submit.
    if (!checkPhone()) return;
    form::requestCode(shared_from_this(), codeBtn(), acount()->text(),
                      {.functionType = "2", .accountIndex = "8", .lookUp = false});
}

void Find4ViewController::submitBtnAction() {
    if (!checkInfo()) return;
    // shared_from_this() needs a controller owned by a shared_ptr, which is how the sign-in screen
    // creates it.
    form::submit(shared_from_this(), submitBtn(),
                 {.url = OVOutdoorApiManager::shareInstance().userForgotPassword(),
                  .body = {{"user_phone_num", acount()->text()},
                           {"user_password", password()->text()},
                           {"code", Code()->text()}},
                  .withSession = true,
                  .success = "修改成功"});
}
