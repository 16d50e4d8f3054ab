/*
 * Builds the title and button as the field's side views and reports taps through didBlock_. The
 * row changes no list itself: its owner chooses the state with setIsSub, and rightBtnAction hands
 * that state back together with the row. The constructor gives the button no image, so setIsSub
 * has to run before the row is shown.
 */
#include "ui/controls/OVTextRightBtn.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "ui/controls/PlaceholderText.h"

using platform::Font;

OVTextRightBtn::OVTextRightBtn(platform::Rect frame) : platform::TextField(frame) {
    setFont(Font::systemFont(14));
    setTextColor(Extend::colorWithHexString("666666"));

    titleLB_ = platform::Label::create();
    titleLB_->setFont(Font::systemFont(15));
    titleLB_->setTextColor(Extend::colorWithHexString("333333"));
    titleLB_->setText(platform::localizedString("添加助教"));
    rightBtn_ = OVButton::initWithTarget(this, &OVTextRightBtn::rightBtnAction);

    setLeftView(titleLB_);
    setLeftViewMode(platform::TextFieldViewMode::Always);
    setRightView(rightBtn_);
    setRightViewMode(platform::TextFieldViewMode::Always);
    setTextAlignment(platform::TextAlignment::Right);
    setAttributedPlaceholder(placeholderText(platform::localizedString("可添加一位助教协助"),
                                             Extend::colorWithHexString("999999"), Font::systemFont(14)));
}

void OVTextRightBtn::setIsSub(bool sub) {
    isSub_ = sub;
    rightBtn_->setImage(platform::Image::named(sub ? "减少" : "添加"));
    rightBtn_->setIdentifier(sub ? "assistantRemove" : "assistantAdd");
}

void OVTextRightBtn::rightBtnAction() {
    // Without a block the tap does nothing.
    if (didBlock_) didBlock_(*this, isSub_);
}

platform::Rect OVTextRightBtn::leftViewRectForBounds(const platform::Rect& bounds) const {
    return {{10, 0}, {80, bounds.height()}};
}

// In bounds of 300 by 44 the button starts at 300 − 44 = 256 and is 44 points square.
platform::Rect OVTextRightBtn::rightViewRectForBounds(const platform::Rect& bounds) const {
    return {{bounds.width() - bounds.height(), 0}, {bounds.height(), bounds.height()}};
}
