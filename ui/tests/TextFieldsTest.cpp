// The shared text fields: placeholders, the two looks, side views, the eye buttons and the
// password row of the class cells.
#include "foundation/tests/ImageAssets.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "ui/controls/OVCellPwdTextFieldView.h"
#include "ui/controls/OVTextField.h"
#include "ui/controls/OVTextFieldImage.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using platform::Color;
using platform::Rect;

// Checks the shared text fields and the password row built for class cells. The fixtures supply
// named images and a visible window; each test creates a field, lays it out and compares its side
// views, text area and colours. The eye tests then tap the button on the right and follow three
// things together: secure entry, the eye's image and the text, which must survive both directions.
// The password row adds a save button in the same place as the eye, so its tests also follow
// editing, the save block and the hint shown for an empty password.
Color placeholderColour(const platform::TextField& field) {
    auto runs = field.attributedPlaceholder().runs();
    EXPECT_EQ(runs.size(), 1u);  // one colour over the whole text
    return runs.empty() ? Color::clear() : runs.front().attributes.foregroundColor.value_or(Color::clear());
}

class TextFieldsTest : public ::testing::Test {
protected:
    // Every image has its own name, and the eye tests use the name to tell which state is shown.
    // Being declared before window_, the images are in place first and outlast the window.
    orvi::ImageAssets assets_{{{"账号", Color::red(), {20, 20}},
                               {"眼睛", Color::blue(), {20, 12}},
                               {"眼睛-打开", Color::green(), {20, 12}}}};
    std::shared_ptr<platform::Window> window_ = [] {
        auto w = platform::Window::create();
        w->makeKeyAndVisible();
        return w;
    }();
};

TEST_F(TextFieldsTest, PlaceholderColours) {
    auto image = OVTextFieldImage::create({{0, 0}, {300, 44}}, "账号", "请输入手机号");
    auto password = OVPasswordTextFieldImage::create({{0, 0}, {300, 44}}, std::nullopt, "请输入密码", "眼睛",
                                                     "眼睛-打开");
    auto library =
        OVPasswordTextField::create({{0, 0}, {300, 44}}, "密码", "请输入密码", "眼睛", "眼睛-打开");
    EXPECT_EQ(placeholderColour(*image), Extend::colorWithHexString("c9c9c9"));
    // This field type has a darker placeholder than the other two, so the colour cannot be a
    // single shared constant.
    EXPECT_EQ(placeholderColour(*password), Extend::colorWithHexString("999999"));
    EXPECT_EQ(placeholderColour(*library), Extend::colorWithHexString("c9c9c9"));
    EXPECT_EQ(image->attributedPlaceholder().runs().front().attributes.font, platform::Font::systemFont(15));
    EXPECT_EQ(library->attributedPlaceholder().runs().front().attributes.font,
              platform::Font::systemFont(16));
    EXPECT_EQ(image->attributedPlaceholder().string(), "请输入手机号");

    // No placeholder given: none shown, the field still takes text.
    auto nickname = OVTextFieldImage::create({{0, 0}, {300, 44}}, std::nullopt, std::nullopt);
    EXPECT_FALSE(nickname->isShowingPlaceholder());
    // The missing placeholder must not affect input, so the field goes into a window and is typed
    // into as a user would.
    window_->addSubview(nickname);
    EXPECT_TRUE(nickname->typeText("小明"));
    EXPECT_EQ(nickname->text(), "小明");
}

TEST_F(TextFieldsTest, BoxAndIconLooks) {
    // Both fields are created with the same image and placeholder, so the differences checked
    // below come from the style alone: 0 for the box, 1 for the icon.
    auto box = OVTextFieldImage::create({{0, 0}, {300, 44}}, "账号", "手机号");
    auto icon = OVTextFieldImage::create({{0, 50}, {300, 44}}, "账号", "手机号");
    window_->addSubview(box);
    window_->addSubview(icon);
    box->setFieldImageStyle(0);
    icon->setFieldImageStyle(1);
    window_->layoutIfNeeded();

    // In the box look the text starts 8 points in, in place of the 30-point icon column.
    EXPECT_EQ(box->textRectForBounds(box->bounds()).minX(), 8);
    EXPECT_EQ(box->backgroundColor(), Color::white());
    EXPECT_EQ(box->layer().cornerRadius, 3);
    EXPECT_EQ(box->line()->backgroundColor(), Color::clear());
    EXPECT_FALSE(std::dynamic_pointer_cast<platform::ImageView>(box->leftView()));  // the image is dropped
    // Style 0 discards the image view, and a later style 1 has nothing to bring back. A field that
    // should show its icon must therefore not pass through style 0.
    box->setFieldImageStyle(1);
    EXPECT_FALSE(std::dynamic_pointer_cast<platform::ImageView>(box->leftView()));  // and does not come back

    EXPECT_EQ(icon->backgroundColor(), Color::clear());
    EXPECT_EQ(icon->leftView()->frame(), (Rect{{0, 0}, {30, 44}}));
    EXPECT_EQ(std::dynamic_pointer_cast<platform::ImageView>(icon->leftView())->contentMode(),
              platform::ContentMode::Left);
    // The text begins where the 30-point icon column ends, so the two cannot overlap.
    EXPECT_EQ(icon->textRectForBounds(icon->bounds()).minX(), 30);
    EXPECT_EQ(icon->line()->backgroundColor(), Extend::colorWithHexString("d8d8d8"));
    // The line is 1 point high along the bottom edge: 44 − 1 = 43.
    EXPECT_EQ(icon->line()->frame(), (Rect{{0, 43}, {300, 1}}));
    EXPECT_EQ(icon->font(), platform::Font::systemFont(15));
    EXPECT_EQ(icon->textColor(), Extend::colorWithHexString("333333"));

    // A right image sits in the last 30 points; a name that finds no image shows nothing.
    auto both = std::make_shared<OVTextFieldImage>(Rect{{0, 100}, {200, 40}});
    both->setupLeftImageName("无此图", "账号", "验证码", Color::gray());
    window_->addSubview(both);
    window_->layoutIfNeeded();
    // An unknown name still yields an image view, only with no image in it. The cast result is
    // used directly, so the view itself has to exist.
    EXPECT_FALSE(std::dynamic_pointer_cast<platform::ImageView>(both->leftView())->image());
    // The column is 30 points wide at the right edge: 200 − 30 = 170.
    EXPECT_EQ(both->rightView()->frame(), (Rect{{170, 0}, {30, 40}}));
    EXPECT_EQ(std::dynamic_pointer_cast<platform::ImageView>(both->rightView())->contentMode(),
              platform::ContentMode::Right);
}

TEST_F(TextFieldsTest, PasswordEyesKeepTheTypedText) {
    auto field =
        OVPasswordTextFieldImage::create({{0, 0}, {300, 44}}, std::nullopt, "新密码", "眼睛", "眼睛-打开");
    window_->addSubview(field);
    window_->layoutIfNeeded();
    EXPECT_TRUE(field->isSecureTextEntry());
    // The eye stops 15 points short of the right edge: 300 − 30 − 15 = 255.
    EXPECT_EQ(field->rightView()->frame(), (Rect{{255, 0}, {30, 44}}));
    auto eye = std::dynamic_pointer_cast<platform::Button>(field->rightView());
    ASSERT_TRUE(eye);
    EXPECT_EQ(eye->currentImage()->name(), "眼睛");
    field->typeText("abc123");

    platform::touch::tap(*eye);
    EXPECT_FALSE(field->isSecureTextEntry());
    // Switching secure entry off must not empty the field; the same text is checked again after
    // switching back.
    EXPECT_EQ(field->text(), "abc123");
    EXPECT_EQ(field->keyboardType(), platform::KeyboardType::ASCIICapable);
    EXPECT_EQ(eye->currentImage()->name(), "眼睛-打开");
    // Unlike the eye of OVTextFieldImage, this one stays unselected while the password is visible,
    // so code must not read the state from isSelected().
    EXPECT_FALSE(eye->isSelected());  // this eye shows its state in its image only
    platform::touch::tap(*eye);
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_EQ(field->text(), "abc123");
    EXPECT_EQ(eye->currentImage()->name(), "眼睛");
}

TEST_F(TextFieldsTest, LibraryFieldHidesItsNameAndTogglesWithoutClearing) {
    auto field = OVPasswordTextField::create({{0, 0}, {300, 44}}, "密码", "请输入密码", "眼睛", "眼睛-打开");
    window_->addSubview(field);
    window_->layoutIfNeeded();
    auto name = std::dynamic_pointer_cast<platform::Label>(field->leftView());
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "密码");
    // The name is kept in a label of zero width, so it takes no room and the text starts at 0.
    EXPECT_EQ(name->frame().width(), 0);
    EXPECT_EQ(field->textRectForBounds(field->bounds()).minX(), 0);
    EXPECT_EQ(field->rightView()->frame(), (Rect{{270, 0}, {30, 30}}));
    // The line is picked out by its grey among the subviews. The search needs subviews() to return
    // the same container on each call, as iterators from different containers may not be compared.
    auto line = std::find_if(field->subviews().begin(), field->subviews().end(),
                             [](auto& v) { return v->backgroundColor() == Color::white(0.65, 1); });
    // Stops the test when no line was found, before the end iterator would be dereferenced.
    ASSERT_NE(line, field->subviews().end());
    EXPECT_EQ((*line)->frame(), (Rect{{0, 43.5}, {300, 0.5}}));  // the thin line

    // The text is set by code and not typed, so the focus checked after the tap comes from the eye
    // button.
    field->setText("secret");
    auto eye = std::dynamic_pointer_cast<platform::Button>(field->rightView());
    platform::touch::tap(*eye);
    EXPECT_FALSE(field->isSecureTextEntry());
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(eye->currentImage()->name(), "眼睛-打开");
    // This field uses the default keyboard, where the two image fields in the other eye tests
    // switch to the ASCII one.
    EXPECT_EQ(field->keyboardType(), platform::KeyboardType::Default);
    platform::touch::tap(*eye);
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_EQ(field->text(), "secret");
    EXPECT_EQ(eye->currentImage()->name(), "眼睛");
}

TEST_F(TextFieldsTest, ImageFieldEyeMirrorsTheStateInItsSelection) {
    auto field = OVTextFieldImage::create({{0, 0}, {300, 44}}, "账号", "密码");
    field->setFieldImageStyle(1);
    field->setSecureTextEntry(true);
    // The first image stands for hidden text and the second for visible text. Secure entry was
    // switched on before, so the eye starts in the hidden state.
    field->setPwdBtn(platform::Image::named("眼睛"), platform::Image::named("眼睛-打开"));
    window_->addSubview(field);
    window_->layoutIfNeeded();
    auto eye = std::dynamic_pointer_cast<OVButton>(field->rightView());
    ASSERT_TRUE(eye);
    // The eye fills the last 30 points at the full height of 44, without the 15-point gap of
    // OVPasswordTextFieldImage.
    EXPECT_EQ(eye->frame(), (Rect{{270, 0}, {30, 44}}));
    EXPECT_EQ(eye->backgroundColor(), Color::clear());
    field->typeText("pass");
    platform::touch::tap(*eye);
    EXPECT_FALSE(field->isSecureTextEntry());
    // Here selected means that the password is visible, the opposite of isSecureTextEntry(); both
    // must change on every tap.
    EXPECT_TRUE(eye->isSelected());
    EXPECT_EQ(eye->currentImage()->name(), "眼睛-打开");
    EXPECT_EQ(field->keyboardType(), platform::KeyboardType::ASCIICapable);
    platform::touch::tap(*eye);
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_FALSE(eye->isSelected());
    EXPECT_EQ(field->text(), "pass");
}

// Adds a laid-out password row to the window of the base fixture. The window and images come from
// member initialisers, so they are ready before SetUp runs. The row sits at y 300, but the frames
// compared in the tests are relative to the row or its own subviews.
class PasswordRowTest : public TextFieldsTest {
protected:
    void SetUp() override {
        row_ = OVCellPwdTextFieldView::create();
        window_->addSubview(row_);
        row_->makeConstraints([&](platform::ConstraintMaker& make) {
            make.left().equalTo(20);
            make.top().equalTo(300);
            make.size().equalTo(platform::Size{300, 54});
        });
        window_->layoutIfNeeded();
    }
    // Returns an empty string when no hint is on the window, so comparing with "" is the check
    // that nothing was shown.
    std::string hudText() {
        auto hud = platform::ProgressHUD::HUDForView(*window_);
        return hud ? hud->labelText() : "";
    }
    std::shared_ptr<OVCellPwdTextFieldView> row_;
};

TEST_F(PasswordRowTest, LayoutAndShowHide) {
    // The capsule leaves 5 points free above and below: 54 − 2 × 5 = 44, with half of that as its
    // radius.
    EXPECT_EQ(row_->bkgView()->frame(), (Rect{{0, 5}, {300, 44}}));
    EXPECT_EQ(row_->bkgView()->layer().cornerRadius, 22);
    EXPECT_EQ(row_->btn()->frame(), (Rect{{256, 5}, {44, 44}}));
    // The eye and the save button share one place, so exactly one of them should be visible at a
    // time. Which one depends on the view style and on whether the field is being edited.
    EXPECT_EQ(row_->doneBtn()->frame(), row_->btn()->frame());
    // The field runs from 10 to 256, where the buttons begin, so text never passes under them: 256
    // − 10 = 246.
    EXPECT_EQ(row_->textField()->frame(), (Rect{{10, 0}, {246, 54}}));
    EXPECT_FALSE(row_->btn()->isHidden());
    EXPECT_TRUE(row_->doneBtn()->isHidden());
    EXPECT_EQ(row_->textField()->returnKeyType(), platform::ReturnKeyType::Done);

    row_->setText("1234");
    EXPECT_TRUE(row_->textField()->isSecureTextEntry());
    platform::touch::tap(*row_->btn());
    EXPECT_FALSE(row_->textField()->isSecureTextEntry());
    EXPECT_TRUE(row_->btn()->isSelected());
    platform::touch::tap(*row_->btn());
    EXPECT_TRUE(row_->textField()->isSecureTextEntry());

    // Style 1 brings up the save button even though the field is not being edited.
    row_->setViewStyle(1);
    EXPECT_TRUE(row_->btn()->isHidden());
    EXPECT_FALSE(row_->doneBtn()->isHidden());
}

TEST_F(PasswordRowTest, SavingRulesForTheButtonAndTheReturnKey) {
    // Without a block the save button does nothing, even with text.
    row_->textField()->typeText("abcd");
    EXPECT_TRUE(row_->btn()->isHidden());  // editing: the save button takes its place
    EXPECT_FALSE(row_->doneBtn()->isHidden());
    platform::touch::tap(*row_->doneBtn());
    // Without a block the tap has no effect at all: editing goes on and no hint appears.
    EXPECT_TRUE(row_->textField()->isEditing());
    EXPECT_EQ(hudText(), "");

    std::vector<std::string> saved;
    row_->setPwdBlock([&](const std::string& p) { saved.push_back(p); });
    // The block is now set, so the empty text is the only thing that keeps the next tap from
    // saving.
    row_->setText("");
    platform::touch::tap(*row_->doneBtn());  // empty: a hint, editing goes on
    EXPECT_EQ(hudText(), "请输入密码");
    EXPECT_TRUE(saved.empty());
    EXPECT_FALSE(row_->doneBtn()->isHidden());
    EXPECT_TRUE(row_->textField()->isEditing());

    row_->textField()->typeText("8888");
    EXPECT_TRUE(row_->textField()->pressReturn());  // the same as the save button
    EXPECT_EQ(saved, (std::vector<std::string>{"8888"}));
    // A successful save ends editing, which gives the place back to the eye.
    EXPECT_FALSE(row_->textField()->isEditing());
    EXPECT_FALSE(row_->btn()->isHidden());
    EXPECT_TRUE(row_->doneBtn()->isHidden());

    // Typing starts editing again and adds to the text kept after the save: "8888" + "9" =
    // "88889".
    EXPECT_TRUE(row_->textField()->typeText("9"));
    EXPECT_FALSE(row_->doneBtn()->isHidden());
    EXPECT_EQ(row_->textField()->text(), "88889");
    // The hint from the empty attempt is still on the window and would receive the next tap
    // instead of the save button.
    platform::ProgressHUD::hideAllHUDsForView(*window_, false);  // the hint takes touches while it shows
    platform::touch::tap(*row_->doneBtn());
    EXPECT_EQ(saved, (std::vector<std::string>{"8888", "88889"}));
}

}  // namespace
