/*
 * Builds a table row whose title and value field lie on a white band. The constructor makes the
 * three views through their lazy getters, puts them in the view tree and then ties them together
 * with constraints; pages reach the same views through those getters.
 */
#include "app/profile/OVPersonalAndInstutionCell.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"

OVPersonalAndInstutionCell::OVPersonalAndInstutionCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
    selectionStyle = platform::TableViewCellSelectionStyle::None;
    contentView()->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    contentView()->addSubview(whiteBg());
    whiteBg()->addSubview(leftL());
    whiteBg()->addSubview(rightL());
    whiteBg()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.edges().equalTo(contentView()).insets({5, 10, 5, 10});
    });
    leftL()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().equalTo(whiteBg()).offset(10);
        make.width().equalTo(150);
        make.height().centerY().equalTo(whiteBg());
    });
    rightL()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.trailing().equalTo(whiteBg()).offset(-10);
        // The title's width is fixed and the field takes the rest: in a cell 375 wide the band is
        // 355, and the field runs from 10 + 150 + 8 = 168 to 345, which makes it 177 wide.
        make.leading().equalTo(leftL(), platform::LayoutAttribute::Trailing).offset(8);
        make.height().centerY().equalTo(whiteBg());
    });
}

const std::shared_ptr<platform::View>& OVPersonalAndInstutionCell::whiteBg() {
    // Created on first use; once the constructor has run, this getter and the two below return the
    // views it installed, unless a setter has replaced the pointer.
    if (!whiteBg_) {
        whiteBg_ = platform::View::create();
        whiteBg_->setBackgroundColor(platform::Color::white());
    }
    return whiteBg_;
}

const std::shared_ptr<platform::Label>& OVPersonalAndInstutionCell::leftL() {
    if (!leftL_) {
        leftL_ = platform::Label::create();
        leftL_->setTextColor(Extend::colorWithHexString("333333"));
        leftL_->setFont(platform::Font::systemFont(15));
    }
    return leftL_;
}

const std::shared_ptr<platform::TextField>& OVPersonalAndInstutionCell::rightL() {
    if (!rightL_) {
        rightL_ = platform::TextField::create();
        rightL_->setTextColor(Extend::colorWithHexString("999999"));
        rightL_->setFont(platform::Font::systemFont(14));
        rightL_->setTextAlignment(platform::TextAlignment::Right);
    }
    return rightL_;
}
