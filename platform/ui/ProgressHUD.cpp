#include "platform/ui/ProgressHUD.h"

#include "platform/core/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr std::string_view kProgressHUDTag = "ui.hud";
constexpr double kHudPadding = 4;  // between indicator, label and details

// Shown HUDs in the order they were shown (main thread only).
std::vector<std::weak_ptr<ProgressHUD>>& hudRegistry() {
    static std::vector<std::weak_ptr<ProgressHUD>> huds;
    return huds;
}
void unregister(const ProgressHUD* hud) {
    std::erase_if(hudRegistry(), [hud](auto& w) {
        auto s = w.lock();
        return !s || s.get() == hud;
    });
}
}  // namespace

ProgressHUD::ProgressHUD(Rect frame)
    : View(frame),
      backdrop_(View::create()),
      bezel_(View::create()),
      indicator_(ActivityIndicator::create(ActivityIndicatorStyle::WhiteLarge)),
      label_(Label::create()),
      details_(Label::create()) {
    setBackgroundColor(std::nullopt);
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    setHidden(true);
    // The bezel's colour is see-through; on the phone a blur under it keeps what lies below from
    // reading through. An opaque backdrop of the bezel's shape stands in for that blur.
    backdrop_->setBackgroundColor(Color::white());
    backdrop_->layer().cornerRadius = 5;
    backdrop_->setUserInteractionEnabled(false);
    bezel_->setBackgroundColor(Color::black().withAlpha(0.8));
    bezel_->layer().cornerRadius = 5;
    label_->setFont(Font::boldSystemFont(16));
    label_->setTextColor(Color::white());
    label_->setTextAlignment(TextAlignment::Center);
    label_->setNumberOfLines(0);
    details_->setFont(Font::boldSystemFont(12));
    details_->setTextColor(Color::white());
    details_->setTextAlignment(TextAlignment::Center);
    details_->setNumberOfLines(0);
    addSubview(backdrop_);
    addSubview(bezel_);
    bezel_->addSubview(indicator_);
    bezel_->addSubview(label_);
    bezel_->addSubview(details_);
}

// ---- Registry ---------------------------------------------------------------------------

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(const std::shared_ptr<View>& view, bool animated) {
    if (!view) {
        logWarn(kProgressHUDTag, "no view to show a HUD on");
        return nullptr;
    }
    auto hud = create(*view);
    hud->setRemoveFromSuperViewOnHide(true);
    view->addSubview(hud);
    hud->showAnimated(animated);
    return hud;
}

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedToKeyWindow(bool animated) {
    auto window = Window::keyWindow();
    if (!window) {
        logWarn(kProgressHUDTag, "no key window to show a HUD on");
        return nullptr;
    }
    return showHUDAddedTo(window, animated);
}

std::vector<std::shared_ptr<ProgressHUD>> ProgressHUD::HUDsForView(View& view) {
    std::vector<std::shared_ptr<ProgressHUD>> out;
    for (auto& sub : view.subviews())
        if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(sub); hud && hud->shown_) out.push_back(hud);
    return out;
}

std::shared_ptr<ProgressHUD> ProgressHUD::HUDForView(View& view) {
    auto all = HUDsForView(view);
    return all.empty() ? nullptr : all.back();
}

bool ProgressHUD::hideHUDForView(View& view, bool animated) {
    auto hud = HUDForView(view);
    if (!hud) return false;
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hideAnimated(animated);
    return true;
}

size_t ProgressHUD::hideAllHUDsForView(View& view, bool animated) {
    auto all = HUDsForView(view);
    for (auto& hud : all) {
        hud->setRemoveFromSuperViewOnHide(true);
        hud->hideAnimated(animated);
    }
    return all.size();
}

std::vector<std::shared_ptr<ProgressHUD>> ProgressHUD::visibleHUDs() {
    std::vector<std::shared_ptr<ProgressHUD>> out;
    for (auto& w : hudRegistry())
        if (auto s = w.lock(); s && s->shown_ && s->superviewPtr()) out.push_back(std::move(s));
    return out;
}

// ---- Contents ---------------------------------------------------------------------------

void ProgressHUD::setMode(ProgressHUDMode m) {
    mode_ = m;
    indicator_->setHidden(m != ProgressHUDMode::Indeterminate || !shown_);
    if (m == ProgressHUDMode::Indeterminate && shown_) indicator_->startAnimating();
    if (m != ProgressHUDMode::Indeterminate) indicator_->stopAnimating();
    setNeedsLayout();
}

void ProgressHUD::setLabelText(std::string_view text) {
    label_->setText(text);
    setNeedsLayout();
}

void ProgressHUD::setDetailsText(std::string_view text) {
    details_->setText(text);
    setNeedsLayout();
}

void ProgressHUD::setMargin(double m) {
    if (!std::isfinite(m) || m < 0) return;
    margin_ = m;
    setNeedsLayout();
}

void ProgressHUD::setOffset(Point p) {
    if (!p.isFinite()) return;
    offset_ = p;
    setNeedsLayout();
}

void ProgressHUD::didMoveToSuperview() {
    if (auto* s = superviewPtr()) setFrame(s->bounds());
}

void ProgressHUD::layoutSubviews() {
    double maxWidth = std::max(0.0, bounds().width() - 4 * margin_);
    Size ind = mode_ == ProgressHUDMode::Indeterminate ? indicator_->bounds().size : Size{};
    Size lab = label_->text().empty() ? Size{} : label_->sizeThatFits({maxWidth, 0});
    Size det = details_->text().empty() ? Size{} : details_->sizeThatFits({maxWidth, 0});
    double w = std::max({ind.width, lab.width, det.width}) + 2 * margin_;
    double parts = (ind.height > 0) + (lab.height > 0) + (det.height > 0);
    double h = ind.height + lab.height + det.height + std::max(0.0, parts - 1) * kHudPadding + 2 * margin_;
    Point c = bounds().center() + offset_;
    bezel_->setFrame(Rect::fromCenter(c, {w, h}));
    backdrop_->setFrame(bezel_->frame());
    double y = margin_;
    auto put = [&](View& v, Size s) {
        if (s.height <= 0) return;
        v.setFrame({{(w - s.width) / 2, y}, s});
        y += s.height + kHudPadding;
    };
    put(*indicator_, ind);
    put(*label_, lab);
    put(*details_, det);
}

// ---- Showing and hiding -----------------------------------------------------------------

void ProgressHUD::cancelDelayedHide() {
    hideTimer_.stop();
}

void ProgressHUD::showAnimated(bool animated) {
    cancelDelayedHide();
    ++generation_;
    shown_ = true;
    unregister(this);
    hudRegistry().push_back(std::static_pointer_cast<ProgressHUD>(shared_from_this()));
    setHidden(false);
    setMode(mode_);
    if (animated) {
        setAlpha(0);
        animateWithDuration(kFadeDuration, [this] { setAlpha(1); });
    } else {
        setAlpha(1);
    }
}

void ProgressHUD::hideAnimated(bool animated) {
    if (!shown_) return;
    cancelDelayedHide();
    shown_ = false;
    uint64_t gen = ++generation_;
    unregister(this);
    if (!animated) {
        setAlpha(0);
        finishHide();
        return;
    }
    auto self = std::static_pointer_cast<ProgressHUD>(shared_from_this());
    animateWithDuration(
        kFadeDuration, [this] { setAlpha(0); },
        [self, gen](bool) {
            if (self->generation_ == gen) self->finishHide();  // not shown again meanwhile
        });
}

void ProgressHUD::hideAnimated(bool animated, double delay) {
    cancelDelayedHide();
    if (!std::isfinite(delay) || delay < 0) delay = 0;
    auto self = std::static_pointer_cast<ProgressHUD>(shared_from_this());
    // The task holds the HUD until the hide, as a delayed hide keeps a HUD no one else holds.
    hideTimer_.startOneShot(delay, [self, animated] { self->hideAnimated(animated); });
}

void ProgressHUD::finishHide() {
    setHidden(true);
    indicator_->stopAnimating();
    auto keep = shared_from_this();
    if (removeOnHide_) removeFromSuperview();
    if (auto fn = completion_) fn();
}

}  // namespace platform
