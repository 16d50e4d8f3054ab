/*
 * Builds the controls and layout of the account forms and carries their requests from the tap to
 * the end of the wait. A screen creates its fields and buttons here, lays them out, and hands them
 * back to requestCode or submit when the user acts. Both give the request layer two callbacks: one
 * judges the reply through accepted and falls back to showRefusal, the other clears the waiting
 * state. storeSession stands apart and writes a sign-in reply to the user defaults and the
 * archive. The functions keep no state of their own; it lives in the screens and controls passed
 * in.
 */
#include "app/common/AccountFormSupport.h"

#include "app/common/ScreenNavigation.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/device/Device.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextRange.h"
#include "platform/ui/Window.h"

namespace orvi::accountform {

bool accepted(const std::optional<platform::Json>& reply) {
    return orvi::isAccepted(reply);
}

// Stays silent when there is no reply, so a failed connection shows nothing from here. The object
// test must come before find, and the string test before get_ref, which needs a string value.
void showRefusal(const std::optional<platform::Json>& reply) {
    if (!reply || !reply->is_object() || accepted(reply)) return;
    auto it = reply->find("errormsg");
    if (it != reply->end() && it->is_string() && !it->get_ref<const std::string&>().empty())
        PushVC::showMBProgressHUDInWindow(it->get_ref<const std::string&>());
}

// With lookUp false the literal is returned as it stands, so `chinese` must not be null.
std::string text(const char* chinese, bool lookUp) {
    return lookUp ? platform::localizedString(chinese) : std::string(chinese);
}

std::shared_ptr<OVTextFieldImage> box(const std::string& identifier, const std::string& placeholder) {
    auto field =
        OVTextFieldImage::create({}, std::nullopt, placeholder, Extend::colorWithHexString("999999"));
    field->setFieldImageStyle(0);
    field->setIdentifier(identifier);
    return field;
}

std::shared_ptr<OVPasswordTextFieldImage> passwordBox(const std::string& identifier,
                                                      const std::string& placeholder) {
    auto field = OVPasswordTextFieldImage::create({}, std::nullopt, placeholder, "眼睛", "眼睛-打开");
    field->setFieldImageStyle(0);
    field->setIdentifier(identifier);
    return field;
}

std::shared_ptr<OVCountDownButton> redCodeButton(OVButton::Action action) {
    auto button = OVCountDownButton::create({}, std::move(action));
    button->setTitle(platform::localizedString("获取验证码"));
    button->setTitleColor(platform::Color::white());
    // The greyer title goes with the grey picture set for the same state below.
    button->setTitleColor(Extend::colorWithHexString("666666"), platform::ControlStateDisabled);
    button->titleLabel()->setFont(platform::Font::systemFont(14));
    button->setBackgroundColor(platform::Color::clear());
    button->setBackgroundImage(platform::Image::named("验证码按钮-红"));
    button->setBackgroundImage(platform::Image::named("验证码按钮-红-点击"),
                               platform::ControlStateHighlighted);
    button->setBackgroundImage(platform::Image::named("验证码按钮-灰"), platform::ControlStateDisabled);
    // The button starts disabled and phoneEdited is what enables it, so a form has to route its
    // phone field's edits there.
    button->setEnabled(false);
    button->setIdentifier("codeBtn");
    return button;
}

void phoneEdited(platform::ViewController& screen, OVCountDownButton& codeButton, const std::string& phone,
                 bool lookUp) {
    // Counts UTF-16 units, not bytes: eleven full-width digits take 33 bytes in UTF-8 but still
    // count as 11. Only the length is tested, not whether the characters are digits.
    const size_t length = platform::utf16Length(phone);
    codeButton.setEnabled(length == 11);
    // A shorter number is still being typed, so it gets no message. The text is not cut, so each
    // further edit that leaves it above 11 shows the message again.
    if (length > 11) PushVC::showMBProgressHUD(screen, text("请输入正确的手机号", lookUp));
}

// In a content view 375 wide the phone field spans x 10 to 365 and y 16 to 60. The code button
// then spans x 245 to 365 and y 63 to 121, the code field x 10 to 240 and y 70 to 114, and the
// password field starts at y 124.
void layoutCodeRows(const std::shared_ptr<platform::View>& content, platform::View& phone,
                    platform::View& codeButton, platform::View& code, platform::View& password) {
    using platform::LayoutAttribute;
    phone.makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(content).offset(16);
        make.height().equalTo(44);
        make.left().equalTo(content).offset(10);
        make.right().equalTo(content).offset(-10);
    });
    codeButton.makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{120, 58});
        make.right().equalTo(phone);
        // 3 here and 10 for the code field put both on one centre line: the button is 14 higher
        // than the field, so it starts 7 earlier (63 + 29 = 70 + 22 = 92).
        make.top().equalTo(phone, LayoutAttribute::Bottom).offset(3);
    });
    code.makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().equalTo(phone);
        make.top().equalTo(phone, LayoutAttribute::Bottom).offset(10);
        make.height().equalTo(44);
        make.right().equalTo(codeButton, LayoutAttribute::Left).offset(-5);
    });
    password.makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(phone);
        make.centerX().equalTo(phone);
        // Hangs on the code field, not on the taller button, whose lower edge (121) ends 3 above
        // this row. A higher button would overlap it.
        make.top().equalTo(code, LayoutAttribute::Bottom).offset(10);
    });
}

void layoutMainButton(const std::shared_ptr<platform::View>& content, platform::View& button,
                      platform::View& phone, platform::View& above, double gap) {
    button.makeConstraints([&](platform::ConstraintMaker& make) {
        // `phone` should itself be centred in the content view: off the iPad the left and right
        // edges below already fix the button's centre, and the two have to agree.
        make.centerX().equalTo(phone);
        make.height().equalTo(64);
        make.top().equalTo(above, platform::LayoutAttribute::Bottom).offset(gap);
        if (platform::Device::current().idiom() == platform::DeviceIdiom::Pad) {
            make.width().equalTo(375);
        } else {
            make.left().equalTo(content).offset(10);
            make.right().equalTo(content).offset(-10);
        }
    });
}

std::shared_ptr<OVButton> mainButton(const std::string& title, const std::string& identifier,
                                     OVButton::Action action) {
    auto button = OVButton::initWithTarget(std::move(action));
    // The title is used as passed, so the caller looks it up first.
    button->setTitle(title);
    button->setBackgroundImage(platform::Image::named("注册按钮"));
    button->setTitleColor(platform::Color::white());
    button->titleLabel()->setFont(platform::Font::systemFont(16));
    button->setIdentifier(identifier);
    return button;
}

bool storeSession(const platform::Json& reply, const std::string& device) {
    auto session = RootClass::modelWithJSON(reply);
    // Leaves before the defaults are touched, so a reply that is no session keeps the earlier
    // phone number and flag.
    if (!session) return false;
    // Set before saveRoot, so the session is complete when it is written.
    session->device = device;
    RootClass::adepte(*session);
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    if (session->user_phone_num) {
        defaults.setObject(*session->user_phone_num, RootClass::kPhoneNumKey);
    } else {
        // Without this the previous user's number would stay and be filled in at the next sign-in,
        // since signing out reads the same key.
        defaults.removeObjectForKey(RootClass::kPhoneNumKey);
    }
    session->saveRoot();
    defaults.setBool(true, RootClass::kFirstLoginKey);
    return true;
}

void loadBarAwareView(platform::ViewController& screen) {
    orvi::common::loadBarAwareRoot(screen, 0);
}

// Does nothing when the root view is of another type, so loadBarAwareView must have made the root
// first.
void listBelowBar(platform::ViewController& screen, const std::shared_ptr<platform::ScrollView>& scroll) {
    if (auto root = std::dynamic_pointer_cast<orvi::common::BarAwareRootView>(screen.view()))
        root->list = scroll;
}

// Must follow the base's viewDidLoad: the picture views are held weakly and their accessors return
// null before it, yet they are used here unchecked. Both views stay in the tree without a picture,
// which lets the root's background colour show through.
void setUpPushedForm(LoginParentViewController& screen, const std::string& title) {
    listBelowBar(screen, screen.scrollView());
    screen.setTitle(title);
    orvi::common::setBackItem(screen);
    screen.bgImageView()->setImage(nullptr);
    screen.titleImage()->setImage(nullptr);
    screen.view()->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
}

void showBar(platform::ViewController& screen, bool shown, bool animated) {
    // The platform asks for hidden, the caller says shown, hence the negation.
    if (auto nav = screen.navigationController()) nav->setNavigationBarHidden(!shown, animated);
}

void submit(const std::shared_ptr<platform::ViewController>& screen, const std::shared_ptr<OVButton>& button,
            FormPost post) {
    screen->view()->endEditing(true);
    // Keeps a second tap from sending the form twice while the request runs.
    button->setEnabled(false);
    // Held weakly because the view tree owns the indicator; if it has gone by then, there is
    // nothing to hide.
    std::weak_ptr<platform::ProgressHUD> spinner =
        platform::ProgressHUD::showHUDAddedTo(screen->view(), true);
    // Errorcode 0 shows `success` and pops the screen; 2 with an "errormsg" shows that text and
    // leaves the form open with its input; no reply shows nothing here. The NetError is not looked
    // at.
    auto done = [screen, success = post.success](std::optional<platform::Json> reply,
                                                 std::optional<platform::NetError>) {
        if (accepted(reply)) {
            // Shown in the window because the screen is popped right after, and a message on its
            // view would go with it.
            PushVC::showMBProgressHUDInWindow(success);
            PushVC::backLastView(*screen);
        } else {
            showRefusal(reply);
        }
    };
    // The form is usable again whatever became of the request, a reply the layer kept included.
    auto end = OVBasePost::endingWait([spinner, button] {
        if (auto shown = spinner.lock()) shown->hideAnimated(true);
        button->setEnabled(true);
    });
    if (post.withSession) {
        OVBasePost::postWithParametersHasDeviceAndToken(post.body, post.url, std::move(done), std::move(end));
    } else {
        OVBasePost::postWithParameters(post.body, post.url, std::move(done), std::move(end));
    }
}

void requestCode(const std::shared_ptr<platform::ViewController>& screen,
                 const std::shared_ptr<OVCountDownButton>& codeButton, const std::string& phone,
                 const CodeRequest& request) {
    platform::Json body = {{"phone_num", phone}, {"function_type", request.functionType}};
    // Without an account index the key is left out of the body rather than sent as null.
    if (request.accountIndex) body["account_index"] = *request.accountIndex;
    // Stays empty without `progress`; lock then gives null, so one end callback serves both cases.
    std::weak_ptr<platform::ProgressHUD> spinner;
    if (request.progress) {
        screen->view()->endEditing(true);
        spinner = platform::ProgressHUD::showHUDAddedTo(screen->view(), true);
    }
    // The request does not keep the button alive: if the form has closed by the time of the reply,
    // the count-down is skipped.
    std::weak_ptr<OVCountDownButton> weakButton = codeButton;
    // Copied because `request` is a reference that may be gone when the reply arrives.
    const bool lookUp = request.lookUp;
    OVBasePost::postWithParametersHasDeviceAndToken(
        body, OVOutdoorApiManager::shareInstance().sendCodeMobile(),
        [weakButton, lookUp](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            if (!accepted(reply)) {
                showRefusal(reply);
                return;
            }
            if (auto button = weakButton.lock()) button->viewLocked();
            PushVC::showMBProgressHUDInWindow(text("发送成功，请稍后", lookUp));
        },
        OVBasePost::endingWait([spinner] {
            if (auto shown = spinner.lock()) shown->hideAnimated(true);
        }));
}

}  // namespace orvi::accountform
