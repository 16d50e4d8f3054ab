/*
 * Asks for a line of text and hands it to the caller's done block. The view is itself the box, so
 * its parts are added straight to it and pinned to its own edges, and changeLayoutAnimate brings
 * it to the middle of the container at 270 × 150. Both buttons run the caller's block first and
 * close afterwards, so the block runs while the box is still in place.
 */
#include "ui/popups/OVInputPasswordView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "ui/popups/PopupParts.h"

using platform::ConstraintMaker;
using platform::LayoutAttribute;

// The result has to be owned by a shared_ptr, as here, because both actions call
// shared_from_this().
std::shared_ptr<OVInputPasswordView> OVInputPasswordView::initAlertView(const std::string& message,
                                                                        const std::string& doneName,
                                                                        const std::string& cancelName,
                                                                        DoneBlock doneBlock,
                                                                        CancelBlock cancelBlock) {
    return std::make_shared<OVInputPasswordView>(message, doneName, cancelName, std::move(doneBlock),
                                                 std::move(cancelBlock));
}

OVInputPasswordView::OVInputPasswordView(const std::string& message, const std::string& doneName,
                                         const std::string& cancelName, DoneBlock done, CancelBlock cancel)
    : doneBlock(std::move(done)), cancelBlock(std::move(cancel)) {
    label_ = orvi::popups::messageLabel(message);
    textField_ = platform::TextField::create();
    textField_->setBackgroundColor(Extend::colorWithHexString("E1E1E1"));
    textField_->setTextAlignment(platform::TextAlignment::Center);
    cancleBtn_ = OVButton::initWithTarget(this, &OVInputPasswordView::cancelAction);
    doneBtn_ = OVButton::initWithTarget(this, &OVInputPasswordView::doneAction);
    orvi::popups::styleAlertButton(*cancleBtn_, cancelName, Extend::colorWithHexString("666666"),
                                   platform::Color::lightGray());
    orvi::popups::styleAlertButton(*doneBtn_, doneName, Extend::colorWithHexString("cd3131"),
                                   platform::Color::gray());
    hline_ = orvi::popups::divider(orvi::popups::dividerGrey());
    vline_ = orvi::popups::divider(orvi::popups::dividerGrey());
    // Casting to View gives the braced list the one element type it needs.
    for (auto& v : {std::static_pointer_cast<platform::View>(doneBtn_),
                    std::static_pointer_cast<platform::View>(cancleBtn_), hline_, vline_,
                    std::static_pointer_cast<platform::View>(label_),
                    std::static_pointer_cast<platform::View>(textField_)})
        addSubview(v);
    setBackgroundColor(platform::Color::white());
    layer().cornerRadius = 5;
}

void OVInputPasswordView::subViewLayout() {
    label_->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(*this).offset(15);
        // No height is set, so the label takes it from its text and a longer message pushes the
        // field down. With a label 20 points high, the field lies from 15 + 20 + 10 = 45 to 81,
        // above the divider at 106.
        make.left().right().equalTo(*this);
    });
    textField_->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(label_, LayoutAttribute::Bottom).offset(10);
        make.left().equalTo(*this).offset(15);
        // Insets of 15 on both sides leave the field 270 - 30 = 240 points wide.
        make.right().equalTo(*this).offset(-15);
        make.height().equalTo(36);
    });
    hline_->makeConstraints([&](ConstraintMaker& make) {
        make.height().equalTo(0.5);
        make.left().right().equalTo(*this);
        make.bottom().equalTo(*this).offset(-44);
    });
    vline_->makeConstraints([&](ConstraintMaker& make) {
        make.width().equalTo(0.5);
        make.centerX().equalTo(*this);
        // Centres the line in the 44-point button row: 9 below, 26 for the line and 9 above. In
        // box terms it runs from 115 to 141.
        make.height().equalTo(26);
        make.bottom().equalTo(*this).offset(-9);
    });
    orvi::popups::placeButtonRow(*cancleBtn_, *doneBtn_, *hline_, *vline_);
}

void OVInputPasswordView::changeLayoutAnimate() {
    // The helper needs the container to place the box, so without a superview nothing happens.
    if (auto container = superview()) orvi::popups::riseIntoCentre(*this, *container, {270, 150});
}

void OVInputPasswordView::doneAction() {
    // The block may release the caller's last reference to this view; holding one here keeps the
    // object valid for hidden().
    auto keep = shared_from_this();
    // The text is passed just as it stands in the field, an empty entry included, so judging it is
    // up to the block. The box closes afterwards whatever the block decides, as it returns nothing
    // that is looked at here.
    if (doneBlock) doneBlock(textField_->text());
    hidden();
}

void OVInputPasswordView::cancelAction() {
    // Needed for the same reason as in doneAction: hidden() runs after the caller's code. The
    // typed text is not passed on when the user cancels.
    auto keep = shared_from_this();
    if (cancelBlock) cancelBlock();
    hidden();
}
