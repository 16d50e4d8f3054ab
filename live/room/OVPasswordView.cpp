/*
 * Builds the password box once in the constructor and leaves its placement to the layout methods
 * overridden from OVPopShadowView. The views nest as pop-up, scroll view, content view and white
 * box; the controls are siblings inside the white box, so their constraints can refer to one
 * another. Showing the pop-up registers a keyboard observer that scrolls the box into sight, and
 * the two buttons lead to actions that close the pop-up and run a callback. The object must be
 * owned by a shared_ptr before it is shown or a button acts, because those paths take shared or
 * weak references to it.
 */
#include "live/room/OVPasswordView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"
#include "ui/popups/PopupParts.h"

using platform::ConstraintMaker;
using platform::LayoutAttribute;

std::shared_ptr<OVPasswordView> OVPasswordView::initWithDidBlock(PasswordBlock block) {
    return std::make_shared<OVPasswordView>(std::move(block));
}

// The frame starts empty because changeLayoutAnimate later pins the edges to the container.
OVPasswordView::OVPasswordView(PasswordBlock block)
    : OVPopShadowView(platform::Rect{}), passwordBlock_(std::move(block)) {
    setShadowTap(false);

    scrollView_ = platform::ScrollView::create();
    scrollView_->showsVerticalScrollIndicator = false;
    contentView_ = platform::View::create();
    contentView_->setBackgroundColor(platform::Color::clear());
    contentView_->setTag(kContentBoxTag);
    whiteView_ = platform::View::create();
    whiteView_->setBackgroundColor(platform::Color::white());
    whiteView_->layer().cornerRadius = 6;

    // shared_from_this() cannot be used while the constructor runs, so both buttons are given the
    // plain `this`.
    done_ = OVButton::initWithTarget(this, &OVPasswordView::doneAction);
    done_->setTitle("确定", platform::ControlStateNormal);
    done_->titleLabel()->setFont(platform::Font::systemFont(16));
    done_->setTitleColor(Extend::colorWithHexString("cd3131"), platform::ControlStateNormal);
    done_->setTitleColor(platform::Color::gray(), platform::ControlStateHighlighted);

    textInput_ = platform::TextField::create();
    textInput_->setBackgroundColor(Extend::colorWithHexString("E1E1E1"));
    textInput_->setTextAlignment(platform::TextAlignment::Center);

    line_ = orvi::popups::divider(orvi::popups::dividerGrey());

    titleLB_ = platform::Label::create();
    titleLB_->setText("输入课堂密码");
    titleLB_->setTextColor(Extend::colorWithHexString("030303"));
    titleLB_->setFont(platform::Font::systemFont(15));
    titleLB_->setTextAlignment(platform::TextAlignment::Center);

    cancelBtn_ = OVButton::initWithTarget(this, &OVPasswordView::cancelBtnAction);
    cancelBtn_->setTitle("取消", platform::ControlStateNormal);
    cancelBtn_->setTitleColor(Extend::colorWithHexString("666666"), platform::ControlStateNormal);

    vLine_ = orvi::popups::divider(orvi::popups::dividerGrey());

    addSubview(scrollView_);
    scrollView_->addSubview(contentView_);
    contentView_->addSubview(whiteView_);
    // The casts give the braced list one element type; line_ and vLine_ are already plain views.
    for (const std::shared_ptr<platform::View>& v :
         {std::static_pointer_cast<platform::View>(done_),
          std::static_pointer_cast<platform::View>(textInput_), line_,
          std::static_pointer_cast<platform::View>(cancelBtn_),
          std::static_pointer_cast<platform::View>(titleLB_), vLine_})
        whiteView_->addSubview(v);
    setBackgroundColor(platform::Color::clear());
}

void OVPasswordView::showInView(const std::shared_ptr<platform::View>& container) {
    // The scroll view brings the text field clear of a rising keyboard; once the keyboard is up the
    // whole box, buttons included, is brought clear.
    std::weak_ptr<platform::View> weak = weak_from_this();
    // Registered before the base class shows the pop-up, so the observer is in place from the
    // start. The weak capture means a stored callback does not itself keep the pop-up alive.
    platform::NotificationCenter::defaultCenter().addObserver(
        shared_from_this(), platform::kKeyboardDidShowNotification, [weak](const platform::Notification&) {
            if (auto self = std::static_pointer_cast<OVPasswordView>(weak.lock()))
                self->keepBoxAboveKeyboard();
        });
    OVPopShadowView::showInView(container);
}

void OVPasswordView::subViewLayout() {
    creatLayout();
}

void OVPasswordView::creatLayout() {
    scrollView_->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(*this); });
    // Width and bottom tie the content to the visible area, so a box centred in it is centred in
    // the pop-up.
    contentView_->makeConstraints([&](ConstraintMaker& make) {
        make.edges().equalTo(scrollView_);
        make.width().equalTo(scrollView_);
        make.bottom().equalTo(*this);
    });
    whiteView_->makeConstraints([&](ConstraintMaker& make) {
        make.width().equalTo(kBoxWidth);
        make.height().equalTo(kBoxHeight);
        make.center().equalTo(contentView_);
    });
    titleLB_->makeConstraints([&](ConstraintMaker& make) {
        make.leading().trailing().equalTo(whiteView_);
        make.height().equalTo(22);
        make.top().equalTo(whiteView_).offset(15);
    });
    // Measured from the top of the box, the field starts at 15 + 22 + 11 = 48 and ends at 84,
    // which leaves 13 above the divider.
    textInput_->makeConstraints([&](ConstraintMaker& make) {
        make.centerX().equalTo(whiteView_);
        make.width().equalTo(240);
        make.height().equalTo(36);
        make.top().equalTo(titleLB_, LayoutAttribute::Bottom).offset(11);
    });
    // In the 140-high box the divider spans 97 to 97.5, leaving a button row 42.5 high.
    line_->makeConstraints([&](ConstraintMaker& make) {
        make.leading().trailing().equalTo(whiteView_);
        make.height().equalTo(0.5);
        make.bottom().equalTo(whiteView_).offset(-42.5);
    });
    vLine_->makeConstraints([&](ConstraintMaker& make) {
        make.centerX().equalTo(whiteView_);
        make.bottom().equalTo(whiteView_);
        make.width().equalTo(0.5);
        make.top().equalTo(line_, LayoutAttribute::Bottom);
    });
    // The buttons have no size of their own: the dividers and box edges give each one (270 - 0.5)
    // / 2 = 134.75 by 42.5.
    cancelBtn_->makeConstraints([&](ConstraintMaker& make) {
        make.leading().bottom().equalTo(whiteView_);
        make.top().equalTo(line_, LayoutAttribute::Bottom);
        make.trailing().equalTo(vLine_, LayoutAttribute::Leading);
    });
    done_->makeConstraints([&](ConstraintMaker& make) {
        make.trailing().bottom().equalTo(whiteView_);
        make.top().equalTo(line_, LayoutAttribute::Bottom);
        make.leading().equalTo(vLine_, LayoutAttribute::Trailing);
    });
}

// Without a superview there is nothing to pin to, and the call does nothing.
void OVPasswordView::changeLayoutAnimate() {
    if (auto container = superview())
        makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(container); });
}

void OVPasswordView::layoutSubviews() {
    OVPopShadowView::layoutSubviews();
    // The content is as large as the pop-up; the keyboard's inset is what lets it scroll.
    scrollView_->setContentSize(contentView_->frame().size);
}

void OVPasswordView::keepBoxAboveKeyboard() {
    // No inset means the keyboard takes no room from the scroll view, so the box stays where it
    // is.
    if (scrollView_->keyboardInset() <= 0) return;
    // The box's bounds are in its own coordinates and must be converted to the scroll view's
    // before scrolling.
    scrollView_->scrollRectToVisible(whiteView_->convertRectTo(whiteView_->bounds(), scrollView_.get()),
                                     true);
}

void OVPasswordView::doneAction() {
    // Holds the pop-up until the method returns, since the completion or hidden() may drop the
    // last other reference.
    auto keep = shared_from_this();
    endEditing(true);
    // The completion runs before the pop-up closes; with an empty one, confirm just closes.
    if (passwordBlock_) passwordBlock_(textInput_->text());
    hidden();
}

void OVPasswordView::cancelBtnAction() {
    // Needed here because cancelBlock, a member, is read after hidden(), which may release the
    // pop-up. Unlike confirm, the callback runs after closing.
    auto keep = shared_from_this();
    hidden();
    if (cancelBlock) cancelBlock();
}
