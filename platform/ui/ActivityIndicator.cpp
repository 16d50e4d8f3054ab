/*
 * Keeps a spinner's visibility in step with whether it is animating, and paints it as a ring of
 * fading dots. Starting and stopping only change the animating flag and the view's hidden state;
 * drawing reads the flag and the style's colour. The style also picks between two fixed square
 * sizes.
 */
#include "platform/ui/ActivityIndicator.h"

#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
bool isLarge(ActivityIndicatorStyle s) {
    return s == ActivityIndicatorStyle::Large || s == ActivityIndicatorStyle::WhiteLarge;
}
}  // namespace

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style) : style_(style) {
    setFrame({{0, 0}, sizeThatFits({})});
    setUserInteractionEnabled(false);
    // Matches the initial fields: not animating, and hiding when stopped.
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
    // While animating the view stays visible, and the new value takes effect in stopAnimating.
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

Size ActivityIndicator::sizeThatFits(Size) const {
    return isLarge(style_) ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicator::drawContent(Canvas& canvas) const {
    if (!animating_) return;
    Rect b = bounds();
    double radius = std::min(b.width(), b.height()) / 2;
    // For a 20 by 20 view the radius is 10 and a dot 3.33 wide, centred 8.33 from the middle, so
    // its outer edge just reaches 10.
    double dot = radius / 3;
    for (int i = 0; i < 8; ++i) {
        double angle = i * 3.14159265358979 / 4;
        Point p{b.midX() + (radius - dot / 2) * std::cos(angle),
                b.midY() + (radius - dot / 2) * std::sin(angle)};
        canvas.fillEllipse(Rect::fromCenter(p, {dot, dot}), color().withAlpha(0.3 + 0.7 * i / 7.0));
    }
}

}  // namespace platform
