// Geometry of the view toolkit: points, sizes, rectangles, edge insets and affine transforms.
// All values are in points (double). The types are plain aggregates, so braces read naturally:
//   Rect r{0, 0, 100, 50};   Size s{90, 30};   EdgeInsets in{10, 8, 10, 8};  // top, left, bottom, right
#pragma once

#include <cmath>
#include <string>

namespace platform {

struct Point {
    double x = 0;
    double y = 0;

    Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    Point operator-(Point o) const { return {x - o.x, y - o.y}; }
    Point operator*(double k) const { return {x * k, y * k}; }
    bool operator==(const Point&) const = default;
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
};

struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool isFinite() const { return std::isfinite(width) && std::isfinite(height); }
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    bool operator==(const EdgeInsets&) const = default;
    bool isZero() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
};

struct Rect {
    Point origin;
    Size size;

    static Rect fromCenter(Point center, Size size) {
        return {{center.x - size.width / 2, center.y - size.height / 2}, size};
    }

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    // Edges of the standardised rectangle (a negative size counts from the other side).
    double minX() const { return std::fmin(origin.x, origin.x + size.width); }
    double maxX() const { return std::fmax(origin.x, origin.x + size.width); }
    double minY() const { return std::fmin(origin.y, origin.y + size.height); }
    double maxY() const { return std::fmax(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }

    bool operator==(const Rect&) const = default;
    bool isEmpty() const { return size.isEmpty(); }
    bool isFinite() const { return origin.isFinite() && size.isFinite(); }
    Rect standardized() const { return {{minX(), minY()}, {maxX() - minX(), maxY() - minY()}}; }
    // Half-open: the right and bottom edges are outside.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool contains(const Rect& r) const;
    bool intersects(const Rect& r) const;
    // The common part; an empty rectangle at the origin when there is none.
    Rect intersection(const Rect& r) const;
    Rect unionWith(const Rect& r) const;
    Rect offsetBy(double dx, double dy) const { return {{origin.x + dx, origin.y + dy}, size}; }
    Rect insetBy(double dx, double dy) const {
        return {{origin.x + dx, origin.y + dy}, {size.width - 2 * dx, size.height - 2 * dy}};
    }
    Rect inset(const EdgeInsets& in) const {
        return {{origin.x + in.left, origin.y + in.top},
                {size.width - in.left - in.right, size.height - in.top - in.bottom}};
    }
    // The smallest rectangle with integral edges that contains this one.
    Rect integral() const;
};

// An affine transform in the usual 2-D form: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
// The modifying helpers apply their operation first and then the receiver, so
// `AffineTransform::identity().scaled(2, 2).translated(10, 0)` moves by 10 scaled points.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians);

    bool isIdentity() const { return *this == AffineTransform{}; }
    bool operator==(const AffineTransform&) const = default;

    // This transform followed by `then`.
    AffineTransform concat(const AffineTransform& then) const;
    AffineTransform translated(double x, double y) const { return translation(x, y).concat(*this); }
    AffineTransform scaled(double sx, double sy) const { return scale(sx, sy).concat(*this); }
    AffineTransform rotated(double radians) const { return rotation(radians).concat(*this); }
    // The inverse; the receiver itself when it cannot be inverted.
    AffineTransform inverted() const;
    bool isInvertible() const { return std::fabs(a * d - b * c) > 1e-12; }

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Size apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // The bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const;
};

std::string toString(Point p);
std::string toString(Size s);
std::string toString(const Rect& r);
std::string toString(const EdgeInsets& e);

}  // namespace platform
