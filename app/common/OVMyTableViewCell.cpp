/*
 * Builds a row from its nib and arranges a title, a subtitle and an arrow on a rounded card.
 * Registration gives the table a factory; waking from the nib moves the outlets into the content
 * view, then applies style 0. Later style changes only hide views and re-pin the subtitle, while
 * each layout pass sets the card's frame.
 */
#include "app/common/OVMyTableViewCell.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Nib.h"

#include <algorithm>

std::shared_ptr<OVMyTableViewCell> OVMyTableViewCell::loadFromNib() {
    return platform::Nib::loadOwnClass<OVMyTableViewCell>("OVMyTableViewCell",
                                                          platform::Bundle::mainBundle());
}

void OVMyTableViewCell::registerNib(platform::TableView& table) {
    table.registerCell(kReuseIdentifier,
                       [] { return std::static_pointer_cast<platform::TableViewCell>(loadFromNib()); });
}

void OVMyTableViewCell::awakeFromNib() {
    selectionStyle = platform::TableViewCellSelectionStyle::None;
    setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    auto content = contentView();
    content->setBackgroundColor(platform::Color::white());
    content->layer().cornerRadius = 3;
    // The nib's views join the content view.
    auto title = platform::Nib::outlet<platform::Label>(*this, "myTitle");
    auto subTitle = platform::Nib::outlet<platform::Label>(*this, "mySubTitle");
    auto arrowView = platform::Nib::outlet<platform::ImageView>(*this, "arrow");
    // The content view becomes the owner here: the fields set below are weak and would not keep an
    // outlet alive. A missing outlet is skipped, and later code checks for null again.
    for (std::shared_ptr<platform::View> v :
         {std::static_pointer_cast<platform::View>(title), std::static_pointer_cast<platform::View>(subTitle),
          std::static_pointer_cast<platform::View>(arrowView)})
        if (v) content->addSubview(v);
    myTitle_ = title;
    mySubTitle_ = subTitle;
    arrow_ = arrowView;
    if (title) {
        title->setFont(platform::Font::systemFont(15));
        title->setTextColor(Extend::colorWithHexString("333333"));
        title->makeConstraints([&](platform::ConstraintMaker& make) {
            make.leading().equalTo(content).offset(10);
            make.size().equalTo(platform::Size{160, 21});
            make.centerY().equalTo(content);
        });
    }
    if (subTitle) {
        subTitle->setFont(platform::Font::systemFont(14));
        subTitle->setTextColor(Extend::colorWithHexString("999999"));
        subTitle->setTextAlignment(platform::TextAlignment::Right);
    }
    if (arrowView) {
        arrowView->makeConstraints([&](platform::ConstraintMaker& make) {
            make.size().equalTo(platform::Size{8, 14});
            make.trailing().equalTo(content).offset(-8);
            make.centerY().equalTo(content);
        });
    }
    // Must come last, because it reads the outlets through the weak fields and gives the subtitle
    // its first constraints.
    setMyStyle(0);
}

void OVMyTableViewCell::setMyStyle(int64_t style) {
    myStyle_ = style;
    // After an unknown value myStyle() returns that value, while the row keeps the look of the
    // style before it.
    if (style != 0 && style != 1 && style != 2) return;
    auto title = myTitle();
    auto subTitle = mySubTitle();
    auto arrowView = arrow();
    if (arrowView) arrowView->setHidden(style == 0);
    if (!subTitle) return;
    subTitle->setHidden(style == 2);
    if (style == 2) return;
    // Remaking drops the old right edge, so a switch between styles 0 and 1 never leaves two. On a
    // card 355 wide the subtitle starts at 10 + 160 + 50 = 220; it ends at 347 in style 0 and at
    // 331 beside the arrow.
    subTitle->remakeConstraints([&](platform::ConstraintMaker& make) {
        if (title) make.left().equalTo(title, platform::LayoutAttribute::Right).offset(50);
        if (style == 0 || !arrowView)
            make.right().equalTo(contentView()).offset(-8);
        else
            make.right().equalTo(arrowView, platform::LayoutAttribute::Left).offset(-8);
        make.centerY().equalTo(contentView());
        make.height().equalTo(21);
    });
    setNeedsLayout();
}

void OVMyTableViewCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    // The card: 10 in from the sides, 5 from the top and the bottom.
    const platform::Rect b = bounds();
    // Set after the base layout so that this frame is the one that stays. Bounds of 375 by 60 give
    // a card of 355 by 50; the max keeps tiny bounds from giving negative sizes.
    contentView()->setFrame({10, 5, std::max(0.0, b.size.width - 20), std::max(0.0, b.size.height - 10)});
}
