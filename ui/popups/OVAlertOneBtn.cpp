/*
 * Builds a pop-up from a message, a thin line and one button, and leaves showing and hiding to its
 * base class. The constructor makes the three views, subViewLayout ties them to the box and to
 * each other, and the button runs the caller's block before closing.
 */
#include "ui/popups/OVAlertOneBtn.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "ui/popups/PopupParts.h"

using platform::ConstraintMaker;
using platform::LayoutAttribute;

std::shared_ptr<OVAlertOneBtn> OVAlertOneBtn::initAlertView(const std::string& message,
                                                            const std::string& doneName, Block doneBlock) {
    return std::make_shared<OVAlertOneBtn>(message, doneName, std::move(doneBlock));
}

OVAlertOneBtn::OVAlertOneBtn(const std::string& message, const std::string& doneName, Block done)
    : doneBlock(std::move(done)) {
    content_ = orvi::popups::messageLabel(message);
    hline_ = orvi::popups::divider(orvi::popups::dividerGrey());
    doneBtn_ = OVButton::initWithTarget(this, &OVAlertOneBtn::doneAction);
    orvi::popups::styleAlertButton(*doneBtn_, doneName, Extend::colorWithHexString("cd3131"),
                                   platform::Color::gray());
    addSubview(doneBtn_);
    addSubview(hline_);
    addSubview(content_);
    setBackgroundColor(platform::Color::white());
    layer().cornerRadius = 5;
    setShadowTap(false);
    setHasAnimation(kAnimationScale);
}

void OVAlertOneBtn::subViewLayout() {
    content_->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(*this).offset(30);
        make.left().right().equalTo(*this);
        make.height().greaterThanOrEqualTo(50);
    });
    hline_->makeConstraints([&](ConstraintMaker& make) {
        make.height().equalTo(0.5);
        make.left().right().equalTo(content_);
        // Measured up from the bottom edge, which leaves the button 44 high. In a box 150 high the
        // line ends at 106 and the button fills 106 to 150.
        make.bottom().equalTo(*this).offset(-44);
    });
    doneBtn_->makeConstraints([&](ConstraintMaker& make) {
        make.left().right().bottom().equalTo(*this);
        make.top().equalTo(hline_, LayoutAttribute::Bottom);
    });
}

void OVAlertOneBtn::changeLayoutAnimate() {
    // Without a superview there is nothing to centre in, so the call does nothing.
    if (auto container = superview()) orvi::popups::riseIntoCentre(*this, *container, {270, 150});
}

void OVAlertOneBtn::doneAction() {
    // The block may release the last outside reference to the pop-up; this one keeps it valid for
    // the hidden() call that follows.
    auto keep = shared_from_this();
    if (doneBlock) doneBlock();
    hidden();
}
