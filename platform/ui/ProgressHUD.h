// The progress HUD: a box in the middle of a view (or window) with a spinner (indeterminate mode)
// or only texts (text mode), a label and a details label. It covers the whole view it is shown
// on and swallows touches while shown. Several HUDs on one view stack, the newest on top.
//
// Showing registers the HUD; hiding unregisters it at once (an animated hide fades it out over
// 0.3 s, then the HUD leaves its view when removeFromSuperViewOnHide and runs its completion).
// Tests read what is shown with HUDsForView(view) or visibleHUDs() and their texts:
//
//   auto hud = platform::ProgressHUD::showHUDAddedTo(view, true);   // removed from view on hide
//   hud->setMode(platform::ProgressHUDMode::Text);
//   hud->setLabelText("请检查网络连接");
//   hud->hideAnimated(true, 2.0);                                   // gone 2 s later
//
//   EXPECT_EQ(platform::ProgressHUD::HUDForView(*view)->labelText(), "请检查网络连接");
#pragma once

#include "platform/core/OwnedTimer.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class ProgressHUDMode { Indeterminate, Text };

class ProgressHUD : public View {
public:
    static constexpr double kFadeDuration = 0.3;

    // A HUD for `view` (sized to its bounds), not yet added or shown.
    static std::shared_ptr<ProgressHUD> create(const View& view) {
        return std::make_shared<ProgressHUD>(view.bounds());
    }
    explicit ProgressHUD(Rect frame = {});
    std::string className() const override { return "ProgressHUD"; }

    // Makes a HUD, adds it on top of `view`, shows it and marks it for removal on hide.
    // Nothing for a null view (logged).
    static std::shared_ptr<ProgressHUD> showHUDAddedTo(const std::shared_ptr<View>& view, bool animated);
    // The same on the key window; nothing when there is none (logged).
    static std::shared_ptr<ProgressHUD> showHUDAddedToKeyWindow(bool animated);
    // Hides the topmost shown HUD of the view; false when there is none.
    static bool hideHUDForView(View& view, bool animated);
    // Hides every shown HUD of the view; returns how many.
    static size_t hideAllHUDsForView(View& view, bool animated);
    // The topmost shown HUD directly on the view, or nothing.
    static std::shared_ptr<ProgressHUD> HUDForView(View& view);
    // The shown HUDs directly on the view, bottom to top.
    static std::vector<std::shared_ptr<ProgressHUD>> HUDsForView(View& view);
    // Every shown HUD anywhere, in the order they were shown.
    static std::vector<std::shared_ptr<ProgressHUD>> visibleHUDs();

    ProgressHUDMode mode() const { return mode_; }
    void setMode(ProgressHUDMode m);
    std::string labelText() const { return label_->text(); }
    void setLabelText(std::string_view text);
    std::string detailsText() const { return details_->text(); }
    void setDetailsText(std::string_view text);
    const std::shared_ptr<Label>& label() const { return label_; }
    const std::shared_ptr<Label>& detailsLabel() const { return details_; }
    const std::shared_ptr<ActivityIndicator>& indicator() const { return indicator_; }
    // The box holding indicator and labels, centred (plus offset) in the HUD.
    const std::shared_ptr<View>& bezelView() const { return bezel_; }

    double margin() const { return margin_; }
    void setMargin(double m);
    Point offset() const { return offset_; }
    void setOffset(Point p);
    bool removeFromSuperViewOnHide() const { return removeOnHide_; }
    void setRemoveFromSuperViewOnHide(bool on) { removeOnHide_ = on; }
    // Runs when a hide has finished (after the fade when animated).
    void setCompletionBlock(std::function<void()> fn) { completion_ = std::move(fn); }

    void showAnimated(bool animated);
    void hideAnimated(bool animated);
    // Hides after `delay` seconds on the shared Clock (a later show or hide cancels it).
    void hideAnimated(bool animated, double delay);
    // Shown and not yet hiding.
    bool isShown() const { return shown_; }

    void layoutSubviews() override;
    void didMoveToSuperview() override;
    // A shown HUD blocks the touches of what it covers.
    void touchesBegan(const TouchList&) override {}
    void touchesMoved(const TouchList&) override {}
    void touchesEnded(const TouchList&) override {}
    void touchesCancelled(const TouchList&) override {}

private:
    void cancelDelayedHide();
    void finishHide();

    ProgressHUDMode mode_ = ProgressHUDMode::Indeterminate;
    std::shared_ptr<View> backdrop_;  // opaque, under the bezel
    std::shared_ptr<View> bezel_;
    std::shared_ptr<ActivityIndicator> indicator_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<Label> details_;
    double margin_ = 20;
    Point offset_;
    bool removeOnHide_ = false;
    bool shown_ = false;
    platform::OwnedTimer hideTimer_;
    uint64_t generation_ = 0;  // bumps on every show and hide, so a stale fade-out does nothing
    std::function<void()> completion_;
};

}  // namespace platform
