/*
 * Computes rectangle relations and affine transforms in plain double arithmetic, and formats the
 * values as short text. Rectangle edges are read through minX() to maxY(), so a negative size acts
 * as its standardised rectangle. Transforms follow the row order of concat(): the receiver acts
 * first.
 */
#include "platform/ui/Geometry.h"

#include <algorithm>
#include <fmt/format.h>

namespace platform {

// Edges may coincide, unlike the half-open point test, so a rectangle contains itself.
bool Rect::contains(const Rect& r) const {
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

// Strict comparisons: x ranges 0–10 and 10–15 only touch and do not intersect.
bool Rect::intersects(const Rect& r) const {
    return r.minX() < maxX() && minX() < r.maxX() && r.minY() < maxY() && minY() < r.maxY();
}

Rect Rect::intersection(const Rect& r) const {
    if (!intersects(r)) return {};
    double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
    double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

// An empty operand still counts: {10, 10, 5, 5} with {} gives {0, 0, 15, 15}.
Rect Rect::unionWith(const Rect& r) const {
    double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
    double x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

Rect Rect::integral() const {
    double x0 = std::floor(minX()), y0 = std::floor(minY());
    double x1 = std::ceil(maxX()), y1 = std::ceil(maxY());
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

AffineTransform AffineTransform::rotation(double radians) {
    double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

// The receiver's offset passes through t's linear part: moving by 10, then scaling by 2, gives tx
// = 20.
AffineTransform AffineTransform::concat(const AffineTransform& t) const {
    return {a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
            c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::inverted() const {
    double det = a * d - b * c;
    // Same threshold as isInvertible(); it also keeps the divisions below away from zero.
    if (std::fabs(det) <= 1e-12) return *this;
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

// All four corners are needed, since a rotation can make any of them the extreme one.
Rect AffineTransform::apply(const Rect& r) const {
    Point p[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                  apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

std::string toString(Point p) {
    return fmt::format("({:g}, {:g})", p.x, p.y);
}
std::string toString(Size s) {
    return fmt::format("({:g} x {:g})", s.width, s.height);
}
std::string toString(const Rect& r) {
    return fmt::format("({:g}, {:g}, {:g}, {:g})", r.origin.x, r.origin.y, r.size.width, r.size.height);
}
std::string toString(const EdgeInsets& e) {
    return fmt::format("{{{:g}, {:g}, {:g}, {:g}}}", e.top, e.left, e.bottom, e.right);
}

}  // namespace platform
