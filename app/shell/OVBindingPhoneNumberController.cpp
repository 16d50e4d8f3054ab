/*
 * Shows a form for a phone number and an SMS code and turns it into a signed-in session with two
 * requests in a row. viewDidLoad() builds the views through getters that create them on demand,
 * then lays them out. sureBtnAction() checks the number and posts it with the nickname and union
 * id; an accepted reply leads to signIn(), which posts the union id with a new device id, stores
 * the session and asks for the tab bar. The nickname and union id must be set before the confirm
 * button is used, since neither is checked here.
 */
#include "app/shell/OVBindingPhoneNumberController.h"

#include "app/common/AccountFormSupport.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/device/UIDevice+OVDevice.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/tools/OVCommonTools.h"
#include "foundation/tools/RandomUuid.h"
#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "live/tools/URLQuery.h"
#include "platform/core/NotificationCenter.h"
#include "platform/device/Device.h"
#include "platform/ui/Constraints.h"

#include <algorithm>
#include <array>

namespace form = orvi::accountform;

namespace {
platform::Color bindingHex(std::string_view text) {
    return Extend::colorWithHexString(text);
}

// The devices whose screens have a notch (and the simulator): a 88-point title bar.
bool bindingNotched() {
    // The names are compared whole: "iPhone X" does not take in longer names that begin with it,
    // so each device needs its own entry.
    static constexpr std::array<std::string_view, 4> kNotched = {"iPhone X", "iPhone XR", "iPhone XS Max",
                                                                 "Simulator"};
    const std::string type = OVDevice::getDeviceType(platform::Device::current());
    return std::find(kNotched.begin(), kNotched.end(), type) != kNotched.end();
}
}  // namespace

// ---- Views ---------------------------------------------------------------------------------

const std::shared_ptr<platform::View>& OVBindingPhoneNumberController::titleView() {
    // Created on the first call and handed out from the member afterwards. The other getters work
    // the same way, so layout and actions share one object per view and may call them in any
    // order.
    if (!titleView_) {
        titleView_ = platform::View::create();
        titleView_->setBackgroundColor(platform::Color::white());
    }
    return titleView_;
}

const std::shared_ptr<platform::Label>& OVBindingPhoneNumberController::titleLB() {
    if (!titleLB_) {
        titleLB_ = platform::Label::create();
        titleLB_->setText("绑定手机 ");
        titleLB_->setFont(platform::Font::systemFont(18));
        titleLB_->setTextColor(bindingHex("333333"));
        titleLB_->setTextAlignment(platform::TextAlignment::Center);
    }
    return titleLB_;
}

const std::shared_ptr<platform::Label>& OVBindingPhoneNumberController::explainLB() {
    if (!explainLB_) {
        explainLB_ = platform::Label::create();
        explainLB_->setText("依据《网络安全法》，为保障您的帐号安全和正\n常使用，请帮定手机号");
        explainLB_->setFont(platform::Font::systemFont(12));
        explainLB_->setTextColor(bindingHex("666666"));
        explainLB_->setTextAlignment(platform::TextAlignment::Center);
        // Leaves room for the line break inside the text, whose second half stands on its own
        // line.
        explainLB_->setNumberOfLines(2);
    }
    return explainLB_;
}

const std::shared_ptr<OVTextFieldImage>& OVBindingPhoneNumberController::acount() {
    if (!acount_) acount_ = form::box("acount", "请输入手机号码");
    return acount_;
}

const std::shared_ptr<OVTextFieldImage>& OVBindingPhoneNumberController::Code() {
    if (!code_) code_ = form::box("Code", "请输入验证码");
    return code_;
}

const std::shared_ptr<OVCountDownButton>& OVBindingPhoneNumberController::codeBtn() {
    if (!codeBtn_) {
        codeBtn_ =
            OVCountDownButton::create({}, form::bound(*this, &OVBindingPhoneNumberController::sendCodes));
        codeBtn_->setTitle("获取验证码");
        codeBtn_->setTitleColor(platform::Color::white());
        codeBtn_->setBackgroundWithNormalColor(bindingHex("cd3131"), bindingHex("e44040"));
        // The grey ground belongs to the disabled state, which sureBtnAction() sets while the
        // registration is running.
        codeBtn_->setBackgroundImage(Util::imageWithColor(bindingHex("999999")),
                                     platform::ControlStateDisabled);
        codeBtn_->layer().cornerRadius = 3;
        codeBtn_->setIdentifier("codeBtn");
    }
    return codeBtn_;
}

const std::shared_ptr<OVRedButton>& OVBindingPhoneNumberController::sureBtn() {
    if (!sureBtn_) {
        sureBtn_ =
            OVRedButton::initWithTarget(form::bound(*this, &OVBindingPhoneNumberController::sureBtnAction));
        sureBtn_->setTitle("确定");
        sureBtn_->setTitleColor(platform::Color::white());
        sureBtn_->titleLabel()->setFont(platform::Font::systemFont(16));
        sureBtn_->setIdentifier("sureBtn");
    }
    return sureBtn_;
}

// ---- Life cycle ----------------------------------------------------------------------------

void OVBindingPhoneNumberController::viewDidLoad() {
    LoginParentViewController::viewDidLoad();
    // The parent class's two pictures are cleared, so that the plain ground and this screen's own
    // title bar take their place.
    bgImageView()->setImage(nullptr);
    titleImage()->setImage(nullptr);
    view()->setBackgroundColor(bindingHex("f8f8f8"));
    auto content = contentView();
    content->setBackgroundColor(bindingHex("f8f8f8"));
    content->addSubview(titleView());
    titleView()->addSubview(titleLB());
    for (const std::shared_ptr<platform::View>& v :
         {std::shared_ptr<platform::View>(explainLB()), std::shared_ptr<platform::View>(acount()),
          std::shared_ptr<platform::View>(codeBtn()), std::shared_ptr<platform::View>(Code()),
          std::shared_ptr<platform::View>(sureBtn())})
        content->addSubview(v);
    // Must come after the views are added: the constraints tie them to each other and to the
    // content view, which needs a common ancestor.
    creatLayout();
}

void OVBindingPhoneNumberController::creatLayout() {
    auto content = contentView();
    using platform::LayoutAttribute;
    // Asked once, so that the bar's height and the title's offset follow the same answer.
    const bool notch = bindingNotched();
    titleView()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().left().right().equalTo(content);
        make.height().equalTo(notch ? 88 : 64);
    });
    // The title starts 34 points above the bar's lower edge in both cases: 88 - 54 with a notch,
    // 64 - 30 without. Change the two pairs together.
    titleLB()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.width().equalTo(300);
        make.centerX().equalTo(*titleView());
        make.top().equalTo(*titleView()).offset(notch ? 54 : 30);
    });
    // No width or height is set, so the label takes its size from its text. Its top lies at 108
    // points with a notch and at 84 without.
    explainLB()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.centerX().equalTo(content);
        make.top().equalTo(*titleView(), LayoutAttribute::Bottom).offset(20);
    });
    acount()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(*explainLB(), LayoutAttribute::Bottom).offset(18);
        make.height().equalTo(44);
        make.left().equalTo(content).offset(10);
        make.right().equalTo(content).offset(-10);
    });
    codeBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{120, 44});
        make.right().equalTo(*acount());
        make.top().equalTo(*acount(), LayoutAttribute::Bottom).offset(10);
    });
    // The field takes what the code button leaves over. In a content view 375 points wide, the
    // button spans 245 to 365 and the field 10 to 230, which keeps the gap of 15.
    Code()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().equalTo(*acount());
        make.top().equalTo(*acount(), LayoutAttribute::Bottom).offset(10);
        make.height().equalTo(44);
        make.right().equalTo(*codeBtn(), LayoutAttribute::Left).offset(-15);
    });
    // The centre and the two side insets agree only because the phone field has the same 10-point
    // insets; changing them on one of the two alone makes the constraints conflict.
    sureBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.height().equalTo(*acount());
        make.centerX().equalTo(*acount());
        make.top().equalTo(*codeBtn(), LayoutAttribute::Bottom).offset(36);
        make.left().equalTo(content).offset(10);
        make.right().equalTo(content).offset(-10);
    });
    // The lower edge hangs on the controller's view and not on the confirm button, so the content
    // reaches the bottom however high the controls end.
    content->makeConstraints([&](platform::ConstraintMaker& make) { make.bottom().equalTo(*view()); });
}

// ---- Actions -------------------------------------------------------------------------------

void OVBindingPhoneNumberController::sendCodes() {
    // Passes the phone text as typed. shared_from_this() requires the controller to be owned by a
    // shared_ptr, as the sign-in screen creates it.
    form::requestCode(
        shared_from_this(), codeBtn(), acount()->text(),
        {.functionType = "4", .accountIndex = std::nullopt, .progress = false, .lookUp = false});
}

void OVBindingPhoneNumberController::sureBtnAction() {
    if (!OVCommonTools::isValidateMobile(acount()->text())) {
        PushVC::showMBProgressHUD(*this, "请输入有效的手机号");
        return;
    }
    // No new code can be requested while the registration is running; the callback given to
    // endingWait() enables the button again. The early return above comes before this line, so an
    // invalid number leaves the button usable.
    codeBtn()->setEnabled(false);
    // A nickname with a malformed escape has no decoded form; it is sent as it stands.
    auto decoded = orvi::percentDecode(nickName_);
    // A nickname "%E5%BC%A0" is sent as "张", while "100%" has an incomplete escape and goes out
    // unchanged.
    const platform::Json body = {{"user_phone_num", acount()->text()},
                                 {"code", Code()->text()},
                                 {"user_nickname", decoded ? *decoded : nickName_},
                                 {"user_unionid", userUnionid_}};
    // The callbacks hold this strong pointer, so the controller lives until the request layer lets
    // go of them, even if the screen has gone by then.
    auto self = std::static_pointer_cast<OVBindingPhoneNumberController>(shared_from_this());
    OVBasePost::postWithParameters(
        body, OVOutdoorApiManager::shareInstance().userRegiseter(),
        [self](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            // The error argument stays unnamed because the outcome is judged from the reply alone;
            // a request without a reply relies on accepted() turning the empty value down.
            if (!form::accepted(reply)) {
                form::showRefusal(reply);
                return;
            }
            // Registration stores no session; that comes from this second request, which may start
            // only after the service has accepted the union id with the phone number.
            self->signIn();
        },
        OVBasePost::endingWait([self] { self->codeBtn()->setEnabled(true); }));
}

void OVBindingPhoneNumberController::signIn() {
    // A new id is made for each sign-in. The same value goes into the request and into
    // storeSession(), so the stored session names the device the service was told about.
    const std::string device = orvi::randomUuid();
    auto self = std::static_pointer_cast<OVBindingPhoneNumberController>(shared_from_this());
    OVBasePost::postWithParameters(
        {{"user_unionid", userUnionid_}, {"user_device", device}},
        OVOutdoorApiManager::shareInstance().userLoginURL(),
        [self, device](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            if (!form::accepted(reply)) {
                form::showRefusal(reply);
                return;
            }
            // The reply is dereferenced here, which depends on the accepted() check above. If
            // storing fails, the method stops without a root switch or a success text.
            if (!form::storeSession(*reply, device)) return;
            // Closes the keyboard while this view is still on screen, before the root switch is
            // requested.
            self->view()->endEditing(true);
            platform::NotificationCenter::defaultCenter().post("changeRootViewController",
                                                               "TabBarController");
            // Shown in the window, because this controller's own view is about to be replaced by
            // the new root.
            PushVC::showMBProgressHUDInWindow("登录成功");
        });
}
