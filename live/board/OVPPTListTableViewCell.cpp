/*
 * Lays out one list row and keeps its colour in line with the selected state. The constructor
 * creates both subviews through their getters, constrains them and adds the bottom line, so a new
 * row only needs its picture and text.
 */
#include "live/board/OVPPTListTableViewCell.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "ui/extensions/UIView+AddLine.h"

using platform::ConstraintMaker;
using platform::LayoutAttribute;

std::shared_ptr<OVPPTListTableViewCell> OVPPTListTableViewCell::initWithStyle(
    platform::TableViewCellStyle style, std::string reuseIdentifier) {
    return std::make_shared<OVPPTListTableViewCell>(style, std::move(reuseIdentifier));
}

OVPPTListTableViewCell::OVPPTListTableViewCell(platform::TableViewCellStyle style,
                                               std::string reuseIdentifier)
    : platform::TableViewCell(style, std::move(reuseIdentifier)) {
    const auto background = Extend::colorWithHexString("eeeeee");
    setBackgroundColor(background);
    contentView()->setBackgroundColor(background);
    // Turns off the built-in highlight, leaving the colour change in setSelected as the mark of
    // selection.
    selectionStyle = platform::TableViewCellSelectionStyle::None;
    // The getters create headImage_ and content_ here, ahead of the constraints that use the
    // members directly.
    contentView()->addSubview(headImage());
    contentView()->addSubview(content());
    const auto& box = *contentView();
    headImage_->makeConstraints([&](ConstraintMaker& make) {
        make.width().equalTo(18);
        make.height().equalTo(22);
        make.left().equalTo(box).offset(6);
        make.centerY().equalTo(box);
    });
    content_->makeConstraints([&](ConstraintMaker& make) {
        make.height().equalTo(21);
        make.centerY().equalTo(box);
        // The name starts 6 + 18 + 8 = 32 points from the left and ends 8 before the right edge,
        // so its width follows the row's.
        make.left().equalTo(headImage_, LayoutAttribute::Right).offset(8);
        make.right().equalTo(box).offset(-8);
    });
    AddLine::addBottomLineWithColor(*this, Extend::colorWithHexString("D8D8D8"), 0.5);
}

const std::shared_ptr<platform::ImageView>& OVPPTListTableViewCell::headImage() {
    if (!headImage_) headImage_ = platform::ImageView::create();
    return headImage_;
}

const std::shared_ptr<platform::Label>& OVPPTListTableViewCell::content() {
    if (!content_) {
        content_ = platform::Label::create();
        content_->setFont(platform::Font::systemFont(15));
        content_->setTextColor(Extend::colorWithHexString("333333"));
        content_->setLineBreakMode(platform::LineBreakMode::TruncateMiddle);
    }
    return content_;
}

void OVPPTListTableViewCell::setSelected(bool selected, bool animated) {
    platform::TableViewCell::setSelected(selected, animated);
    // Runs for deselection too, so "eeeeee" has to match the constructor's colour, or a deselected
    // row would differ from a fresh one. The animated flag does not reach this change.
    contentView()->setBackgroundColor(Extend::colorWithHexString(selected ? "d8d8d8" : "eeeeee"));
}
