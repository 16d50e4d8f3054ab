/*
 * Builds the sign-in screen, lays it out by device type and language, and runs the password
 * sign-in. Accessors make the views on first use and wire the buttons through weak pointers;
 * viewDidLoad adds them, calls creatLayout and registers two notification observers. A tap on the
 * sign-in button passes through loginBtnAction, checkMemberWithPhone and loginUserID to
 * RootClass::sign, and a session in the reply posts a notification to change the root screen. The
 * controller must already be owned by a shared_ptr when its buttons are made, or their weak
 * pointers stay empty and taps do nothing.
 */
#include "app/shell/Login4ViewController.h"

#include "app/common/OVChangeLogoManager.h"
#include "app/shell/Find4ViewController.h"
#include "app/shell/Regist4ViewController.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/OVCommonTools.h"
#include "foundation/tools/RandomUuid.h"
#include "foundation/tools/UIColor+Extend.h"
#include "live/room/UIViewController+BusinessLogic.h"
#include "platform/device/Device.h"
#include "platform/device/WeChat.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextRange.h"
#include "platform/ui/Window.h"
#include "ui/popups/OVAlertController.h"

#include <fmt/format.h>

namespace {

using platform::localizedString;

platform::Color loginHex(std::string_view text) {
    return Extend::colorWithHexString(text);
}

// Expects a title that is already localised, unlike underlinedField, which localises its
// placeholder itself. The sign-in button is built with it too and then gets a background image.
std::shared_ptr<OVButton> linkButton(const std::string& title, const platform::Color& color, double fontSize,
                                     OVButton::Action action) {
    auto button = OVButton::initWithTarget(std::move(action));
    button->setTitle(title);
    button->setTitleColor(color);
    button->titleLabel()->setFont(platform::Font::systemFont(fontSize));
    return button;
}

std::shared_ptr<platform::Label> label(const std::string& text, const platform::Color& color, double fontSize,
                                       platform::TextAlignment alignment) {
    auto l = platform::Label::create();
    l->setText(text);
    l->setTextColor(color);
    l->setFont(platform::Font::systemFont(fontSize));
    l->setTextAlignment(alignment);
    return l;
}

// An underlined field (style 1) with its icon and a grey placeholder.
std::shared_ptr<OVTextFieldImage> underlinedField(const char* identifier, const char* icon,
                                                  const char* placeholder) {
    auto field = OVTextFieldImage::create({}, icon, localizedString(placeholder), loginHex("999999"));
    field->setIdentifier(identifier);
    field->setFieldImageStyle(1);
    return field;
}

}  // namespace

Login4ViewController::~Login4ViewController() {
    // Passes the raw pointer because shared_from_this() can no longer be used once destruction has
    // begun.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// ---- Views ---------------------------------------------------------------------------------

// Makes the view on first access and keeps it.
template <class T, class Make>
const std::shared_ptr<T>& loginLazily(std::shared_ptr<T>& member, Make make) {
    // The returned reference is to the member itself, so later calls give the same view. The
    // callable runs before this function returns, which is why callers may capture their locals by
    // reference in it.
    if (!member) member = make();
    return member;
}

const std::shared_ptr<platform::ImageView>& Login4ViewController::titleBg() {
    return loginLazily(titleBg_, [&] { return platform::ImageView::create(platform::Image::named("背景")); });
}

const std::shared_ptr<platform::ImageView>& Login4ViewController::waterBg() {
    if (!waterBg_) {
        waterBg_ = platform::ImageView::create(platform::Image::named("背景-浮层"));
        waterBg_->setUserInteractionEnabled(true);
    }
    return waterBg_;
}

const std::shared_ptr<OVTextFieldImage>& Login4ViewController::userNameTextField() {
    if (!userNameTextField_) {
        userNameTextField_ = underlinedField("account", "账号", "请输入账号");
        userNameTextField_->setDelegate(this);
        // The prefill is read once, when the field is made. A setLoginID call after the first
        // access no longer reaches the field, so it has to come before the view loads.
        if (loginID_) userNameTextField_->setText(*loginID_ == "(null)" ? "" : *loginID_);
    }
    return userNameTextField_;
}

const std::shared_ptr<OVTextFieldImage>& Login4ViewController::passwordTextField() {
    if (!passwordTextField_) {
        passwordTextField_ = underlinedField("password", "密码", "请输入密码");
        passwordTextField_->setDelegate(this);
        passwordTextField_->setSecureTextEntry(true);
        passwordTextField_->setPwdBtn(platform::Image::named("眼睛"), platform::Image::named("眼睛-打开"));
    }
    return passwordTextField_;
}

const std::shared_ptr<OVButton>& Login4ViewController::findPwdBtn() {
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    return loginLazily(findPwdBtn_, [&] {
        // The outer lambda runs at once and may capture by reference, but the tap handler is kept
        // by the button and needs its own copy of the weak pointer. A strong pointer here would
        // form a cycle, with the controller owning the button and the button owning the
        // controller.
        return linkButton(localizedString("忘记密码?"), loginHex("EF334E"), 12, [weak](platform::Control&) {
            // The unchecked downcast holds because the weak pointer was taken from this same
            // object.
            if (auto self = std::static_pointer_cast<Login4ViewController>(weak.lock()))
                self->findBtnAction();
        });
    });
}

const std::shared_ptr<OVButton>& Login4ViewController::loginBtn() {
    if (!loginBtn_) {
        std::weak_ptr<platform::ViewController> weak = weak_from_this();
        loginBtn_ =
            linkButton(localizedString("登 录"), platform::Color::white(), 18, [weak](platform::Control&) {
                if (auto self = std::static_pointer_cast<Login4ViewController>(weak.lock()))
                    self->loginBtnAction();
            });
        loginBtn_->setBackgroundImage(platform::Image::named("登录按钮"));
        loginBtn_->setIdentifier("login");
    }
    return loginBtn_;
}

const std::shared_ptr<platform::Label>& Login4ViewController::registLabel() {
    return loginLazily(registLabel_, [&] {
        return label(localizedString("没有账号?"), loginHex("666666"), 14, platform::TextAlignment::Left);
    });
}

const std::shared_ptr<OVButton>& Login4ViewController::registBtn() {
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    return loginLazily(registBtn_, [&] {
        return linkButton(localizedString("立即注册"), loginHex("EF334E"), 14, [weak](platform::Control&) {
            if (auto self = std::static_pointer_cast<Login4ViewController>(weak.lock()))
                self->registBtnAction();
        });
    });
}

const std::shared_ptr<platform::View>& Login4ViewController::leftLine() {
    if (!leftLine_) {
        leftLine_ = platform::View::create();
        leftLine_->setBackgroundColor(loginHex("e7e7e7"));
    }
    return leftLine_;
}

const std::shared_ptr<platform::View>& Login4ViewController::rightLine() {
    if (!rightLine_) {
        rightLine_ = platform::View::create();
        rightLine_->setBackgroundColor(loginHex("e7e7e7"));
    }
    return rightLine_;
}

const std::shared_ptr<platform::Label>& Login4ViewController::thirdLoginLB() {
    return loginLazily(thirdLoginLB_, [&] {
        return label("第三方登录", loginHex("999999"), 12, platform::TextAlignment::Center);
    });
}

const std::shared_ptr<OVButton>& Login4ViewController::wxLoginBtn() {
    if (!wxLoginBtn_) {
        std::weak_ptr<platform::ViewController> weak = weak_from_this();
        wxLoginBtn_ = OVButton::initWithTarget([weak](platform::Control&) {
            if (auto self = std::static_pointer_cast<Login4ViewController>(weak.lock()))
                self->wxLoginBtnAction();
        });
        wxLoginBtn_->setImage(platform::Image::named("微信登录"));
        wxLoginBtn_->setImage(platform::Image::named("微信登录-点击"), platform::ControlStateHighlighted);
        wxLoginBtn_->setIdentifier("wechat");
    }
    return wxLoginBtn_;
}

const std::shared_ptr<platform::Label>& Login4ViewController::versionLabel() {
    return loginLazily(versionLabel_, [&] {
        // The text is formatted once, when the label is made; a version of 2.1 gives "版本: V2.1".
        return label(fmt::format("版本: V{}", OVCommonTools::getAppVersion()), loginHex("999999"), 12,
                     platform::TextAlignment::Center);
    });
}

// ---- Life cycle ----------------------------------------------------------------------------

void Login4ViewController::viewDidLoad() {
    LoginParentViewController::viewDidLoad();
    view()->setBackgroundColor(platform::Color::white());
    auto content = contentView();
    content->addSubview(titleBg());
    content->addSubview(waterBg());
    // Order matters: the overlay goes to the back first and the header picture second, so the
    // picture ends up lowest with the overlay directly above it. Swapping the two calls would put
    // the picture over the overlay.
    content->sendSubviewToBack(waterBg().get());
    content->sendSubviewToBack(titleBg().get());
    for (const std::shared_ptr<platform::View>& v :
         {std::shared_ptr<platform::View>(userNameTextField()),
          std::shared_ptr<platform::View>(passwordTextField()), std::shared_ptr<platform::View>(findPwdBtn()),
          std::shared_ptr<platform::View>(loginBtn()), std::shared_ptr<platform::View>(registLabel()),
          std::shared_ptr<platform::View>(registBtn()), leftLine(), rightLine(),
          std::shared_ptr<platform::View>(thirdLoginLB()), std::shared_ptr<platform::View>(wxLoginBtn()),
          std::shared_ptr<platform::View>(versionLabel())})
        content->addSubview(v);
    // Runs after every view has been added, since the constraints relate the views to each other
    // and to the content view they share.
    creatLayout();
    // The parent's background image is cleared because this screen draws its own two background
    // pictures. The logo view is the parent's as well and only gets a new image.
    bgImageView()->setImage(nullptr);
    wxName.clear();
    user_unionid.clear();
    titleImage()->setImage(platform::Image::named("logoVelmar"));

    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // The handler holds the controller weakly and does nothing once it is gone, so the
    // registration does not keep the screen alive through its callback.
    platform::NotificationCenter::defaultCenter().addObserver(
        shared_from_this(), "notificatURLShemeToVC", [weak](const platform::Notification& n) {
            if (auto self = std::static_pointer_cast<Login4ViewController>(weak.lock())) self->jumpVC(n);
        });
    platform::NotificationCenter::defaultCenter().addObserver(
        shared_from_this(), "WXAuthorizationSuccess", [weak](const platform::Notification& n) {
            if (auto self = std::static_pointer_cast<Login4ViewController>(weak.lock())) self->WXLogin(n);
        });
    // Hides the WeChat row after the layout is made and leaves its constraints in place, so the
    // version label keeps its position and a gap remains above it.
    if (!platform::WXApi::isWXAppInstalled()) {
        leftLine()->setHidden(true);
        rightLine()->setHidden(true);
        wxLoginBtn()->setHidden(true);
        thirdLoginLB()->setHidden(true);
    }
}

void Login4ViewController::creatLayout() {
    auto content = contentView();
    auto logo = titleImage();
    const double screenWidth = platform::Screen::main().bounds().width();
    titleBg()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().left().right().equalTo(content);
        // Keeps the picture's 375:196 proportion: 196 high on a 375-point screen, about 216 on a
        // 414-point one. The width is read once, so the height is a fixed number and does not
        // follow a later change of the screen bounds.
        make.height().equalTo(screenWidth * 196 / 375);
    });
    waterBg()->makeConstraints([&](platform::ConstraintMaker& make) {
        if (platform::Device::current().idiom() == platform::DeviceIdiom::Pad) {
            make.size().equalTo(platform::Size{375, 548});
            make.centerX().equalTo(content);
            // On a tablet the overlay stays 375 by 548 and ends its first 196 points level with
            // the picture's bottom. On a 768-point screen the picture is about 401 high, so the
            // overlay starts about 205 down; at 375 points the offset would come to 0.
            make.top().equalTo(*titleBg(), platform::LayoutAttribute::Bottom).offset(-196);
        } else {
            make.top().left().right().equalTo(content);
            // The .0 matters: 548 / 375 in integers would be 1 and make the overlay square. At 414
            // points wide the height is about 605.
            make.height().equalTo(content, platform::LayoutAttribute::Width).multipliedBy(548.0 / 375);
        }
    });
    // Remakes the constraints instead of adding to them, because the logo view belongs to the
    // parent and may already have some that would conflict. The fields hang below the logo, so
    // moving it moves the whole form.
    logo->remakeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{110, 66});
        make.centerX().equalTo(content);
        make.top().equalTo(*waterBg()).offset(151);
    });
    userNameTextField()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.height().equalTo(44);
        make.top().equalTo(*logo, platform::LayoutAttribute::Bottom).offset(19);
        // Measured from the overlay, not the content, so on a tablet the fields stay 375 - 90 =
        // 285 wide instead of stretching across the screen.
        make.left().equalTo(*waterBg()).offset(45);
        make.right().equalTo(*waterBg()).offset(-45);
    });
    passwordTextField()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(*userNameTextField());
        make.centerX().equalTo(content);
        make.top().equalTo(*userNameTextField(), platform::LayoutAttribute::Bottom).offset(15);
    });
    findPwdBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{70, 14});
        make.right().equalTo(*passwordTextField());
        make.top().equalTo(*passwordTextField(), platform::LayoutAttribute::Bottom).offset(19);
    });
    loginBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.width().equalTo(*userNameTextField());
        make.height().equalTo(64);
        make.centerX().equalTo(content);
        // Hangs from the password field, not from the link between them. The link takes 19 + 14 =
        // 33 of the 47 points, which leaves 14 above the button; a taller link would eat into that
        // gap.
        make.top().equalTo(*passwordTextField(), platform::LayoutAttribute::Bottom).offset(47);
    });

    // The register row follows the device's language, not the app's.
    bool englishDevice = OVCommonTools::getLocalLanguage().value_or("").starts_with("en");
    // The test is a prefix match, so "en" and "en-US" both count as English. A device that reports
    // no language gets the centred layout.
    registLabel()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(*loginBtn(), platform::LayoutAttribute::Bottom).offset(17);
        if (englishDevice) {
            make.size().equalTo(platform::Size{145, 20});
            // 100 in from the button's left, unless "Sign up" after it would then leave the
            // screen (it stood 3 points past the right edge): the row moves left to stay 10 in.
            make.left().equalTo(*loginBtn()).offset(100).priorityHigh();
            // This limit is required and the left edge is only high priority, so the limit wins
            // when both cannot hold. At 375 points the button starts at 45 and the label would
            // span 145 to 290; the limit of 375 - 98 = 277 shifts it to 132 to 277, and the link
            // then ends at 365. At 414 points the limit is 316 and the label stays at 145.
            make.right().lessThanOrEqualTo(content).offset(-(10 + 80 + 8));
        } else {
            make.size().equalTo(platform::Size{110, 20});
            make.centerX().equalTo(content);
        }
    });
    registBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{80, 20});
        make.centerY().equalTo(*registLabel());
        if (englishDevice) {
            make.left().equalTo(*registLabel(), platform::LayoutAttribute::Right).offset(8);
        } else {
            // The label is 110 wide and centred, so its right edge is 55 past the middle. The
            // 80-point link therefore ends 80 past the middle and starts exactly at it.
            make.right().equalTo(*registLabel()).offset(25);
        }
    });

    // In this variant the WeChat row is hidden and gets no constraints, so the version label has
    // to hang from the register link. Anchoring it to the WeChat button here would leave its
    // position undefined.
    if (OVChangeLogoManager::shareInstance().isChange()) {
        for (auto v : {std::shared_ptr<platform::View>(thirdLoginLB()), leftLine(), rightLine(),
                       std::shared_ptr<platform::View>(wxLoginBtn())})
            v->setHidden(true);
        versionLabel()->makeConstraints([&](platform::ConstraintMaker& make) {
            make.size().equalTo(platform::Size{200, 20});
            make.centerX().equalTo(content);
            make.top().equalTo(*registBtn(), platform::LayoutAttribute::Bottom).offset(50);
        });
    } else {
        thirdLoginLB()->makeConstraints([&](platform::ConstraintMaker& make) {
            make.size().equalTo(platform::Size{70, 17});
            make.centerX().equalTo(content);
            make.top().equalTo(*registBtn(), platform::LayoutAttribute::Bottom).offset(86);
        });
        // Each line fills the space between the button's edge and the caption. With a 375-point
        // width the button spans 45 to 330 and the caption 152.5 to 222.5, so both lines are 93.5
        // long.
        leftLine()->makeConstraints([&](platform::ConstraintMaker& make) {
            make.height().equalTo(1);
            make.left().equalTo(*loginBtn());
            make.right().equalTo(*thirdLoginLB(), platform::LayoutAttribute::Left).offset(-14);
            make.centerY().equalTo(*thirdLoginLB());
        });
        rightLine()->makeConstraints([&](platform::ConstraintMaker& make) {
            make.height().equalTo(1);
            make.right().equalTo(*loginBtn());
            make.left().equalTo(*thirdLoginLB(), platform::LayoutAttribute::Right).offset(14);
            make.centerY().equalTo(*thirdLoginLB());
        });
        wxLoginBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
            make.size().equalTo(platform::Size{42, 42});
            make.centerX().equalTo(content);
            make.top().equalTo(*thirdLoginLB(), platform::LayoutAttribute::Bottom).offset(9);
        });
        // The label starts 86 + 17 + 9 + 42 + 10 = 164 below the register link, against 50 in the
        // other branch.
        versionLabel()->makeConstraints([&](platform::ConstraintMaker& make) {
            make.size().equalTo(platform::Size{200, 20});
            make.centerX().equalTo(content);
            make.top().equalTo(*wxLoginBtn(), platform::LayoutAttribute::Bottom).offset(10);
        });
    }
    // Closes the vertical chain, so the content height comes from the rows. On a 375-point phone
    // the label ends at 671, or at 557 without the WeChat row. Both branches must place the
    // version label for this to work.
    content->makeConstraints(
        [&](platform::ConstraintMaker& make) { make.bottom().equalTo(*versionLabel()); });
}

void Login4ViewController::viewWillAppear(bool animated) {
    LoginParentViewController::viewWillAppear(animated);
    // Hidden only while this screen is showing; viewWillDisappear brings the bar back for the
    // screens pushed from here, so the two calls must stay paired.
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
}

void Login4ViewController::viewWillDisappear(bool animated) {
    LoginParentViewController::viewWillDisappear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

// ---- The account road ----------------------------------------------------------------------

void Login4ViewController::loginBtnAction() {
    auto stored = platform::UserDefaults::standardUserDefaults().stringForKey(RootClass::kPhoneNumKey);
    // Having no stored number counts as a different account, so a first sign-in posts this too. It
    // is posted on the tap itself, before loginUserID checks the network and the fields.
    if (!stored || *stored != userNameTextField()->text())
        platform::NotificationCenter::defaultCenter().post("kDeleteHistory");
    checkMemberWithPhone(userNameTextField()->text());
}

// The argument is ignored and both texts are read from the fields again, so passing another number
// here does not change who signs in.
void Login4ViewController::checkMemberWithPhone(const std::string&) {
    loginUserID(userNameTextField()->text(), passwordTextField()->text());
}

void Login4ViewController::loginUserID(const std::string& userID, const std::string& pwd) {
    // The network is checked before the fields, so an offline tap on an empty form shows only the
    // network message.
    if (!OVBasePost::hasNetWork()) {
        PushVC::showMBProgressHUDInWindow(localizedString("请检查网络连接"));
        return;
    }
    if (!checkAcountUserID(userID, pwd)) return;
    // From here on the attempt is really sent: the keyboard is closed and the spinner shown only
    // after both checks have passed, so a refused tap leaves neither to undo.
    view()->endEditing(true);
    const std::string device = orvi::randomUuid();
    platform::ProgressHUD::showHUDAddedTo(view(), true);
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    RootClass::sign(userID, pwd, device, loginBtn(),
                    [weak](std::optional<RootClass> session, std::optional<platform::NetError> error) {
                        // Only the spinner depends on the screen still existing. The branches
                        // below use no member, so an error is still reported and a session still
                        // changes the root after the controller has gone. With neither an error
                        // nor a session, removing the spinner is all that happens.
                        if (auto self = weak.lock())
                            platform::ProgressHUD::hideHUDForView(*self->view(), true);
                        // A failed request, or a reply that is no JSON object ("连接错误"); a
                        // refusal has shown the service's message itself.
                        if (error) {
                            PushVC::errorReport(*error);
                        } else if (session) {
                            platform::NotificationCenter::defaultCenter().post("changeRootViewController",
                                                                               "TabBarController");
                        }
                    });
}

bool Login4ViewController::checkAcountUserID(const std::string& userID, const std::string& pwd) {
    // The texts are tested as given, without trimming, so a single space counts as filled. With
    // both empty, only the account message appears and that field takes the focus.
    if (userID.empty()) {
        PushVC::showMBProgressHUDInWindow(localizedString("请输入账号"));
        userNameTextField()->becomeFirstResponder();
        return false;
    }
    if (pwd.empty()) {
        PushVC::showMBProgressHUDInWindow(localizedString("请输入密码"));
        passwordTextField()->becomeFirstResponder();
        return false;
    }
    return true;
}

void Login4ViewController::findBtnAction() {
    // Each tap makes a new controller, so the form opens with empty fields. make_shared is
    // required because the form calls shared_from_this() when it sends its requests.
    PushVC::pushVC(*this, std::make_shared<Find4ViewController>());
}

void Login4ViewController::registBtnAction() {
    PushVC::pushVC(*this, std::make_shared<Regist4ViewController>());
}

void Login4ViewController::jumpVC(const platform::Notification& n) {
    const auto& url = n.object.text();
    // A notification whose object carries no text is ignored.
    if (!url) return;
    BusinessLogic::intoCallBackRoom(*this, *url, "orviclient://?");
}

void Login4ViewController::textFieldDidBeginEditing(platform::TextField& field) {
    // The address comparison is what makes the downcast valid: only these two fields are known to
    // be OVTextFieldImage, and any other field is left alone. The members are read directly so
    // that no view is created here.
    if (&field == userNameTextField_.get() || &field == passwordTextField_.get())
        static_cast<OVTextFieldImage&>(field).setLineColor(loginHex("cd3131"));
}

void Login4ViewController::textFieldDidEndEditing(platform::TextField& field) {
    if (&field == userNameTextField_.get() || &field == passwordTextField_.get())
        static_cast<OVTextFieldImage&>(field).setLineColor(loginHex("d8d8d8"));
}

// ---- Kept for the account screens ----------------------------------------------------------

void Login4ViewController::textDidChange(platform::TextField& field) {
    // A limit of 0 marks a field that is neither of the two and switches the cut off. Lengths are
    // in UTF-16 units, so an account of 18 units is cut to its first 15.
    size_t limit = &field == userNameTextField_.get() ? 15 : &field == passwordTextField_.get() ? 16 : 0;
    if (limit && platform::utf16Length(field.text()) > limit)
        field.setText(platform::substringUtf16(field.text(), {0, limit}));
}

void Login4ViewController::pwdChange(platform::Button& sender) {
    // The state is flipped first and then read, so a selected button means hidden text. Setting
    // the field before the flip would reverse that meaning.
    sender.setSelected(!sender.isSelected());
    passwordTextField()->setSecureTextEntry(sender.isSelected());
    passwordTextField()->becomeFirstResponder();
}

void Login4ViewController::fetchData(const OVURLRoomInfoModel& model) {
    // Without a room id nothing happens at all: the record is not kept either, because the return
    // comes before both calls.
    if (!model.room_id || model.room_id->empty()) return;
    BusinessLogic::setTempRoomM(*this, model);
    BusinessLogic::search(*this, *model.room_id);
}

void Login4ViewController::showAlertController(const std::string& message) {
    // Closes the keyboard before the alert is presented. The alert's title is a single space, so
    // only the message is readable, and its one button uses the Cancel style.
    view()->endEditing(true);
    auto alert =
        OVAlertController::alertControllerWithTitle(" ", message, platform::AlertControllerStyle::Alert);
    auto ok = OVAlertAction::actionWithTitle(localizedString("确定"), platform::AlertActionStyle::Cancel);
    ok->setTextColor(loginHex("cd3131"));
    alert->addAction(ok);
    presentViewController(alert, true);
}
