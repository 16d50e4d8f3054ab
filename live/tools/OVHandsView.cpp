/*
 * Shows a hand picture with a count beneath it and ties the view's visibility to that count.
 */
#include "live/tools/OVHandsView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "platform/ui/Constraints.h"

#include <fmt/format.h>

OVHandsView::OVHandsView(platform::Rect frame) : platform::View(frame) {
    setBackgroundColor(platform::Color::clear());
    // No target is given, so a press does nothing until the owner wires it through handBtn().
    handBtn_ = OVButton::initWithTarget();
    handBtn_->setImage(Util::setImageName("举手"));
    handBtn_->setIdentifier("handsList");
    handLabel_ = platform::Label::create();
    handLabel_->setTextColor(Extend::colorWithHexString("CD3131"));
    handLabel_->setFont(platform::Font::systemFont(10));
    handLabel_->setTextAlignment(platform::TextAlignment::Center);
    addSubview(handBtn_);
    addSubview(handLabel_);
    handBtn_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.size().equalTo(platform::Size{44, 44});
        m.center().equalTo(*this);
    });
    // The label hangs below a centred 44-point button, so the frame needs 22 + 10 points on each
    // side of its centre, 64 in all, to hold both.
    handLabel_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.width().equalTo(*this);
        m.height().equalTo(10);
        m.centerX().equalTo(*this);
        m.top().equalTo(handBtn_, platform::LayoutAttribute::Bottom);
    });
}

void OVHandsView::setCount(int32_t count) {
    handLabel_->setText(fmt::format("{}", count));
    setHidden(count < 1);
}
