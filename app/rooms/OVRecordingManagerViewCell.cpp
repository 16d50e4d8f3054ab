/*
 * Builds one row of the recordings list and lays it out once, in the constructor. The texts start
 * empty and the share block unset; the list sets them whenever it hands out the cell, so a reused
 * cell keeps its views and constraints and changes only its content.
 */
#include "app/rooms/OVRecordingManagerViewCell.h"

#include "app/common/OVChangeLogoManager.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

#include <cmath>

OVRecordingManagerViewCell::OVRecordingManagerViewCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {
    contentView()->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    whiteBag_ = platform::View::create();
    whiteBag_->setBackgroundColor(platform::Color::white());
    titleL_ = platform::Label::create();
    titleL_->setTextColor(Extend::colorWithHexString("333333"));
    titleL_->setFont(platform::Font::systemFont(16));
    timeL_ = platform::Label::create();
    timeL_->setTextColor(Extend::colorWithHexString("999999"));
    timeL_->setFont(platform::Font::systemFont(12));
    shareBtn_ = platform::Button::create(platform::ButtonType::Custom);
    shareBtn_->setImage(platform::Image::named("分享-列表"));
    shareBtn_->setIdentifier("recShare");
    shareBtn_->addTarget(this, &OVRecordingManagerViewCell::shareBtnAction,
                         platform::ControlEventTouchUpInside);
    contentView()->addSubview(whiteBag_);
    whiteBag_->addSubview(titleL_);
    whiteBag_->addSubview(timeL_);
    // Added after the title, so the button lies above it where a long title reaches the card's
    // right end.
    whiteBag_->addSubview(shareBtn_);
    // Decided once, when the cell is built; a hidden button still keeps its place in the layout.
    if (OVChangeLogoManager::shareInstance().isChange()) shareBtn_->setHidden(true);

    whiteBag_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().equalTo(contentView()).offset(10);
        // Trailing and bottom offsets are negative to move inwards: a content view 375 wide gives
        // a card 355 wide.
        m.trailing().equalTo(contentView()).offset(-10);
        m.top().equalTo(contentView()).offset(5);
        m.bottom().equalTo(contentView()).offset(-5);
    });
    // One line of the title's font: what places the time below it.
    titleL_->setText("Ag");
    // Rounded up so that the line is not cut. A measured 19.1 becomes 20, and the time then starts
    // at 7 + 20 + 6 = 33 below the card's top.
    const double titleHeight = std::ceil(titleL_->intrinsicContentSize().height);
    // Clears the measuring sample, so that it never shows as a title.
    titleL_->setText("");
    titleL_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().equalTo(whiteBag_).offset(10);
        m.trailing().equalTo(whiteBag_).offset(-10);
        m.top().equalTo(whiteBag_).offset(7);
        m.height().equalTo(titleHeight);
    });
    timeL_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().equalTo(titleL_);
        m.top().equalTo(titleL_, platform::LayoutAttribute::Bottom).offset(6);
    });
    shareBtn_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.width().height().equalTo(44.0);
        m.trailing().centerY().equalTo(whiteBag_);
    });
}

void OVRecordingManagerViewCell::shareBtnAction() {
    if (shareBtnActionBlock) shareBtnActionBlock();
}
