/*
 * Configures a plain text field and a password variant of it. create() constructs the object and
 * then calls setup for the fonts, colours, left label and bottom line; a field made directly
 * through the constructor has none of these until setup is called. The password variant runs the
 * same setup, then adds an eye button as its right view, and passwordBtnAction flips between
 * hidden and shown text.
 */
#include "ui/controls/OVTextField.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Label.h"
#include "ui/controls/PlaceholderText.h"

using platform::Color;
using platform::Font;
using platform::Rect;

Color OVTextField::defaultPlaceholderColor() {
    return Extend::colorWithHexString("c9c9c9");
}

std::shared_ptr<OVTextField> OVTextField::create(Rect frame, const std::optional<std::string>& leftName,
                                                 const std::optional<std::string>& placeholder,
                                                 const Color& placeholderColor) {
    auto field = std::make_shared<OVTextField>(frame);
    field->setup(leftName, placeholder, placeholderColor);
    return field;
}

void OVTextField::setup(const std::optional<std::string>& leftName,
                        const std::optional<std::string>& placeholder, const Color& placeholderColor) {
    setBorderStyle(platform::TextBorderStyle::None);
    setBackgroundColor(Color::clear());
    setFont(Font::systemFont(16));
    setTextColor(Extend::colorWithHexString("333333"));
    // Uses the same 16-point size as the text, so the size does not change when typing replaces
    // the placeholder.
    setAttributedPlaceholder(placeholderText(placeholder, placeholderColor, Font::systemFont(16)));

    auto name = platform::Label::create();
    // A missing name becomes an empty label, so the left view is installed either way.
    name->setText(leftName.value_or(std::string()));
    name->setBackgroundColor(Color::clear());
    name->setTextColor(Color::white());
    name->setFont(Font::boldSystemFont(16));
    name->setAdjustsFontSizeToFitWidth(true);
    setLeftView(name);
    setLeftViewMode(platform::TextFieldViewMode::Always);

    auto line = platform::View::create();
    line->setBackgroundColor(Color::white(0.65, 1));
    addSubview(line);
    // Tied to the field's edges, so the line follows when the field is resized.
    line->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().trailing().bottom().equalTo(*this);
        make.height().equalTo(0.5);
    });
}

// The width is 0 for any bounds: a field 300 by 44 gives a rectangle 0 wide and 44 high. A larger
// width would make the label visible and push the text to the right.
Rect OVTextField::leftViewRectForBounds(const Rect& bounds) const {
    return {{0, 0}, {0, bounds.height()}};
}

// ---- OVPasswordTextField --------------------------------------------------------------------

std::shared_ptr<OVPasswordTextField> OVPasswordTextField::create(
    Rect frame, const std::optional<std::string>& leftName, const std::optional<std::string>& placeholder,
    const Color& placeholderColor, const std::string& normalImage, const std::string& highlightedImage) {
    auto field = std::make_shared<OVPasswordTextField>(frame);
    field->setup(leftName, placeholder, placeholderColor);
    // Kept because passwordBtnAction looks the images up by name again at each tap.
    field->normalImage_ = normalImage;
    field->highlightedImage_ = highlightedImage;
    auto eye = platform::Button::create(platform::ButtonType::Custom);
    eye->setImage(platform::Image::named(normalImage));
    eye->addTarget(field.get(), &OVPasswordTextField::passwordBtnAction, platform::ControlEventTouchUpInside);
    // Must agree with the image set above: normalImage stands for hidden text, and the first tap
    // therefore shows the text and the other image.
    field->setSecureTextEntry(true);
    field->setRightViewMode(platform::TextFieldViewMode::Always);
    field->setRightView(eye);
    return field;
}

// isSecureTextEntry() is the only record of the state, so code that changes it elsewhere must also
// change the eye's image. Hiding the text leaves the focus as it is.
void OVPasswordTextField::passwordBtnAction(platform::Button& sender) {
    if (isSecureTextEntry()) {
        setSecureTextEntry(false);
        sender.setImage(platform::Image::named(highlightedImage_));
        becomeFirstResponder();
    } else {
        setSecureTextEntry(true);
        sender.setImage(platform::Image::named(normalImage_));
    }
}

// A field 300 wide gives x = 270, and the square stays at the top whatever the field's height.
Rect OVPasswordTextField::rightViewRectForBounds(const Rect& bounds) const {
    return {{bounds.width() - 30, 0}, {30, 30}};
}
