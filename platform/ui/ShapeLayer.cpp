/*
 * Draws a circular arc with cairo, first filled, then stroked between two fractions of its sweep.
 * drawContent takes the stroke range and the rotation from the presented accessors, which prefer
 * an animation's current value to the model's, and addArc turns the fractions into angles.
 * Rotation, colour and line settings are made between a cairo save and restore, so they do not
 * leak into later drawing.
 */
#include "platform/ui/ShapeLayer.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace platform {

namespace {
double presented(const Layer& layer, std::string_view keyPath, double model) {
    if (auto v = presentationValue(layer, keyPath))
        if (auto* d = std::get_if<double>(&*v)) return *d;
    return model;
}

// The angle the arc sweeps, 0…2π, in its own direction.
double sweepOf(const ShapeLayer::Arc& arc) {
    // Clockwise from 3π/2 to 0 the difference is -3π/2, and adding a turn gives π/2. A difference
    // of a full turn or more, either way, counts as one whole circle; equal angles give an empty
    // arc.
    double s = arc.clockwise ? arc.endAngle - arc.startAngle : arc.startAngle - arc.endAngle;
    if (std::abs(s) >= 2 * M_PI) return 2 * M_PI;
    return s < 0 ? s + 2 * M_PI : s;
}

void addArc(cairo_t* cr, const ShapeLayer::Arc& arc, double from, double to) {
    double sweep = sweepOf(arc);
    double dir = arc.clockwise ? 1 : -1;
    // With a start of -π/2, a clockwise sweep of 2π and a fraction of 0.5, the angle is π/2, the
    // bottom of the circle.
    double a0 = arc.startAngle + dir * sweep * from;
    double a1 = arc.startAngle + dir * sweep * to;
    cairo_new_path(cr);
    if (arc.clockwise) {
        cairo_arc(cr, arc.center.x, arc.center.y, arc.radius, a0, a1);
    } else {
        cairo_arc_negative(cr, arc.center.x, arc.center.y, arc.radius, a0, a1);
    }
}
}  // namespace

double ShapeLayer::presentedStrokeStart() const {
    return std::clamp(presented(*this, "strokeStart", strokeStart), 0.0, 1.0);
}

double ShapeLayer::presentedStrokeEnd() const {
    return std::clamp(presented(*this, "strokeEnd", strokeEnd), 0.0, 1.0);
}

double ShapeLayer::presentedRotation() const {
    return presented(*this, "transform.rotation.z", 0);
}

void ShapeLayer::drawContent(Canvas& canvas) const {
    // The negated comparison also refuses a NaN radius, which radius <= 0 would let through.
    if (!path || !(path->radius > 0) || !std::isfinite(path->radius)) return;
    cairo_t* cr = canvas.cairo();
    cairo_save(cr);
    if (double angle = presentedRotation(); angle != 0 && std::isfinite(angle)) {
        // anchorPoint is a fraction of the frame's size. Moving there, rotating and moving back
        // leaves that point where it was.
        Point anchor{frame.width() * anchorPoint.x, frame.height() * anchorPoint.y};
        cairo_translate(cr, anchor.x, anchor.y);
        cairo_rotate(cr, angle);
        cairo_translate(cr, -anchor.x, -anchor.y);
    }
    if (fillColor && !fillColor->isClear()) {
        addArc(cr, *path, 0, 1);
        cairo_set_source_rgba(cr, fillColor->r, fillColor->g, fillColor->b, fillColor->a);
        cairo_fill(cr);
    }
    double from = presentedStrokeStart(), to = presentedStrokeEnd();
    // A reversed range, say start 0.7 and end 0.3, strokes nothing.
    if (strokeColor && !strokeColor->isClear() && lineWidth > 0 && to > from) {
        addArc(cr, *path, from, to);
        cairo_set_source_rgba(cr, strokeColor->r, strokeColor->g, strokeColor->b, strokeColor->a);
        cairo_set_line_width(cr, lineWidth);
        cairo_set_line_cap(cr, lineCap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                               : lineCap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                            : CAIRO_LINE_CAP_BUTT);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

}  // namespace platform
