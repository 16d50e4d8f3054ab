// A drawing surface for views and images (cairo underneath, pango for text). Coordinates are in
// points; the canvas maps them to pixels at its scale. Views draw their own content in
// View::drawContent; Render.h draws whole trees.
//
//   platform::ImageCanvas c(platform::Size{40, 40}, 3);
//   c.canvas().fillRoundedRect({0, 0, 40, 40}, 8, platform::Color::red());
//   c.canvas().drawText("开始", {0, 10, 40, 20}, platform::Font::systemFont(14),
//                       platform::Color::white(), platform::HorizontalAlignment::Center);
//   auto icon = c.image();
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <memory>
#include <string_view>

struct _cairo;
struct _cairo_surface;

namespace platform {

// Where a line of text sits across its rectangle when the canvas draws it (a label maps its own
// text alignment onto this: natural and justified draw left).
enum class HorizontalAlignment { Left, Center, Right };

class Canvas {
public:
    // Wraps a cairo context whose user space is in points.
    Canvas(_cairo* cr, double scale) : cr_(cr), scale_(scale) {}

    double scale() const { return scale_; }
    _cairo* cairo() const { return cr_; }

    void save();
    void restore();
    void translate(double dx, double dy);
    void concat(const AffineTransform& t);
    // Later drawing stays inside the (rounded) rectangle until restore().
    void clip(const Rect& r, double cornerRadius = 0);

    void fillRect(const Rect& r, const Color& c) { fillRoundedRect(r, 0, c); }
    void fillRoundedRect(const Rect& r, double radius, const Color& c);
    void fillEllipse(const Rect& r, const Color& c);
    // The stroke lies inside the rectangle (as a layer border does).
    void strokeRoundedRect(const Rect& r, double radius, double lineWidth, const Color& c);
    void drawLine(Point a, Point b, double lineWidth, const Color& c);
    // A layer's shadow: the rounded rectangle filled with the colour and blurred by `blurRadius`
    // points (a Gaussian of standard deviation blurRadius / 2; 0 gives the hard shape).
    void fillShadow(const Rect& r, double cornerRadius, double blurRadius, const Color& c);
    // An arc of the circle around `center`, clockwise from `startAngle` to `endAngle` (radians,
    // 0 pointing right), with round caps.
    void strokeArc(Point center, double radius, double startAngle, double endAngle, double lineWidth,
                   const Color& c);

    // Draws the image stretched over `dest`; a resizable image keeps its caps unstretched.
    void drawImage(const Image& image, const Rect& dest, double alpha = 1.0);

    // One line of text with its top-left corner at `origin`, in real glyphs.
    void drawTextLine(std::string_view text, Point origin, const Font& font, const Color& color);
    // Text broken into lines as Font::layout measures it, one line per 1.2 em from the
    // top of `rect`, each placed by the alignment. Answers the layout it drew.
    TextLayout drawText(std::string_view text, const Rect& rect, const Font& font, const Color& color,
                        HorizontalAlignment alignment = HorizontalAlignment::Left, int maxLines = 0,
                        LineBreakMode mode = LineBreakMode::TruncateTail);

private:
    void path(const Rect& r, double radius);
    _cairo* cr_;
    double scale_;
};

// A canvas over a new transparent bitmap; image() answers what was drawn so far.
class ImageCanvas {
public:
    // An empty or invalid size gives a canvas that draws nowhere and an image() of nothing.
    explicit ImageCanvas(Size size, double scale = 1.0);
    ~ImageCanvas();
    ImageCanvas(const ImageCanvas&) = delete;
    ImageCanvas& operator=(const ImageCanvas&) = delete;

    bool isValid() const { return surface_ != nullptr; }
    Canvas& canvas() { return *canvas_; }
    std::shared_ptr<Image> image() const;

private:
    _cairo_surface* surface_ = nullptr;
    _cairo* cr_ = nullptr;
    std::unique_ptr<Canvas> canvas_;
    double scale_;
};

}  // namespace platform
