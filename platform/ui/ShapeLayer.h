// A layer that draws a path: an arc of a circle (a full circle when its angles are 2π apart), filled
// and stroked, of which only the stretch from strokeStart to strokeEnd (fractions of the path's
// length) is stroked.
//
//   auto arc = platform::ShapeLayer::create();
//   arc->frame = {0, 0, 40, 40};
//   arc->path = platform::ShapeLayer::Arc{{20, 20}, 19, -M_PI / 2, 3 * M_PI / 2, true};
//   arc->strokeColor = platform::Color::red();
//   arc->strokeEnd = 0.5;   // the half from the top, clockwise
//
// Unlike views, a shape layer draws what its animations show now: a running animation of
// "strokeStart", "strokeEnd" or "transform.rotation.z" (radians about the anchor point) is drawn at
// its value on the Clock, so a spinner caught mid-turn renders as it would look then.
#pragma once

#include "platform/ui/Layer.h"

#include <memory>
#include <optional>

namespace platform {

enum class LineCap { Butt, Round, Square };

class ShapeLayer : public Layer {
public:
    // Angles in radians, 0 pointing right; clockwise on screen (y down) or the other way round.
    struct Arc {
        Point center;
        double radius = 0;
        double startAngle = 0;
        double endAngle = 0;
        bool clockwise = true;
        bool operator==(const Arc&) const = default;
    };

    static std::shared_ptr<ShapeLayer> create() { return std::make_shared<ShapeLayer>(); }

    std::optional<Arc> path;
    std::optional<Color> fillColor = Color::black();  // none or clear: not filled
    std::optional<Color> strokeColor;                 // none: not stroked
    double lineWidth = 1;
    double strokeStart = 0;
    double strokeEnd = 1;
    LineCap lineCap = LineCap::Butt;

    // The stroke start and end and the rotation drawn now (the animations' values, else the model's).
    double presentedStrokeStart() const;
    double presentedStrokeEnd() const;
    double presentedRotation() const;

    void drawContent(Canvas& canvas) const override;
};

}  // namespace platform
