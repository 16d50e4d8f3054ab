#include "platform/ui/ProgressView.h"

#include "platform/core/Log.h"
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace platform {

ProgressView::ProgressView(Rect frame) : View(frame) {}

void ProgressView::setProgress(double progress, bool) {
    if (!std::isfinite(progress)) {
        logWarn("ui.progress", "non-finite progress ignored");
        return;
    }
    progress_ = std::clamp(progress, 0.0, 1.0);
}

Rect ProgressView::progressRect() const {
    Rect b = bounds();
    return {b.origin, {b.width() * progress_, b.height()}};
}

void ProgressView::drawContent(Canvas& canvas) const {
    canvas.fillRect(bounds(), trackTint_.value_or(Color::white(0.8, 1)));
    canvas.fillRect(progressRect(), progressTint_.value_or(tintColor()));
}

}  // namespace platform
