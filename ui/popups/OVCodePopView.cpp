/*
 * Shows one picture centred in a view that covers its whole container, with the picture view
 * created on first request and reused from then on.
 */
#include "ui/popups/OVCodePopView.h"

#include "platform/ui/Constraints.h"

OVCodePopView::OVCodePopView(platform::Rect frame) : OVPopShadowView(frame) {
    // This call creates the picture view, so it exists for as long as the pop-up does.
    addSubview(codeImageView());
    setHasAnimation(kAnimationScale);
}

const std::shared_ptr<platform::ImageView>& OVCodePopView::codeImageView() {
    if (!codeImageView_) codeImageView_ = platform::ImageView::create(platform::Image::named("二维码-弹窗"));
    return codeImageView_;
}

void OVCodePopView::subViewLayout() {
    codeImageView()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{300, 300});
        make.center().equalTo(*this);
    });
}

void OVCodePopView::changeLayoutAnimate() {
    // Without a superview there is nothing to fill, and no constraint is made.
    if (auto container = superview())
        makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(container); });
}
