/*
 * Builds a confirmation box and connects its two buttons to the caller's blocks. The constructor
 * creates and nests the parts, subViewLayout fixes their places inside the box, and
 * changeLayoutAnimate stretches the view itself over its superview, so the area around the box
 * belongs to the pop-up as well. Each button leads to an action method that pairs one block with
 * hidden(), and the two methods do so in opposite orders.
 */
#include "ui/popups/OVAlertView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "ui/popups/PopupParts.h"

using platform::ConstraintMaker;
using platform::LayoutAttribute;

// Ownership by a shared_ptr is a precondition of both button actions: they call
// shared_from_this(), which throws std::bad_weak_ptr on an object that no shared_ptr owns.
std::shared_ptr<OVAlertView> OVAlertView::initAlertView(const std::string& message,
                                                        const std::string& doneName,
                                                        const std::string& cancelName, Block doneBlock,
                                                        Block cancelBlock) {
    return std::make_shared<OVAlertView>(message, doneName, cancelName, std::move(doneBlock),
                                         std::move(cancelBlock));
}

OVAlertView::OVAlertView(const std::string& message, const std::string& doneName,
                         const std::string& cancelName, Block done, Block cancel)
    : doneBlock(std::move(done)), cancelBlock(std::move(cancel)) {
    const platform::Color red = Extend::colorWithHexString("cd3131");
    box_ = platform::View::create();
    box_->setBackgroundColor(platform::Color::white());
    box_->layer().cornerRadius = 3;
    box_->setTag(kContentBoxTag);
    content_ = orvi::popups::messageLabel(message);
    // The buttons take plain `this` as their target because shared_from_this() cannot work yet
    // inside a constructor.
    cancelBtn_ = OVButton::initWithTarget(this, &OVAlertView::cancelAction);
    doneBtn_ = OVButton::initWithTarget(this, &OVAlertView::doneAction);
    orvi::popups::styleAlertButton(*cancelBtn_, cancelName, red, platform::Color::lightGray());
    orvi::popups::styleAlertButton(*doneBtn_, doneName, red, platform::Color::lightGray());
    hline_ = orvi::popups::divider(red);
    vline_ = orvi::popups::divider(red);
    setHasAnimation(kAnimationScale);
    addSubview(box_);
    // The braced list needs a single element type, hence the casts of the buttons and the label to
    // View.
    for (auto& v : {std::static_pointer_cast<platform::View>(cancelBtn_),
                    std::static_pointer_cast<platform::View>(doneBtn_), hline_, vline_,
                    std::static_pointer_cast<platform::View>(content_)})
        box_->addSubview(v);
}

void OVAlertView::subViewLayout() {
    box_->makeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(platform::Size{270, 150});
        make.center().equalTo(*this);
    });
    content_->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(box_).offset(30);
        // A margin inside the box: a long message ran from one edge of the white box to the other.
        make.left().equalTo(box_).offset(kMessageMargin);
        // Offsets count rightwards and downwards, so right and bottom insets are negative. Here
        // the message runs from 15 to 255, 240 points wide.
        make.right().equalTo(box_).offset(-kMessageMargin);
        // At its least height the message spans 30 to 80, above the divider, whose lower edge is
        // at 150 - 44 = 106.
        make.height().greaterThanOrEqualTo(50);
    });
    hline_->makeConstraints([&](ConstraintMaker& make) {
        make.height().equalTo(1);
        make.left().right().equalTo(box_);
        make.bottom().equalTo(box_).offset(-44);
    });
    vline_->makeConstraints([&](ConstraintMaker& make) {
        make.width().equalTo(1);
        make.centerX().equalTo(box_);
        // The line between the buttons runs from 106 + 10 = 116 to 150 - 10 = 140, so it is 24
        // points long and touches neither the divider nor the box's edge.
        make.top().equalTo(hline_, LayoutAttribute::Bottom).offset(10);
        make.bottom().equalTo(box_).offset(-10);
    });
    orvi::popups::placeButtonRow(*cancelBtn_, *doneBtn_, *hline_, *vline_);
}

void OVAlertView::changeLayoutAnimate() {
    // The view must already be in its container, since the edges are tied to superview().
    remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(superview()); });
}

void OVAlertView::doneAction() {
    // Holds the alert until the method ends: should hidden() give up the last other reference,
    // doneBlock would still be there to test and call.
    auto keep = shared_from_this();
    hidden();
    if (doneBlock) doneBlock();
}

void OVAlertView::cancelAction() {
    // The block may drop the caller's own reference to the alert; this one keeps the object alive
    // for the hidden() that follows.
    auto keep = shared_from_this();
    if (cancelBlock) cancelBlock();
    hidden();
}
