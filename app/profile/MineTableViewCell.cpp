/*
 * Fills a table row from a record through the image view and text label that the base cell
 * provides. A second icon view and label are created on first request and placed by setupUI.
 * Neither the constructor nor setMineModel calls setupUI or writes to that second pair.
 */
#include "app/profile/MineTableViewCell.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"

MineTableViewCell::MineTableViewCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
    textLabel()->setFont(platform::Font::systemFont(15));
    textLabel()->setTextColor(Extend::colorWithHexString("333333"));
}

void MineTableViewCell::setMineModel(const MineModel& model) {
    // An empty name sets a null image instead of looking one up, so a reused cell does not keep
    // the icon of the row it showed before.
    imageView()->setImage(model.iconImage.empty() ? nullptr : platform::Image::named(model.iconImage));
    textLabel()->setText(model.desc);
}

const std::shared_ptr<platform::ImageView>& MineTableViewCell::iconImageView() {
    if (!iconImageView_) iconImageView_ = std::make_shared<platform::ImageView>();
    return iconImageView_;
}

const std::shared_ptr<platform::Label>& MineTableViewCell::descLabel() {
    if (!descLabel_) {
        descLabel_ = std::make_shared<platform::Label>();
        descLabel_->setFont(platform::Font::systemFont(15));
        descLabel_->setTextColor(Extend::colorWithHexString("202020"));
    }
    return descLabel_;
}

void MineTableViewCell::setupUI() {
    auto content = contentView();
    content->addSubview(iconImageView());
    content->addSubview(descLabel());
    iconImageView()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{25, 25});
        make.left().equalTo(content).offset(8);
        make.centerY().equalTo(content);
    });
    descLabel()->makeConstraints([&](platform::ConstraintMaker& make) {
        // The text starts 53 from the content's left edge: 8 of margin, 25 of icon and 20 of gap.
        make.left().equalTo(*iconImageView(), platform::LayoutAttribute::Right).offset(20);
        make.centerY().equalTo(content);
        make.height().equalTo(21);
    });
}
