/*
 * Wires a set of tool buttons into a pop-up: the constructor builds the button array, and a tap on
 * a button goes through its callback to didSelectBlock_ and then to hidden().
 */
#include "ui/popups/OVPopToolView.h"

#include "platform/ui/Constraints.h"

OVPopToolView::OVPopToolView(platform::Rect frame, const OVBtnArrView::Names& selectImages,
                             const std::optional<OVBtnArrView::Names>& unSelectImages)
    : OVPopShadowView(frame) {
    setShadowTap(false);
    setHasAnimation(kAnimationNone);
    creatArrBtn(selectImages, unSelectImages);
}

void OVPopToolView::creatArrBtn(const OVBtnArrView::Names& selectImages,
                                const std::optional<OVBtnArrView::Names>& unSelectImages) {
    // The array belongs to the pop-up, so its callback checks alive before touching this. Without
    // a block set, a tap still closes the pop-up.
    arrBtn_ = OVPopToolBtnArrView::initWithSelectImage(
        selectImages, unSelectImages, 0, [alive = ref(), this](int64_t index, OVButton&) {
            if (!alive) return;
            auto keep = shared_from_this();  // the block may drop the pop-up
            if (didSelectBlock_) didSelectBlock_(index);
            hidden();
        });
    addSubview(arrBtn_);
}

void OVPopToolView::subViewLayout() {
    arrBtn_->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(*this); });
}

void OVPopToolView::changeLayoutAnimate() {
    // Without a superview there is nothing to pin to, and the call does nothing.
    if (auto container = superview())
        makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(container); });
}
