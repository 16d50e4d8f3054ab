// A 200 × 200 busy indicator with a caption, grown from the middle of its container without
// dimming and without tap-to-close. Its HUD shows with the pop-up and hides (and leaves it) with it.
//
//   hud_ = OVPopHUDView::initWithFrame({}, "努力加载中...");
//   hud_->showInView(roomView);
//   ...
//   hud_->hidden();
#pragma once

#include "platform/ui/ProgressHUD.h"
#include "ui/popups/OVPopShadowView.h"

#include <memory>
#include <string>

class OVPopHUDView : public OVPopShadowView {
public:
    static std::shared_ptr<OVPopHUDView> initWithFrame(platform::Rect frame, const std::string& title);
    OVPopHUDView(platform::Rect frame, const std::string& title);
    std::string className() const override { return "OVPopHUDView"; }

    const std::string& title() const { return title_; }
    const std::shared_ptr<platform::ProgressHUD>& hud() const { return hud_; }

    // The base's showing, then the HUD's.
    void showInView(const std::shared_ptr<platform::View>& container) override;
    // The HUD hides, then the base's close.
    void hidden() override;

    void subViewLayout() override;
    void changeLayoutAnimate() override;

private:
    std::string title_;
    std::shared_ptr<platform::ProgressHUD> hud_;
};
