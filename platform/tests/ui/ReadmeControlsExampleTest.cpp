// A worked example of the controls: a form and its test (platform/ui/README.md points here).
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
// A sign-in form keeps its button enabled only while both fields hold text, and the test below
// drives it as a user would. Edits in either field lead to changed(), which updates the button; a
// tap on the button or return in the password field leads to send(). That ends editing, covers the
// form with a progress HUD and then calls the submit callback. The form must be owned by a
// shared_ptr, because send() passes shared_from_this() to the HUD.
class SignInForm : public platform::View, public platform::TextFieldDelegate {
public:
    // Receives the phone number first, then the password; it may be left unset, in which case
    // send() only shows the progress.
    std::function<void(const std::string&, const std::string&)> submit;
    std::shared_ptr<platform::TextField> phone = platform::TextField::create(platform::Rect{20, 20, 335, 44});
    std::shared_ptr<platform::TextField> password =
        platform::TextField::create(platform::Rect{20, 74, 335, 44});
    std::shared_ptr<platform::Button> login =
        platform::Button::create(platform::ButtonType::Custom, platform::Rect{20, 140, 335, 44});
    SignInForm() {
        phone->setPlaceholder("手机号");
        phone->setDelegate(this);
        password->setSecureTextEntry(true);
        password->setDelegate(this);
        login->setTitle("登录");
        login->setTitleColor(platform::Color::lightGray(), platform::ControlStateDisabled);
        // Both fields start empty and changed() runs only on edits, so the disabled state has to
        // be set here.
        login->setEnabled(false);
        addSubview(phone);
        addSubview(password);
        addSubview(login);
        phone->addTarget(this, &SignInForm::changed, platform::ControlEventEditingChanged);
        password->addTarget(this, &SignInForm::changed, platform::ControlEventEditingChanged);
        login->addTarget(this, &SignInForm::send, platform::ControlEventTouchUpInside);
    }
    bool textFieldShouldChangeCharacters(platform::TextField& f, platform::TextRange r,
                                         const std::string& s) override {
        if (&f != phone.get()) return true;
        // Computes the length after the edit: current minus replaced plus inserted, in UTF-16
        // units. With 11 digits present, one more gives 11 − 0 + 1 = 12 and is refused, while
        // replacing one gives 11 and passes.
        return platform::utf16Length(f.text()) - r.length + platform::utf16Length(s) <= 11;
    }
    bool textFieldShouldReturn(platform::TextField& f) override {
        // Return bypasses the button, so its enabled state is checked here to keep an incomplete
        // form from being sent.
        if (&f == password.get() && login->isEnabled()) send();
        return true;
    }

private:
    void changed() { login->setEnabled(!phone->text().empty() && !password->text().empty()); }
    void send() {
        endEditing(true);
        auto hud = platform::ProgressHUD::showHUDAddedTo(shared_from_this(), true);
        hud->setLabelText("登录中");
        if (submit) submit(phone->text(), password->text());
    }
};

}  // namespace

TEST(SignInForm, TypesSubmitsAndShowsProgress) {
    auto window = platform::Window::create();
    auto form = std::make_shared<SignInForm>();
    window->setContentView(form);
    window->makeKeyAndVisible();
    std::vector<std::string> sent;
    form->submit = [&](const std::string& p, const std::string& w) { sent.push_back(p + "/" + w); };

    form->phone->typeText("138001380001234");  // the field keeps 11 digits
    EXPECT_EQ(form->phone->text(), "13800138000");
    // The password is still empty, so the button shows its disabled colour.
    EXPECT_EQ(form->login->titleLabel()->textColor(), platform::Color::lightGray());
    form->password->typeText("secret");  // moves the focus; enables the button
    EXPECT_TRUE(form->login->isEnabled());

    form->password->pressReturn();
    EXPECT_EQ(sent, std::vector<std::string>{"13800138000/secret"});
    EXPECT_FALSE(form->password->isEditing());
    EXPECT_EQ(platform::ProgressHUD::HUDForView(*form)->labelText(), "登录中");
    platform::touch::tap(*form->login);  // the HUD now covers the form
    EXPECT_EQ(sent.size(), 1u);
}
