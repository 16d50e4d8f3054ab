/*
 * Wraps a ProgressHUD in a pop-up that scales in and out, and starts and stops the HUD together
 * with the base's showing and closing. The HUD fills the pop-up, which is centred in the
 * container.
 */
#include "ui/popups/OVPopHUDView.h"

#include "platform/ui/Constraints.h"

std::shared_ptr<OVPopHUDView> OVPopHUDView::initWithFrame(platform::Rect frame, const std::string& title) {
    return std::make_shared<OVPopHUDView>(frame, title);
}

OVPopHUDView::OVPopHUDView(platform::Rect frame, const std::string& title)
    : OVPopShadowView(frame), title_(title) {
    // The base's tap handler calls cancelButtonClick directly, so a closing tap would bypass
    // hidden() and the HUD's own hide.
    setShadowTap(false);
    setHasAnimation(kAnimationScale);
    hud_ = std::make_shared<platform::ProgressHUD>();
    hud_->setRemoveFromSuperViewOnHide(true);
    hud_->setLabelText(title_);
    addSubview(hud_);
}

void OVPopHUDView::showInView(const std::shared_ptr<platform::View>& container) {
    OVPopShadowView::showInView(container);
    if (isShowing()) hud_->showAnimated(true);  // not for a refused showing
}

void OVPopHUDView::hidden() {
    // Must come before the base call, which moves the phase to Closing and makes isShowing()
    // false.
    if (isShowing()) hud_->hideAnimated(true);
    OVPopShadowView::hidden();
}

void OVPopHUDView::subViewLayout() {
    // The HUD is made before the pop-up has a size: it follows the pop-up's edges.
    hud_->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(*this); });
}

void OVPopHUDView::changeLayoutAnimate() {
    // The base still adds, fades and removes the dimming view; hiding it keeps the container
    // undimmed.
    shadowView()->setHidden(true);
    if (auto container = superview()) {
        makeConstraints([&](platform::ConstraintMaker& make) {
            make.size().equalTo(platform::Size{200, 200});
            make.center().equalTo(container);
        });
    }
}
