// A progress bar: a fraction 0…1 (clamped; non-finite values are logged and ignored) over a track,
// with optional progress and track tints. Two points high.
#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <optional>

namespace platform {

class ProgressView : public View {
public:
    static std::shared_ptr<ProgressView> create(Rect frame = {}) {
        return std::make_shared<ProgressView>(frame);
    }
    explicit ProgressView(Rect frame = {});
    std::string className() const override { return "ProgressView"; }

    double progress() const { return progress_; }
    void setProgress(double progress, bool animated = false);
    const std::optional<Color>& progressTintColor() const { return progressTint_; }
    void setProgressTintColor(std::optional<Color> c) { progressTint_ = c; }
    const std::optional<Color>& trackTintColor() const { return trackTint_; }
    void setTrackTintColor(std::optional<Color> c) { trackTint_ = c; }

    // The filled part of the bar, in bounds coordinates.
    Rect progressRect() const;

    Size sizeThatFits(Size size) const override { return {size.width, 2}; }
    Size intrinsicContentSize() const override { return {kNoIntrinsicMetric, 2}; }
    void drawContent(Canvas& canvas) const override;

private:
    double progress_ = 0;
    std::optional<Color> progressTint_;
    std::optional<Color> trackTint_;
};

}  // namespace platform
