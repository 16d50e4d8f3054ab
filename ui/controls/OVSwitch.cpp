/*
 * Lays out two option buttons over a clear background view and lets exactly one look chosen. The
 * choice lives only in the buttons' selected flags, which changeIndex sets by comparing tags;
 * selectAction calls it for a tap and then reports the tag.
 */
#include "ui/controls/OVSwitch.h"

#include "foundation/tools/UIColor+Extend.h"
#include "ui/controls/ButtonRowLayout.h"

OVSwitch::OVSwitch(SelectBlock block, std::vector<std::string> names) : nameArr_(std::move(names)) {
    auto bkg = platform::View::create();
    bkg->setBackgroundColor(platform::Color::clear());
    addSubview(bkg);
    bkg->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().trailing().equalTo(*this);
        // The background reaches 2 points past the top and bottom, so a switch 40 high has a
        // background 44 high.
        make.top().equalTo(*this).offset(-2);
        make.bottom().equalTo(*this).offset(2);
    });
    bkg_ = bkg;

    btn1_ = makeOption(0);
    btn2_ = makeOption(1);
    addSubview(btn1_);
    addSubview(btn2_);
    // btnArr() builds a new vector from btn1_ and btn2_ at each call, so both must be made first.
    auto buttons = btnArr();
    // Stops at the shorter list; with a single name the second button is given no title.
    for (size_t i = 0; i < nameArr_.size() && i < buttons.size(); ++i) buttons[i]->setTitle(nameArr_[i]);
    layoutButtonRow(buttons, platform::LayoutAxis::Horizontal, 0);
    for (auto& b : buttons)
        b->makeConstraints([&](platform::ConstraintMaker& make) { make.top().height().equalTo(*this); });
    // The first option starts out chosen, and changeIndex does not report it.
    changeIndex(0);
    selectBlock_ = std::move(block);
}

std::shared_ptr<OVButton> OVSwitch::makeOption(int64_t tag) {
    auto b = OVButton::initWithTarget(this, &OVSwitch::selectAction);
    // Each state has its own image, so setSelected alone swaps the dot.
    b->setImage(platform::Image::named("unselectPoint"));
    b->setImage(platform::Image::named("selectPoint"), platform::ControlStateSelected);
    b->setTitleColor(Extend::colorWithHexString("333333"));
    b->setImageEdgeInsets({0, -20, 0, 0});
    b->setTag(tag);
    return b;
}

void OVSwitch::changeIndex(int64_t index) {
    for (auto& b : btnArr()) b->setSelected(b->tag() == index);
}

void OVSwitch::selectAction(OVButton& sender) {
    changeIndex(sender.tag());
    if (selectBlock_) selectBlock_(sender.tag());
}

void OVSwitch::layoutSubviews() {
    platform::View::layoutSubviews();
    if (auto bkg = bkg_.lock()) bkg->layer().cornerRadius = bounds().height() / 2;
    for (auto& b : btnArr()) b->layer().cornerRadius = b->bounds().height() / 2;
}
