// A pop-up that lays a row of tool buttons (share, edit, delete …) over a list cell, covering the
// view it is shown in. A tap on a tool reports its index and closes the pop-up; a tap beside the
// tools does not close it, and it shows and hides without animation.
#pragma once

#include "ui/popups/OVBtnArrView.h"
#include "ui/popups/OVPopShadowView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class OVPopToolView : public OVPopShadowView {
public:
    using DidSelectBlock = std::function<void(int64_t index)>;

    // Image names from the app's images: the selected images and, optionally, the normal ones
    // (without them the first list gives the normal images).
    static std::shared_ptr<OVPopToolView> create(platform::Rect frame,
                                                 const OVBtnArrView::Names& selectImages,
                                                 const std::optional<OVBtnArrView::Names>& unSelectImages) {
        return std::make_shared<OVPopToolView>(frame, selectImages, unSelectImages);
    }
    OVPopToolView(platform::Rect frame, const OVBtnArrView::Names& selectImages,
                  const std::optional<OVBtnArrView::Names>& unSelectImages);
    std::string className() const override { return "OVPopToolView"; }

    const std::shared_ptr<OVPopToolBtnArrView>& arrBtn() const { return arrBtn_; }
    void setDidSelectBlock(DidSelectBlock block) { didSelectBlock_ = std::move(block); }

    void subViewLayout() override;
    void changeLayoutAnimate() override;

private:
    void creatArrBtn(const OVBtnArrView::Names& selectImages,
                     const std::optional<OVBtnArrView::Names>& unSelectImages);

    std::shared_ptr<OVPopToolBtnArrView> arrBtn_;
    DidSelectBlock didSelectBlock_;
};
