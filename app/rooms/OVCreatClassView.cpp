/*
 * Builds form rows in two phases: each create() makes the object, then a separate call makes its
 * subviews and pins them to the row. The two time rows share one build and differ only in the
 * arrow's inset and in the tap handler that OVCreatClassTimeVIew adds afterwards. The text field
 * subclasses adjust layout by overriding the rectangles the field asks for, not by moving
 * subviews.
 */
#include "app/rooms/OVCreatClassView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

using platform::Rect;

namespace {

// Returns a new label on each call, because a label can sit in only one row at a time.
std::shared_ptr<platform::Label> caption() {
    auto label = platform::Label::create();
    label->setFont(platform::Font::systemFont(15));
    label->setTextColor(Extend::colorWithHexString("333333"));
    return label;
}

}  // namespace

// ---- OVCreatTextFieldView ----------------------------------------------------------------------

Rect OVCreatTextFieldView::textRectForBounds(const Rect& bounds) const {
    // Moves the left edge in and narrows by the same amount, so the right edge stays put: bounds
    // 200 wide at x 0 give x 15 and width 185, still ending at 200.
    return {{bounds.x() + kTextInset, bounds.y()}, {bounds.width() - kTextInset, bounds.height()}};
}

Rect OVCreatTextFieldView::rightViewRectForBounds(const Rect& bounds) const {
    // The height serves as the width too: bounds of 200 × 44 give a 44 × 44 square at x 156. The
    // origin of the bounds is not added, so the result is relative to 0.
    return {{bounds.width() - bounds.height(), 0}, {bounds.height(), bounds.height()}};
}

// ---- OVCreatClassView --------------------------------------------------------------------------

std::shared_ptr<OVCreatClassView> OVCreatClassView::create() {
    auto row = std::make_shared<OVCreatClassView>();
    // Only this call fills leftL_ and rightField_; on a row made straight from the constructor
    // both accessors return null.
    row->build();
    return row;
}

OVCreatClassView::OVCreatClassView() {
    setBackgroundColor(platform::Color::white());
}

void OVCreatClassView::build() {
    leftL_ = caption();
    addSubview(leftL_);
    rightField_ = OVCreatTextFieldView::create();
    rightField_->setFont(platform::Font::systemFont(14));
    rightField_->setTextColor(Extend::colorWithHexString("666666"));
    rightField_->setTextAlignment(platform::TextAlignment::Right);
    addSubview(rightField_);
    leftL_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().bottom().equalTo(*this);
        make.left().equalTo(*this).offset(10);
        make.width().equalTo(100);
    });
    // The field starts where the caption ends, so it takes up what is left: in a row 375 wide it
    // runs from 110 to 365.
    rightField_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().bottom().equalTo(*this);
        make.left().equalTo(leftL_, platform::LayoutAttribute::Right);
        make.right().equalTo(*this).offset(-10);
    });
}

// ---- Time rows ---------------------------------------------------------------------------------

std::shared_ptr<OVCreatClassTimeLongView> OVCreatClassTimeLongView::create() {
    auto row = std::make_shared<OVCreatClassTimeLongView>();
    row->build(-10);
    return row;
}

void OVCreatClassTimeLongView::build(double imageRightInset) {
    setBackgroundColor(platform::Color::white());
    leftL_ = caption();
    addSubview(leftL_);
    rightField_ = platform::TextField::create();
    rightField_->setFont(platform::Font::systemFont(15));
    rightField_->setTextColor(Extend::colorWithHexString("666666"));
    // The value is for display only; the form writes it by code and the tap belongs to the button.
    rightField_->setEnabled(false);
    addSubview(rightField_);
    btn_ = platform::Button::create();
    btn_->setImage(platform::Image::named("进入"));
    const double screenWidth = platform::Screen::main().bounds().width();
    // The left inset pushes the image to the last 40 points of the button. On a 375 wide screen it
    // is 335, and a right inset of -10 lets the image area reach 10 past the button's edge, from
    // 335 to 385; -20 takes it to 395.
    btn_->setImageEdgeInsets({0, screenWidth - 40, 0, imageRightInset});
    // Added last so that it lies above the caption and the field and receives the taps.
    addSubview(btn_);

    leftL_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().equalTo(*this).offset(10);
        make.centerY().equalTo(*this);
    });
    btn_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.right().equalTo(*this).offset(-10);
        make.centerY().equalTo(*this);
        make.width().equalTo(screenWidth);
        make.height().equalTo(40);
    });
    // Only the right edge is fixed, so a longer value grows towards the caption.
    rightField_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.right().equalTo(*this).offset(-30);
        make.centerY().equalTo(*this);
    });
}

std::shared_ptr<OVCreatClassTimeVIew> OVCreatClassTimeVIew::create() {
    auto row = std::make_shared<OVCreatClassTimeVIew>();
    row->build(-20);
    // The row owns the button and the button keeps this action, so a strong capture would form a
    // cycle and the row would never be freed.
    std::weak_ptr<OVCreatClassTimeVIew> weak = row;
    row->btn()->addAction(
        [weak](platform::Control&) {
            if (auto self = weak.lock()) self->didBtnAction();
        },
        platform::ControlEventTouchUpInside);
    return row;
}

void OVCreatClassTimeVIew::didBtnAction() {
    // Calling an empty std::function throws, so a tap before setBtnBlock has to be ignored here.
    if (btnBlock_) btnBlock_();
}

// ---- OVTextFieldCreatClassImage ----------------------------------------------------------------

std::shared_ptr<OVTextFieldCreatClassImage> OVTextFieldCreatClassImage::create() {
    auto field = std::make_shared<OVTextFieldCreatClassImage>();
    field->setup(std::nullopt, std::string(), OVTextFieldImage::defaultPlaceholderColor());
    return field;
}

void OVTextFieldCreatClassImage::setFieldImageStyle(int64_t style) {
    OVTextFieldImage::setFieldImageStyle(style);
    // Other styles get only what the base class does; the left view below belongs to style 0.
    if (style != 0) return;
    setLeftView(platform::View::create(Rect{{0, 0}, {16, 44}}));
    setLeftViewMode(platform::TextFieldViewMode::Always);
}

Rect OVTextFieldCreatClassImage::leftViewRectForBounds(const Rect&) const {
    // The width of 0 overrides the 16 of the blank left view, so the text begins at 10 and not
    // after the view. The height comes from the frame, not from the bounds passed in.
    return {{10, 0}, {0, frame().height()}};
}
