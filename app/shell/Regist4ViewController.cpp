/*
 * Collects the registration data, checks it locally and hands it to the shared account-form
 * helpers, which do the requests. The accessors create the views on first use, viewDidLoad puts
 * them into the content view, and creatLayout then chains them from top to bottom. Two actions
 * follow: sendCode needs only a valid phone number, while registBtnAction needs the whole form to
 * pass checkInfo. Both read the fields at the moment of the tap, so no separate copy of the input
 * is kept.
 */
#include "app/shell/Regist4ViewController.h"

#include "app/common/AccountFormSupport.h"
#include "app/common/OVWebViewController.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/tools/OVCommonTools.h"
#include "foundation/tools/RandomUuid.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/device/Device.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

namespace form = orvi::accountform;
using platform::localizedString;

// ---- Views ---------------------------------------------------------------------------------

const std::shared_ptr<OVTextFieldImage>& Regist4ViewController::acount() {
    if (!acount_) {
        acount_ = form::box("acount", localizedString("请输入手机号"));
        // Of the four input fields only this one forwards its edits; they arrive in
        // TextFieldDidChange.
        form::forwardEdits(*this, *acount_);
    }
    return acount_;
}

const std::shared_ptr<OVTextFieldImage>& Regist4ViewController::Code() {
    if (!code_) code_ = form::box("Code", localizedString("请输入验证码"));
    return code_;
}

const std::shared_ptr<OVCountDownButton>& Regist4ViewController::codeBtn() {
    if (!codeBtn_) codeBtn_ = form::redCodeButton(form::bound(*this, &Regist4ViewController::sendCode));
    return codeBtn_;
}

const std::shared_ptr<OVPasswordTextFieldImage>& Regist4ViewController::password() {
    if (!password_) password_ = form::passwordBox("password", localizedString("请输入6-18位密码"));
    return password_;
}

const std::shared_ptr<OVTextFieldImage>& Regist4ViewController::nickname() {
    if (!nickname_) nickname_ = form::box("nickname", localizedString("请输入昵称"));
    return nickname_;
}

const std::shared_ptr<OVButton>& Regist4ViewController::registBtn() {
    if (!registBtn_) {
        registBtn_ = form::mainButton(localizedString("注 册"), "registBtn",
                                      form::bound(*this, &Regist4ViewController::registBtnAction));
    }
    return registBtn_;
}

const std::shared_ptr<platform::Label>& Regist4ViewController::userAgreementLB() {
    if (!userAgreementLB_) {
        userAgreementLB_ = platform::Label::create();
        userAgreementLB_->setText("点击注册,即表示你已");
        userAgreementLB_->setTextColor(Extend::colorWithHexString("666666"));
        userAgreementLB_->setFont(platform::Font::systemFont(12));
    }
    return userAgreementLB_;
}

const std::shared_ptr<OVButton>& Regist4ViewController::userAgreementBtn() {
    if (!userAgreementBtn_) {
        userAgreementBtn_ =
            OVButton::initWithTarget(form::bound(*this, &Regist4ViewController::userAgreementBtnAction));
        userAgreementBtn_->setTitle("阅读并同意《知舟用户协议》");
        userAgreementBtn_->setTitleColor(Extend::colorWithHexString("cd3131"));
        userAgreementBtn_->titleLabel()->setFont(platform::Font::systemFont(12));
    }
    return userAgreementBtn_;
}

void Regist4ViewController::userAgreementBtnAction() {
    auto page = std::make_shared<OVWebViewController>();
    PushVC::pushVC(*this, page);
    // The page is still held by the local pointer after the push, so it can be given its address
    // here.
    page->loadURL(OVOutdoorApiManager::shareInstance().agreementURL());
}

// ---- Life cycle ----------------------------------------------------------------------------

void Regist4ViewController::loadView() {
    form::loadBarAwareView(*this);
}

void Regist4ViewController::viewDidLoad() {
    LoginParentViewController::viewDidLoad();
    form::setUpPushedForm(*this, localizedString("注册"));
    auto content = contentView();
    // The accessors called in this list create the views. All must be in the content view before
    // creatLayout runs, since its constraints relate siblings to each other and need a common
    // parent. The order here sets the stacking, not the position.
    for (const std::shared_ptr<platform::View>& v :
         {std::shared_ptr<platform::View>(acount()), std::shared_ptr<platform::View>(codeBtn()),
          std::shared_ptr<platform::View>(Code()), std::shared_ptr<platform::View>(password()),
          std::shared_ptr<platform::View>(nickname()), std::shared_ptr<platform::View>(registBtn()),
          std::shared_ptr<platform::View>(userAgreementLB()),
          std::shared_ptr<platform::View>(userAgreementBtn())})
        content->addSubview(v);
    creatLayout();
}

void Regist4ViewController::creatLayout() {
    auto content = contentView();
    using platform::LayoutAttribute;
    form::layoutCodeRows(content, *acount(), *codeBtn(), *Code(), *password());
    // Takes its size and centre from the phone field, so a change to that row carries over to this
    // one.
    nickname()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(*acount());
        make.centerX().equalTo(*acount());
        make.top().equalTo(*password(), LayoutAttribute::Bottom).offset(10);
    });
    // Hangs the button below the nickname, the last input row; a field added after it has to take
    // its place in this call.
    form::layoutMainButton(content, *registBtn(), *acount(), *nickname(), 34);
    userAgreementLB()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{300, 17});
        make.centerX().equalTo(content);
        make.top().equalTo(*registBtn(), LayoutAttribute::Bottom).offset(10);
    });
    // Covers the right 180 of the 300-wide label, which leaves 120 at the left for the label's own
    // text. A longer text there would run under the button.
    userAgreementBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.width().equalTo(180);
        make.top().bottom().right().equalTo(*userAgreementLB());
    });
    // Closes the vertical chain: the content ends where the agreement line ends and so gets its
    // height from the rows. A row added below that line has to become the new end.
    content->makeConstraints(
        [&](platform::ConstraintMaker& make) { make.bottom().equalTo(*userAgreementLB()); });
}

void Regist4ViewController::viewWillAppear(bool animated) {
    LoginParentViewController::viewWillAppear(animated);
    // Paired with the opposite call in viewWillDisappear, so the bar setting lasts only while this
    // form is on show.
    form::showBar(*this, true, animated);
}

void Regist4ViewController::viewWillDisappear(bool animated) {
    LoginParentViewController::viewWillDisappear(animated);
    form::showBar(*this, false, animated);
}

// ---- Checks --------------------------------------------------------------------------------

namespace {
// A window message with the focus on `field`; false for the check.
bool registRefuse(const char* message, platform::TextField& field) {
    // The message doubles as the localization key, so callers pass the raw text and not a
    // translated one.
    PushVC::showMBProgressHUDInWindow(localizedString(message));
    field.becomeFirstResponder();
    return false;
}
}  // namespace

// Shared by sendCode and checkInfo, so a code can't be requested for a number that registration
// would refuse. The empty case comes first to get its own message.
bool Regist4ViewController::checeAcount() {
    const std::string& phone = acount()->text();
    if (phone.empty()) return registRefuse("请输入手机号", *acount());
    if (!OVCommonTools::isValidateMobile(phone)) return registRefuse("请输入正确的手机号", *acount());
    return true;
}

// Stops at the first failure, with all the empty checks ahead of the format rules for nickname and
// password. With a valid phone, a code, the password "abc" and no nickname, the user is asked for
// the nickname first and hears about the password only on a later try. The code is checked for
// presence only.
bool Regist4ViewController::checkInfo() {
    if (!checeAcount()) return false;
    if (Code()->text().empty()) return registRefuse("请输入验证码", *Code());
    if (password()->text().empty()) return registRefuse("请输入密码", *password());
    if (nickname()->text().empty()) return registRefuse("请输入昵称", *nickname());
    if (!OVCommonTools::isValidateUserName(nickname()->text())) {
        // Written out instead of using registRefuse because this message is shown on the screen,
        // not in the window.
        PushVC::showMBProgressHUD(*this, localizedString("昵称1-18位中文字母数字下划线"));
        nickname()->becomeFirstResponder();
        return false;
    }
    if (!OVCommonTools::isValidatePassWord(password()->text()))
        return registRefuse("密码需要6-18位字母数字", *password());
    return true;
}

// ---- Actions -------------------------------------------------------------------------------

void Regist4ViewController::TextFieldDidChange(platform::TextField& field) {
    // Compares with the member and not the accessor, so the test itself never creates the field;
    // edits of other fields are ignored.
    if (&field == acount_.get()) form::phoneEdited(*this, *codeBtn(), field.text(), true);
}

void Regist4ViewController::sendCode() {
    if (!checeAcount()) return;
    // shared_from_this requires that the screen is already owned by a shared_ptr, so it must be
    // created with make_shared and not on the stack.
    form::requestCode(shared_from_this(), codeBtn(), acount()->text(),
                      {.functionType = "1", .accountIndex = "8"});
}

void Regist4ViewController::registBtnAction() {
    if (!checkInfo()) return;
    form::submit(shared_from_this(), registBtn(),
                 {.url = OVOutdoorApiManager::shareInstance().userRegiseter(),
                  .body = {{"user_phone_num", acount()->text()},
                           {"user_password", password()->text()},
                           {"code", Code()->text()},
                           {"user_nickname", nickname()->text()},
                           {"user_device", orvi::randomUuid()}},
                  .withSession = false,
                  .success = localizedString("注册成功")});
}
