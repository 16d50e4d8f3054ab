/*
 * Builds the row once, then restyles it in place: the factory creates the field and button, and
 * later style calls change only their look, size and stored block. A tap travels from the button
 * through a weak reference to buttonAction, which calls the block held at that moment. The members
 * only observe the two subviews, so each use locks them first.
 */
#include "app/shell/OVLoginTextField.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"

namespace {
platform::Color rowWhite() {
    return platform::Color::white().withAlpha(0.7);
}
}  // namespace

std::shared_ptr<OVLoginTextField> OVLoginTextField::initWithFrame(platform::Rect frame,
                                                                  const std::string& placeholder,
                                                                  int64_t style, ButtonBlock block) {
    auto row = std::make_shared<OVLoginTextField>(frame);
    // Runs after make_shared because it takes weak_from_this, which is still empty inside the
    // constructor.
    row->creatContent();
    row->setBackgroundColor(rowWhite());
    // Copied, since the original is moved on below; for a style outside 0 to 4 this copy is the
    // block that stays in force.
    row->buttonBlock = block;
    row->setLoginTextFieldStyle(style, placeholder, std::move(block));
    return row;
}

void OVLoginTextField::creatContent() {
    auto field = platform::TextField::create();
    field->setBackgroundColor(platform::Color::clear());
    addSubview(field);
    field->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().bottom().equalTo(*this);
        make.left().equalTo(*this).offset(15);
        // Leaves 45 free at the right: 40 for the small button, its margin of 2 and a gap of 3.
        make.right().equalTo(*this).offset(-45);
    });
    textField_ = field;

    std::weak_ptr<platform::View> weak = weak_from_this();
    auto button = OVCountDownButton::create({}, [weak](platform::Control&) {
        if (auto self = std::static_pointer_cast<OVLoginTextField>(weak.lock())) self->buttonAction();
    });
    button->setBackgroundColor(Extend::colorWithHexString("00a8ff"));
    button->titleLabel()->setFont(platform::Font::systemFont(14));
    button->setTitleColor(platform::Color::white());
    // Half the fixed height of 40, so the 40-wide button is a circle and the 90-wide one a
    // capsule.
    button->layer().cornerRadius = 20;
    addSubview(button);
    button_ = button;
    sizeButton(40);
}

void OVLoginTextField::sizeButton(double width) {
    auto button = button_.lock();
    if (!button) return;
    // Remade rather than added to, so a change from 40 to 90 leaves no second, conflicting width.
    button->remakeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{width, 40});
        make.centerY().equalTo(*this);
        make.right().equalTo(*this).offset(-2);
    });
}

void OVLoginTextField::setLoginTextFieldStyle(int64_t style, const std::string& placeholder,
                                              ButtonBlock block) {
    loginTextFieldStyle_ = style;
    setBackgroundColor(rowWhite());
    auto field = textField_.lock();
    auto button = button_.lock();
    if (!field || !button) return;
    field->setPlaceholder(placeholder);
    // Undoes what an earlier style left: going from 2 to 4 must show the button again, and from 1
    // to 2 must end secure entry.
    field->setSecureTextEntry(false);
    button->setHidden(false);
    switch (style) {
        case 0:
        case 1:
            buttonBlock = std::move(block);
            field->setEnabled(true);
            field->setSecureTextEntry(style == 1);
            button->setTitle("");
            button->setBackgroundImage(platform::Image::named("btn_last"));
            sizeButton(40);
            break;
        case 2:
            buttonBlock = std::move(block);
            field->setEnabled(true);
            button->setHidden(true);
            break;
        case 3:
        case 4:
            buttonBlock = std::move(block);
            field->setEnabled(style == 4);
            button->setBackgroundImage(nullptr);
            sizeButton(90);
            if (style == 3) {
                setBackgroundColor(Extend::colorWithHexString("c8c8c8"));
                field->setTextColor(Extend::colorWithHexString("646464"));
            }
            break;
        default:
            break;
    }
}

void OVLoginTextField::buttonAction() {
    auto button = button_.lock();
    auto field = textField_.lock();
    // The block takes the button by reference, so without one nothing runs; a missing field only
    // means empty text.
    if (buttonBlock && button) buttonBlock(*button, field ? field->text() : std::string());
}

void OVLoginTextField::layoutSubviews() {
    platform::View::layoutSubviews();
    layer().cornerRadius = bounds().height() / 2;
}
