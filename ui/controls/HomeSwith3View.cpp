/*
 * Builds a rounded row of buttons, one for each name, and shows the one at the selected index as
 * selected. A button's tag is its position in the names, which links a tap to the selection and to
 * the block. changeIndex() alone does not call the block; a tap does.
 */
#include "ui/controls/HomeSwith3View.h"

#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "ui/controls/ButtonRowLayout.h"

using platform::Color;

HomeSwith3View::HomeSwith3View(DidSelectBlock block, std::vector<std::string> names)
    : nameArr_(std::move(names)), didSelectBlock_(std::move(block)) {
    layer().borderWidth = 0.5;
    layer().borderColor = Color::white();
    for (size_t i = 0; i < nameArr_.size(); ++i) {
        auto b = OVButton::initWithTarget(this, &HomeSwith3View::selectAction);
        b->titleLabel()->setFont(platform::Font::systemFont(14));
        b->setTitleColor(Color::white());
        b->setTitleColor(Extend::colorWithHexString("cd3131"), platform::ControlStateSelected);
        b->setBackgroundImage(Util::imageWithColor(Color::clear()));
        b->setBackgroundImage(Util::imageWithColor(Color::white()), platform::ControlStateSelected);
        b->setTag(static_cast<int64_t>(i));
        b->layer().cornerRadius = 15;
        b->setClipsToBounds(true);
        b->setTitle(nameArr_[i]);
        addSubview(b);
        btnArr_.push_back(b);
    }
    layoutButtonRow(btnArr_, platform::LayoutAxis::Horizontal, 0);
    // The row layout settles only the horizontal axis, so top and height are tied to this view
    // here.
    for (auto& b : btnArr_) {
        b->makeConstraints([&](platform::ConstraintMaker& make) { make.top().height().equalTo(*this); });
    }
    changeIndex(0);
}

void HomeSwith3View::changeIndex(int64_t index) {
    selectedIndex_ = index;
    // An index that matches no tag leaves every button unselected.
    for (auto& b : btnArr_) b->setSelected(b->tag() == index);
}

void HomeSwith3View::selectAction(OVButton& sender) {
    // The selection moves first, so the block already finds the new index in place.
    changeIndex(sender.tag());
    if (didSelectBlock_) didSelectBlock_(sender.tag());
}

void HomeSwith3View::layoutSubviews() {
    platform::View::layoutSubviews();
    changeIndex(selectedIndex_);
    // Half the height gives round ends; it is set here because the height is known only after
    // layout and may change.
    layer().cornerRadius = bounds().height() / 2;
}
