// What the registration, forgotten-password and phone-binding forms share: the style-0 input
// boxes, the red code button, the phone-length rule of the code button, the SMS-code request with
// its count-down, and the progress indicator around a request.
//
// A reply counts as accepted only when it is a JSON object whose "errorcode" is 0 (D12): the
// request layer also hands 2 and 200002 on, which are refusals for these forms. The SMS-code
// request starts the count-down and shows "发送成功，请稍后" only then.
#pragma once

#include "app/common/LoginParentViewController.h"
#include "platform/json/Json.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/OVCountDownButton.h"
#include "ui/controls/OVTextFieldImage.h"

#include <memory>
#include <optional>
#include <string>

namespace orvi::accountform {

// True for a JSON object whose "errorcode" (number or numeric text) is 0.
bool accepted(const std::optional<platform::Json>& reply);
// For a refusal the request layer passed on (2, 200002): its "errormsg" in the window, when it
// has one. Nothing for an accepted reply or none.
void showRefusal(const std::optional<platform::Json>& reply);

// A white input box (style 0) with the placeholder in 999999, named by `identifier`.
std::shared_ptr<OVTextFieldImage> box(const std::string& identifier, const std::string& placeholder);
// The same with secure entry and the eye button ("眼睛" hidden, "眼睛-打开" shown).
std::shared_ptr<OVPasswordTextFieldImage> passwordBox(const std::string& identifier,
                                                      const std::string& placeholder);

// The code button of registration and forgotten password: "获取验证码", white title (666666
// disabled), system font 14, clear background, the pictures "验证码按钮-红", "验证码按钮-红-点击",
// "验证码按钮-灰"; disabled.
std::shared_ptr<OVCountDownButton> redCodeButton(OVButton::Action action);

// The phone field's editing rule: exactly 11 characters enable the code button, any other length
// disables it, and more than 11 also show "请输入正确的手机号" (looked up when `lookUp`) on the
// screen.
void phoneEdited(platform::ViewController& screen, OVCountDownButton& codeButton, const std::string& phone,
                 bool lookUp);

// The SMS-code request: {phone_num, function_type[, account_index]} with the stored session's
// user_device and user_token. With `progress` editing ends and the indicator shows on the screen's
// view until the completion. An accepted reply starts the count-down and shows the window message
// "发送成功，请稍后" (also when the screen has gone); anything else leaves the button as it is.
struct CodeRequest {
    std::string functionType;
    std::optional<std::string> accountIndex;
    bool progress = true;
    bool lookUp = true;  // the success text through the strings table
};
void requestCode(const std::shared_ptr<platform::ViewController>& screen,
                 const std::shared_ptr<OVCountDownButton>& codeButton, const std::string& phone,
                 const CodeRequest& request);

// The rows registration and forgotten password share, in the content view: the phone field 16
// below the top, 44 high, 10 inside; the code button 120 × 58 on its right edge, 3 below it; the
// code field 10 below the phone field, 5 left of the button; the password field as the phone
// field, 10 below the code field.
void layoutCodeRows(const std::shared_ptr<platform::View>& content, platform::View& phone,
                    platform::View& codeButton, platform::View& code, platform::View& password);
// A form's main button: centred on the phone field, 64 high, `gap` below `above`, 375 wide on an
// iPad and otherwise 10 inside the content view.
void layoutMainButton(const std::shared_ptr<platform::View>& content, platform::View& button,
                      platform::View& phone, platform::View& above, double gap);
// The main button of registration and forgotten password: the title on "注册按钮", white, 16.
std::shared_ptr<OVButton> mainButton(const std::string& title, const std::string& identifier,
                                     OVButton::Action action);

// Keeps a union-id sign-in: the session made from the reply with `device`, its nested user filled,
// the phone number under "UserDefaultPhoneNum", the archive written and "firstLogin5" set.
// False (nothing stored) when the reply is no session.
bool storeSession(const platform::Json& reply, const std::string& device);

// A root view that keeps the form's scroll view clear of an opaque navigation bar (the platform
// lays a screen's view under its bar): loadBarAwareView in loadView, listBelowBar once the base
// has made its scroll view.
void loadBarAwareView(platform::ViewController& screen);
void listBelowBar(platform::ViewController& screen, const std::shared_ptr<platform::ScrollView>& scroll);

// Sends a form (registration, password reset): editing ends, `button` is disabled and the
// progress indicator shown; the completion (which holds the screen until it has run) removes the
// indicator, on an accepted reply shows `success` in the window and pops the screen, and enables
// the button again. With `withSession` the stored session's user_device and user_token are added.
struct FormPost {
    std::string url;
    platform::Json body;
    bool withSession = false;
    std::string success;
};
void submit(const std::shared_ptr<platform::ViewController>& screen, const std::shared_ptr<OVButton>& button,
            FormPost post);

// A control action calling `method` on the screen while it lives.
template <class T>
platform::Control::Action bound(T& screen, void (T::*method)()) {
    std::weak_ptr<platform::ViewController> weak = screen.weak_from_this();
    return [weak, method](platform::Control&) {
        if (auto self = std::static_pointer_cast<T>(weak.lock())) ((*self).*method)();
    };
}

// Sends the field's editing changes to the screen's TextFieldDidChange while the screen lives.
template <class T>
void forwardEdits(T& screen, platform::TextField& field) {
    std::weak_ptr<platform::ViewController> weak = screen.weak_from_this();
    field.addAction(
        [weak](platform::Control& c) {
            if (auto self = std::static_pointer_cast<T>(weak.lock()))
                self->TextFieldDidChange(static_cast<platform::TextField&>(c));
        },
        platform::ControlEventEditingChanged);
}

// A pushed form's frame (after the base's viewDidLoad): the title, the back item, no background
// or title picture, the background f8f8f8, the scroll view clear of the bar.
void setUpPushedForm(LoginParentViewController& screen, const std::string& title);
// The navigation bar shown while the form appears and hidden again while it disappears.
void showBar(platform::ViewController& screen, bool shown, bool animated);

// The text through the strings table, or as written.
std::string text(const char* chinese, bool lookUp);

}  // namespace orvi::accountform
