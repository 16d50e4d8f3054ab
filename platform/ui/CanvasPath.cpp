/*
 * Builds lines and arcs in the path held by the canvas's cairo context, then fills, strokes or
 * clips with it. No state is kept here, so the path and current point pass from call to call
 * through that context. Begin a path, add its segments, then finish with one consuming call;
 * filling and then stroking the same shape needs the path built twice.
 */
#include "platform/ui/CanvasPath.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace platform::CanvasPath {

namespace {
void setColor(cairo_t* cr, const Color& c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}
}  // namespace

void beginPath(Canvas& canvas) {
    cairo_new_path(canvas.cairo());
}

void moveTo(Canvas& canvas, Point p) {
    cairo_move_to(canvas.cairo(), p.x, p.y);
}

void addLineTo(Canvas& canvas, Point p) {
    cairo_t* cr = canvas.cairo();
    if (!cairo_has_current_point(cr)) return moveTo(canvas, p);
    cairo_line_to(cr, p.x, p.y);
}

void addArcToPoint(Canvas& canvas, Point corner, Point end, double radius) {
    cairo_t* cr = canvas.cairo();
    if (!cairo_has_current_point(cr)) {
        moveTo(canvas, corner);
        return;
    }
    double cx = 0, cy = 0;
    cairo_get_current_point(cr, &cx, &cy);
    Point u = Point{cx, cy} - corner, v = end - corner;
    const double lu = std::hypot(u.x, u.y), lv = std::hypot(v.x, v.y);
    const double cross = u.x * v.y - u.y * v.x;
    // Dividing the cross product's size by both lengths gives the sine of the corner angle, so the
    // tolerance doesn't depend on scale. Passing this test also keeps the divisions below away
    // from zero.
    if (radius <= 0 || lu == 0 || lv == 0 || std::abs(cross) < 1e-12 * lu * lv) {
        cairo_line_to(cr, corner.x, corner.y);
        return;
    }
    u = u * (1 / lu);
    v = v * (1 / lv);
    // Rounding can push the dot product just past 1, where acos gives NaN, hence the clamp.
    const double theta = std::acos(std::clamp(u.x * v.x + u.y * v.y, -1.0, 1.0));  // the angle at the corner
    const double tangent = radius / std::tan(theta / 2);
    const Point t1 = corner + u * tangent, t2 = corner + v * tangent;
    Point bisector = u + v;
    bisector = bisector * (1 / std::hypot(bisector.x, bisector.y));
    const Point centre = corner + bisector * (radius / std::sin(theta / 2));
    const double a1 = std::atan2(t1.y - centre.y, t1.x - centre.x);
    // The remainder picks the short way round. From (0, 20) via corner (0, 0) to (20, 0) with
    // radius 8, the centre is (8, 8), a1 is pi, and the raw difference -3pi/2 becomes pi/2.
    const double sweep = std::remainder(std::atan2(t2.y - centre.y, t2.x - centre.x) - a1, 2 * M_PI);  // < pi
    cairo_line_to(cr, t1.x, t1.y);
    if (sweep >= 0) {
        cairo_arc(cr, centre.x, centre.y, radius, a1, a1 + sweep);
    } else {
        cairo_arc_negative(cr, centre.x, centre.y, radius, a1, a1 + sweep);
    }
}

void addArc(Canvas& canvas, Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    if (clockwise) {
        // With a current point, cairo first joins it to the arc's start by a line.
        cairo_arc(canvas.cairo(), center.x, center.y, radius, startAngle, endAngle);
    } else {
        cairo_arc_negative(canvas.cairo(), center.x, center.y, radius, startAngle, endAngle);
    }
}

void closePath(Canvas& canvas) {
    cairo_close_path(canvas.cairo());
}

void fillPath(Canvas& canvas, const Color& c) {
    setColor(canvas.cairo(), c);
    cairo_fill(canvas.cairo());
}

void strokePath(Canvas& canvas, double lineWidth, const Color& c) {
    setColor(canvas.cairo(), c);
    cairo_set_line_width(canvas.cairo(), lineWidth);
    cairo_stroke(canvas.cairo());
}

void clipPath(Canvas& canvas) {
    cairo_clip(canvas.cairo());
}

}  // namespace platform::CanvasPath
