#include "platform/ui/ActivityIndicator.h"

namespace platform {

namespace {
bool isLarge(ActivityIndicatorStyle s) {
    return s == ActivityIndicatorStyle::Large || s == ActivityIndicatorStyle::WhiteLarge;
}
}  // namespace

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style) : style_(style) {
    setFrame({{0, 0}, sizeThatFits({})});
    setUserInteractionEnabled(false);
    setHidden(true);
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle s) {
    style_ = s;
    invalidateIntrinsicContentSize();
}

Color ActivityIndicator::color() const {
    if (color_) return *color_;
    bool white = style_ == ActivityIndicatorStyle::White || style_ == ActivityIndicatorStyle::WhiteLarge;
    return white ? Color::white() : Color::gray();
}

void ActivityIndicator::setHidesWhenStopped(bool on) {
    hidesWhenStopped_ = on;
    if (!animating_) setHidden(on);
}

void ActivityIndicator::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void ActivityIndicator::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

Size ActivityIndicator::sizeThatFits(Size) const { return isLarge(style_) ? Size{37, 37} : Size{20, 20}; }

}  // namespace platform
