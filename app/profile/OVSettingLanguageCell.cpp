/*
 * Builds a table row from a white bar, a name label and a mark button, and leaves the text and the
 * picture to whoever fills the row. The constructor runs the layout, which reaches the subviews
 * through accessors that make each one on first call, so a built cell already has all three and
 * keeps them when it is reused.
 */
#include "app/profile/OVSettingLanguageCell.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"

OVSettingLanguageCell::OVSettingLanguageCell(std::string reuseIdentifier)
    : platform::TableViewCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    creatLayout();
}

const std::shared_ptr<platform::View>& OVSettingLanguageCell::bgView() {
    if (!bgView_) {
        bgView_ = platform::View::create();
        bgView_->setBackgroundColor(platform::Color::white());
    }
    return bgView_;
}

const std::shared_ptr<platform::Label>& OVSettingLanguageCell::titleLB() {
    if (!titleLB_) {
        titleLB_ = platform::Label::create();
        titleLB_->setTextColor(Extend::colorWithHexString("333333"));
        titleLB_->setFont(platform::Font::systemFont(15));
    }
    return titleLB_;
}

const std::shared_ptr<platform::Button>& OVSettingLanguageCell::changeBtn() {
    if (!changeBtn_) {
        changeBtn_ = platform::Button::create(platform::ButtonType::Custom);
        // Only shows which language is chosen: a finger on it chooses the row, as on the row's name.
        changeBtn_->setUserInteractionEnabled(false);
        changeBtn_->setIdentifier("languageMark");
    }
    return changeBtn_;
}

void OVSettingLanguageCell::creatLayout() {
    selectionStyle = platform::TableViewCellSelectionStyle::None;
    contentView()->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    auto& content = contentView();
    // The bar holds both the label and the mark, so these two are placed against it and move with
    // it.
    content->addSubview(bgView());
    bgView()->addSubview(titleLB());
    bgView()->addSubview(changeBtn());
    // Only the height is fixed, not the bottom: 5 above plus 44 of bar use 49 of the 54 that
    // OVSettingLanguageController gives a row, so 5 stay free below and neighbouring bars stand 10
    // apart.
    bgView()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().right().equalTo(content).inset(10);
        make.top().equalTo(content).offset(5);
        make.height().equalTo(44);
    });
    titleLB()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().equalTo(bgView()).offset(10);
        make.centerY().equalTo(bgView());
    });
    changeBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{18, 18});
        make.right().equalTo(bgView()).offset(-10);
        make.centerY().equalTo(bgView());
    });
}
