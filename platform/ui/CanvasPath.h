// Building a path on a Canvas and filling, stroking or clipping to it (each of these consumes the
// path), as the platform's graphics context does:
//
//   platform::CanvasPath::beginPath(canvas);
//   platform::CanvasPath::moveTo(canvas, {0, 20});
//   platform::CanvasPath::addArcToPoint(canvas, {0, 0}, {20, 0}, 8);   // a rounded corner
//   ...
//   platform::CanvasPath::closePath(canvas);
//   platform::CanvasPath::fillPath(canvas, platform::Color::red());
#pragma once

#include "platform/ui/Canvas.h"

namespace platform::CanvasPath {

void beginPath(Canvas& canvas);
void moveTo(Canvas& canvas, Point p);
void addLineTo(Canvas& canvas, Point p);
// A line from the current point towards `corner`, then an arc of `radius` tangent to the lines
// current point → corner and corner → `end`. Without a current point it starts at `corner`; a zero
// radius or collinear points give a line to the corner.
void addArcToPoint(Canvas& canvas, Point corner, Point end, double radius);
// An arc of the circle around `center`, clockwise on screen (y down) from `startAngle` to
// `endAngle` in radians (0 pointing right), or the other way round.
void addArc(Canvas& canvas, Point center, double radius, double startAngle, double endAngle,
            bool clockwise = true);
void closePath(Canvas& canvas);
void fillPath(Canvas& canvas, const Color& c);
void strokePath(Canvas& canvas, double lineWidth, const Color& c);
// Later drawing stays inside the path until the canvas is restored.
void clipPath(Canvas& canvas);

}  // namespace platform::CanvasPath
