/*
 * Creates one button per title during construction and keeps currentIndex_, the buttons' selected
 * flags and their backgrounds in step. setSelectIndex and clearSelect are the two places that
 * change this state, and neither calls the block. A tap enters at btnAction, which picks one of
 * them and then reports the result.
 */
#include "ui/controls/OVSelectBtnView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "ui/controls/ButtonRowLayout.h"

using platform::Color;

OVSelectBtnView::OVSelectBtnView(platform::Rect frame, ShareViewBlock block, std::vector<std::string> titles)
    : platform::View(frame), titleArr_(std::move(titles)), shareViewBlock_(std::move(block)) {
    creatContent();
    layer().borderColor = Color::white();
    layer().borderWidth = 0.5;
}

void OVSelectBtnView::creatContent() {
    for (size_t i = 0; i < titleArr_.size(); ++i) {
        auto button = platform::Button::create();
        button->setTag(static_cast<int64_t>(i));
        button->setTitle(titleArr_[i]);
        button->setBackgroundColor(Color::clear());
        button->setTitleColor(Color::white());
        button->setTitleColor(Extend::colorWithHexString("3691e3"), platform::ControlStateSelected);
        // Half of the fixed height of 33 set below, which gives round ends; change the two
        // together.
        button->layer().cornerRadius = 16.5;
        button->setClipsToBounds(true);
        button->addTarget(this, &OVSelectBtnView::btnAction, platform::ControlEventTouchUpInside);
        addSubview(button);
        btnArr_.push_back(button);
    }
    layoutButtonRow(btnArr_, platform::LayoutAxis::Horizontal, 0);
    for (auto& button : btnArr_) {
        button->makeConstraints([&](platform::ConstraintMaker& make) {
            make.top().equalTo(0);
            make.height().equalTo(33);
        });
    }
}

void OVSelectBtnView::layoutSubviews() {
    platform::View::layoutSubviews();
    layer().cornerRadius = frame().height() / 2;
}

void OVSelectBtnView::btnAction(platform::Button& sender) {
    if (sender.tag() == currentIndex_)
        clearSelect();
    else
        setSelectIndex(sender.tag());
    // Runs after the update, so the block receives the new state: with 1 selected, tapping button
    // 1 reports −1 and tapping button 2 reports 2. The check matters because calling an empty
    // std::function throws.
    if (shareViewBlock_) shareViewBlock_(currentIndex_);
}

// Owners can call this to set the selection without setting off a report.
void OVSelectBtnView::setSelectIndex(int64_t index) {
    currentIndex_ = index;
    for (auto& button : btnArr_) {
        bool chosen = button->tag() == index;
        button->setSelected(chosen);
        button->setBackgroundColor(chosen ? Color::white() : Color::clear());
    }
}

void OVSelectBtnView::clearSelect() {
    currentIndex_ = -1;
    for (auto& button : btnArr_) {
        button->setSelected(false);
        button->setBackgroundColor(Color::clear());
    }
}
