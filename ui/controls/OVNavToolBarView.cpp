/*
 * Builds a bar of three buttons and forwards their taps to the blocks its owner supplied. The
 * buttons belong to the view tree and are held here weakly; just the middle one carries state, its
 * selected flag, which picks both its title and the block to run.
 */
#include "ui/controls/OVNavToolBarView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"

using platform::Color;
using platform::Font;

OVNavToolBarView::OVNavToolBarView(platform::Rect frame, Block cancelBlock, ToggleBlock allBlock,
                                   ToggleBlock cancelAllBlock, Block deleteBlock)
    : platform::View(frame),
      cancelBlock_(std::move(cancelBlock)),
      allBlock_(std::move(allBlock)),
      cancelAllBlock_(std::move(cancelAllBlock)),
      deleteBlock_(std::move(deleteBlock)) {
    creatContent();
    setBackgroundColor(Extend::colorWithHexString("3691e3"));
}

void OVNavToolBarView::creatContent() {
    // Each button is in the tree before it is returned, so the constraints that follow can relate
    // it to the bar.
    auto makeButton = [this](void (OVNavToolBarView::*action)()) {
        auto b = OVButton::initWithFrame({}, Color::clear(), {});
        b->addTarget(this, action, platform::ControlEventTouchUpInside);
        addSubview(b);
        return b;
    };

    auto cancel = makeButton(&OVNavToolBarView::cancelAction);
    cancel->setTitle("取消");
    cancel->titleLabel()->setFont(Font::boldSystemFont(18));
    cancel->makeConstraints([&](platform::ConstraintMaker& make) {
        make.centerY().height().equalTo(*this);
        make.width().equalTo(50);
        make.leading().equalTo(*this).offset(10);
    });
    cancel_ = cancel;

    auto all = makeButton(&OVNavToolBarView::allBtnAction);
    all->setTitle("全选");
    // The title follows the selected state by itself, so allBtnAction has only to flip the flag.
    all->setTitle("取消全选", platform::ControlStateSelected);
    all->titleLabel()->setFont(Font::boldSystemFont(18));
    all->makeConstraints([&](platform::ConstraintMaker& make) {
        // Centred on the bar itself, not between its neighbours, so their different widths and
        // margins do not shift it.
        make.center().height().equalTo(*this);
        make.width().equalTo(100);
    });
    allBtn_ = all;

    auto remove = makeButton(&OVNavToolBarView::deleteAction);
    remove->setImage(platform::Image::named("icon_delete"));
    remove->makeConstraints([&](platform::ConstraintMaker& make) {
        make.centerY().height().equalTo(*this);
        make.width().equalTo(50);
        make.trailing().equalTo(*this).offset(-8);
    });
    deleteBtn_ = remove;
}

void OVNavToolBarView::cancelAction() {
    if (cancelBlock_) cancelBlock_();
}

void OVNavToolBarView::allBtnAction() {
    // The button is locked for the whole call, so the reference passed to the block stays valid
    // while it runs.
    auto toggle = allBtn_.lock();
    if (!toggle) return;
    bool wasSelected = toggle->isSelected();
    // Flipped before the block runs, so the block sees the new state: a first tap selects the
    // button and calls allBlock_ with isSelected() true; the next clears it and calls
    // cancelAllBlock_.
    toggle->setSelected(!wasSelected);
    if (!wasSelected) {
        if (allBlock_) allBlock_(*toggle);
    } else if (cancelAllBlock_) {
        cancelAllBlock_(*toggle);
    }
}

void OVNavToolBarView::deleteAction() {
    if (deleteBlock_) deleteBlock_();
}
