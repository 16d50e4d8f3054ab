// The transparent frame laid over a document window in edit mode: a cd3131 border, a title strip
// and a close button. It reports taps, pans and pinches over the page through blocks so that the
// window underneath can be moved and resized by dragging anywhere on it; it decides nothing itself.
//
//   auto overlay = OVBaseGestureRecognizerView::initWithFrame(window->bounds());
//   overlay->titleLB()->setText(name);
//   overlay->setPanBlock([weak](platform::PanGestureRecognizer& pan) { … });
//   overlay->closeBtn()->addTarget(…);     // the owner attaches the close action
//
// otherBtn is placed beside the close button with nothing attached.
#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "ui/popups/OVButton.h"

#include <functional>
#include <memory>

class OVBaseGestureRecognizerView : public platform::View, public platform::GestureRecognizerDelegate {
public:
    using PanBlock = std::function<void(platform::PanGestureRecognizer&)>;
    using PinchBlock = std::function<void(platform::PinchGestureRecognizer&)>;
    using TapBlock = std::function<void(OVBaseGestureRecognizerView&, platform::TapGestureRecognizer&)>;

    static constexpr double kTitleHeight = 30;
    static constexpr double kButtonGap = 8;

    static std::shared_ptr<OVBaseGestureRecognizerView> initWithFrame(platform::Rect frame);
    // Use initWithFrame, which also lays the subviews out.
    explicit OVBaseGestureRecognizerView(platform::Rect frame = {});
    std::string className() const override { return "OVBaseGestureRecognizerView"; }

    void setPanBlock(PanBlock b) { panBlock_ = std::move(b); }
    void setPichBlock(PinchBlock b) { pichBlock_ = std::move(b); }
    void setTapBlock(TapBlock b) { tapBlock_ = std::move(b); }

    const std::shared_ptr<OVButton>& closeBtn() const { return closeBtn_; }
    const std::shared_ptr<OVButton>& otherBtn() const { return otherBtn_; }
    const std::shared_ptr<platform::Label>& titleLB() const { return titleLB_; }
    // Replace the field only; the view tree keeps the view it holds.
    void setCloseBtn(std::shared_ptr<OVButton> b) { closeBtn_ = std::move(b); }
    void setOtherBtn(std::shared_ptr<OVButton> b) { otherBtn_ = std::move(b); }
    void setTitleLB(std::shared_ptr<platform::Label> l) { titleLB_ = std::move(l); }

    // Reports a one-tap gesture to tapBlock.
    void tapAction(platform::TapGestureRecognizer& tap);
    void pan(platform::PanGestureRecognizer& pan);
    void pinch(platform::PinchGestureRecognizer& pinch);

    bool gestureRecognizerShouldRecognizeSimultaneously(platform::GestureRecognizer&,
                                                        platform::GestureRecognizer&) override {
        return true;
    }

private:
    void createLayout();

    PanBlock panBlock_;
    PinchBlock pichBlock_;
    TapBlock tapBlock_;
    std::shared_ptr<OVButton> closeBtn_;
    std::shared_ptr<OVButton> otherBtn_;
    std::shared_ptr<platform::Label> titleLB_;
};
