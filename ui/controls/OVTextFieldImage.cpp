/*
 * Configures a text field with optional icons at its sides and a coloured bottom line, plus a
 * password variant. setup forwards to setupLeftImageName, which does the styling and creates
 * line_; setFieldImageStyle and setLineColor then adjust that line, so they belong after it. Both
 * kinds of eye button lead to toggleSecureKeepingText, which flips the secure state and returns
 * whether the text is now visible, and each passwordBtnAction turns that answer into the button's
 * look.
 */
#include "ui/controls/OVTextFieldImage.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/ImageView.h"
#include "ui/controls/PlaceholderText.h"
#include "ui/popups/OVButton.h"

using platform::Color;
using platform::Rect;

Color OVTextFieldImage::defaultPlaceholderColor() {
    return Extend::colorWithHexString("c9c9c9");
}

std::shared_ptr<OVTextFieldImage> OVTextFieldImage::create(Rect frame,
                                                           const std::optional<std::string>& leftName,
                                                           const std::optional<std::string>& placeholder,
                                                           const Color& placeholderColor) {
    auto field = std::make_shared<OVTextFieldImage>(frame);
    field->setup(leftName, placeholder, placeholderColor);
    return field;
}

// Here leftName is the name of an image, not text to show. No right image is passed, so setup
// leaves the right view alone.
void OVTextFieldImage::setup(const std::optional<std::string>& leftName,
                             const std::optional<std::string>& placeholder, const Color& placeholderColor) {
    setupLeftImageName(leftName, std::nullopt, placeholder, placeholderColor);
}

void OVTextFieldImage::setupLeftImageName(const std::optional<std::string>& leftName,
                                          const std::optional<std::string>& rightName,
                                          const std::optional<std::string>& placeholder,
                                          const Color& placeholderColor) {
    setBorderStyle(platform::TextBorderStyle::None);
    setBackgroundColor(Color::clear());
    setFont(platform::Font::systemFont(15));
    setTextColor(Extend::colorWithHexString("333333"));
    setAttributedPlaceholder(placeholderText(placeholder, placeholderColor, platform::Font::systemFont(15)));
    // Without a name the present left view stays as it is; nothing is removed. The same holds for
    // the right side below.
    if (leftName) {
        auto icon = platform::ImageView::create(platform::Image::named(*leftName));
        icon->setContentMode(platform::ContentMode::Left);
        setLeftView(icon);
        setLeftViewMode(platform::TextFieldViewMode::Always);
    }
    if (rightName) {
        auto icon = platform::ImageView::create(platform::Image::named(*rightName));
        icon->setContentMode(platform::ContentMode::Right);
        setRightView(icon);
        setRightViewMode(platform::TextFieldViewMode::Always);
    }
    // A repeated setup replaces the line. Otherwise the old one would stay on screen, and
    // setLineColor would reach only the newest.
    if (line_) line_->removeFromSuperview();
    line_ = platform::View::create();
    line_->setBackgroundColor(Extend::colorWithHexString("d8d8d8"));
    addSubview(line_);
    line_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().trailing().bottom().equalTo(*this);
        make.height().equalTo(1);
    });
}

// Style 0 is a white box with slightly rounded corners and no visible line; other values give a
// clear field with a d8d8d8 line. Call it after setup, which sets a clear background and a new
// grey line and would undo the colours of style 0.
void OVTextFieldImage::setFieldImageStyle(int64_t style) {
    fieldImageStyle_ = style;
    if (style != 0) {
        setBackgroundColor(Color::clear());
        setLineColor(Extend::colorWithHexString("d8d8d8"));
        return;
    }
    layer().cornerRadius = 3;
    setBackgroundColor(Color::white());
    setLineColor(Color::clear());
    // An empty view serves as padding: leftViewRectForBounds gives it 8 points in this style, so
    // the text does not touch the box's edge.
    setLeftView(platform::View::create());
    setLeftViewMode(platform::TextFieldViewMode::Always);
}

// Before setup there is no line, and the call does nothing.
void OVTextFieldImage::setLineColor(const Color& color) {
    if (line_) line_->setBackgroundColor(color);
}

// The width follows the stored style: 8 points of padding for style 0, 30 for an icon otherwise.
Rect OVTextFieldImage::leftViewRectForBounds(const Rect& bounds) const {
    return {{0, 0}, {fieldImageStyle_ == 0 ? 8.0 : 30.0, bounds.height()}};
}

// A field 320 wide puts the right view at x = 290, over the full height.
Rect OVTextFieldImage::rightViewRectForBounds(const Rect& bounds) const {
    return {{bounds.width() - 30, 0}, {30, bounds.height()}};
}

// Leaves the secure state unchanged. The eye starts unselected, which matches a field that is
// already secure, so the caller turns secure entry on.
void OVTextFieldImage::setPwdBtn(std::shared_ptr<platform::Image> normal,
                                 std::shared_ptr<platform::Image> selected) {
    auto eye = OVButton::initWithTarget(this, &OVTextFieldImage::passwordBtnAction);
    eye->setImage(std::move(normal));
    eye->setImage(std::move(selected), platform::ControlStateSelected);
    eye->setIdentifier("showPassword");
    setRightView(eye);
    setRightViewMode(platform::TextFieldViewMode::Always);
}

// The text is copied out before the field is emptied, then put back once the mode has changed, so
// the new mode starts with freshly set text. The result is the state before the call: a secure
// field returns true, meaning that its text can now be read.
bool OVTextFieldImage::toggleSecureKeepingText() {
    bool wasSecure = isSecureTextEntry();
    setKeyboardType(platform::KeyboardType::ASCIICapable);
    std::string kept = text();
    setText("");
    setSecureTextEntry(!wasSecure);
    setText(kept);
    return wasSecure;
}

void OVTextFieldImage::passwordBtnAction(platform::Button& sender) {
    // Selected means visible, so the eye shows its selected image while the text can be read.
    sender.setSelected(toggleSecureKeepingText());
}

// ---- OVPasswordTextFieldImage ---------------------------------------------------------------

Color OVPasswordTextFieldImage::defaultPlaceholderColor() {
    return Extend::colorWithHexString("999999");
}

std::shared_ptr<OVPasswordTextFieldImage> OVPasswordTextFieldImage::create(
    Rect frame, const std::optional<std::string>& leftName, const std::optional<std::string>& placeholder,
    const Color& placeholderColor, const std::string& normalImage, const std::string& highlightedImage) {
    auto field = std::make_shared<OVPasswordTextFieldImage>(frame);
    field->setup(leftName, placeholder, placeholderColor);
    field->normalImage_ = normalImage;
    field->highlightedImage_ = highlightedImage;
    auto eye = platform::Button::create(platform::ButtonType::Custom);
    eye->setImage(platform::Image::named(normalImage));
    eye->setIdentifier("showPassword");
    // Registered through the base class's member, so a tap reaches the version below by virtual
    // dispatch; passwordBtnAction has to be virtual in the base for that.
    eye->addTarget(static_cast<OVTextFieldImage*>(field.get()), &OVTextFieldImage::passwordBtnAction,
                   platform::ControlEventTouchUpInside);
    // Pairs with normalImage, the picture for hidden text, so the first tap switches to
    // highlightedImage.
    field->setSecureTextEntry(true);
    field->setRightViewMode(platform::TextFieldViewMode::Always);
    field->setRightView(eye);
    return field;
}

// This eye was given an image for the normal state only, so the picture itself is replaced instead
// of the selected flag.
void OVPasswordTextFieldImage::passwordBtnAction(platform::Button& sender) {
    bool nowVisible = toggleSecureKeepingText();
    sender.setImage(platform::Image::named(nowVisible ? highlightedImage_ : normalImage_));
}

// Leaves 15 points free at the right edge: a field 320 wide puts the eye from x = 275 to 305.
Rect OVPasswordTextFieldImage::rightViewRectForBounds(const Rect& bounds) const {
    return {{bounds.width() - 45, 0}, {30, bounds.height()}};
}
