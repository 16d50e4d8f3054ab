// A busy spinner: started and stopped by the program; hidden while stopped when
// hidesWhenStopped (the default), so a fresh indicator is hidden until it starts.
#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <optional>

namespace platform {

enum class ActivityIndicatorStyle { Medium, Large, White, WhiteLarge, Gray };

class ActivityIndicator : public View {
public:
    static std::shared_ptr<ActivityIndicator> create(
        ActivityIndicatorStyle style = ActivityIndicatorStyle::Medium) {
        return std::make_shared<ActivityIndicator>(style);
    }
    explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::Medium);
    std::string className() const override { return "ActivityIndicator"; }

    ActivityIndicatorStyle style() const { return style_; }
    void setStyle(ActivityIndicatorStyle s);
    // The spinner's colour (white for the White styles, grey otherwise, unless set).
    Color color() const;
    void setColor(std::optional<Color> c) { color_ = c; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool on);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override { return sizeThatFits({}); }
    // Eight dots on a circle while animating.
    void drawContent(Canvas& canvas) const override;

private:
    ActivityIndicatorStyle style_;
    std::optional<Color> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
};

}  // namespace platform
