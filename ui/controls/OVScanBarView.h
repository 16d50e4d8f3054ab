// The overlay of the QR-code scanner screen: everything around a square scan frame (268 × 268, one
// point right of and below the centre) is darkened by four bands; a back button, the title "扫一扫"
// and the hint under the frame; a red line sweeps down through the frame again and again.
//
//   auto overlay = OVScanBarView::create();
//   overlay->backBlock = [weak] { … };   // the scanner's cancel
//   preview->addSubview(overlay);         // pinned over the camera preview
//   overlay->startAnimation();            // each time the screen is about to appear
#pragma once

#include "platform/ui/Constraints.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/popups/OVButton.h"

#include <functional>
#include <memory>

class OVScanBarView : public platform::View {
public:
    static constexpr double kFrameSide = 268;

    static std::shared_ptr<OVScanBarView> create(platform::Rect frame = {});
    explicit OVScanBarView(platform::Rect frame = {});
    std::string className() const override { return "OVScanBarView"; }

    std::function<void()> backBlock;

    // Views owned by the overlay's tree.
    std::shared_ptr<OVButton> backBtn() const { return backBtn_.lock(); }
    std::shared_ptr<platform::Label> title() const { return title_.lock(); }
    std::shared_ptr<platform::ImageView> lineBlock() const { return lineBlock_.lock(); }
    std::shared_ptr<platform::ImageView> line() const { return line_.lock(); }
    std::shared_ptr<platform::Label> promptCard() const { return promptCard_.lock(); }
    // The frame's width constraint (the frame is square) and the scan line's top in the frame.
    const std::shared_ptr<platform::LayoutConstraint>& containerHeightConstraint() const {
        return containerHeightConstraint_;
    }
    const std::shared_ptr<platform::LayoutConstraint>& scanLineTopConstraint() const {
        return scanLineTopConstraint_;
    }

    void backBtnAction(platform::Button& sender);
    // Restarts the sweep from above the frame: the line's top runs from 5 − S to S − 5 (S the
    // frame's side) over 1.5 s, without end.
    void startAnimation();

private:
    void creatContent();
    void setOverView();
    void creatView(const std::function<void(platform::ConstraintMaker&)>& layout);

    std::weak_ptr<OVButton> backBtn_;
    std::weak_ptr<platform::Label> title_;
    std::weak_ptr<platform::ImageView> lineBlock_, line_;
    std::weak_ptr<platform::Label> promptCard_;
    std::shared_ptr<platform::LayoutConstraint> containerHeightConstraint_, scanLineTopConstraint_;
};
