// A pop-up that shows the QR-code picture ("二维码-弹窗", 300 × 300 points) in the middle of the
// view it is shown in; it grows in and closes on any tap, the picture included.
#pragma once

#include "platform/ui/ImageView.h"
#include "ui/popups/OVPopShadowView.h"

#include <memory>

class OVCodePopView : public OVPopShadowView {
public:
    static std::shared_ptr<OVCodePopView> create(platform::Rect frame = {}) {
        return std::make_shared<OVCodePopView>(frame);
    }
    explicit OVCodePopView(platform::Rect frame = {});
    std::string className() const override { return "OVCodePopView"; }

    const std::shared_ptr<platform::ImageView>& codeImageView();

    void subViewLayout() override;
    void changeLayoutAnimate() override;

private:
    std::shared_ptr<platform::ImageView> codeImageView_;
};
