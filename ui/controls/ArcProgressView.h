// A busy indicator drawn as a circular arc that grows, chases its own tail and turns: small (22
// points, line 1) or large (40 points, line 2, starting at the top), in any stroke colour.
//
//   auto spinner = ArcProgressView::initWithProgressIndicatorStyle(1);
//   spinner->setStrokeColor(Extend::colorWithHexString("cd3131"));
//   spinner->startProgressAnimating();   // … stopProgressAnimating() when the data arrives
//
// At rest the arc's stroke start and end are 0: nothing is drawn. The arc layer keeps the centre
// it got at creation when the view is resized later.
#pragma once

#include "platform/ui/Animation.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>

class ArcProgressView : public platform::View {
public:
    // A small spinner, (0, 0, 22, 22).
    static std::shared_ptr<ArcProgressView> create();
    // Style 0: (0, 0, 22, 22); 1: (0, 0, 40, 40). Any other style is logged and made small.
    static std::shared_ptr<ArcProgressView> initWithProgressIndicatorStyle(int64_t style);
    explicit ArcProgressView(platform::Rect frame);
    std::string className() const override { return "ArcProgressView"; }

    int64_t progressIndicatorStyle() const { return style_; }
    // 1 makes the arc 40 × 40, from the top, line 2; 0 changes nothing but the value.
    void setProgressIndicatorStyle(int64_t style);
    // Nothing until set (the arc is then light grey).
    const std::optional<platform::Color>& strokeColor() const { return strokeColor_; }
    void setStrokeColor(const platform::Color& color);

    const std::shared_ptr<platform::ShapeLayer>& progressLayer();
    const std::shared_ptr<platform::BasicAnimation>& rotateAnimation();
    const std::shared_ptr<platform::BasicAnimation>& strokeAnimatinStart();
    const std::shared_ptr<platform::BasicAnimation>& strokeAnimatinEnd();
    const std::shared_ptr<platform::AnimationGroup>& animationGroup();

    // Adds the group under "group" and the rotation under "rotate" (again: replaces them).
    void startProgressAnimating();
    // Removes every animation of the arc layer.
    void stopProgressAnimating();

private:
    int64_t style_ = 0;
    std::optional<platform::Color> strokeColor_;
    std::shared_ptr<platform::ShapeLayer> progressLayer_;
    std::shared_ptr<platform::BasicAnimation> rotate_, strokeStart_, strokeEnd_;
    std::shared_ptr<platform::AnimationGroup> group_;
};
