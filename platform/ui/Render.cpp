/*
 * Draws a view tree with cairo and turns the result into an image or a PNG file. renderView makes
 * an ImageCanvas, drawView walks the tree through Canvas, calling drawLayer for sublayers and
 * itself for subviews, and image() copies the finished bitmap out. Drawing calls take points,
 * because the pixel scale is set once on the context; shadow blurring and pixel conversion work on
 * raw pixels. The context is shared state: a clip or translation lasts until the matching restore,
 * so saves and restores must stay paired.
 */
#include "platform/ui/Render.h"

#include "platform/core/Log.h"
#include "platform/storage/FileManager.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/TextEngine.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {
constexpr std::string_view kRenderTag = "ui.render";

void setSourceColor(cairo_t* cr, const Color& c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
}

// A cairo surface (premultiplied ARGB) holding the image's pixels.
cairo_surface_t* surfaceOf(const Image& img) {
    int w = img.pixelWidth(), h = img.pixelHeight();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    const auto& px = img.pixels();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            uint32_t a = p[3];
            // Cairo wants colour already multiplied by alpha. Red 200 at alpha 128 is stored as
            // 200 * 128 / 255 = 100.
            uint32_t r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    // Pixels were written behind cairo's back, so it must be told before it next reads the
    // surface.
    cairo_surface_mark_dirty(s);
    return s;
}

std::shared_ptr<Image> imageOf(cairo_surface_t* s, double scale) {
    // Finishes pending drawing, so that the bytes read below are up to date.
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t v = row[x];
            uint32_t a = v >> 24;
            uint8_t* p = &out[(static_cast<size_t>(y) * w + x) * 4];
            // A fully transparent pixel has no colour to recover, and the divisions below would
            // divide by zero.
            if (a == 0) {
                std::memset(p, 0, 4);
                continue;
            }
            // Undoes the premultiplication, rounding down: a stored red of 100 at alpha 128 gives
            // 100 * 255 / 128 = 199, so a trip through both conversions can lose a little.
            p[0] = static_cast<uint8_t>(((v >> 16) & 0xff) * 255 / a);
            p[1] = static_cast<uint8_t>(((v >> 8) & 0xff) * 255 / a);
            p[2] = static_cast<uint8_t>((v & 0xff) * 255 / a);
            p[3] = static_cast<uint8_t>(a);
        }
    }
    return Image::fromPixels(w, h, std::move(out), scale);
}

}  // namespace

// ---- Canvas ---------------------------------------------------------------------------------

void Canvas::save() {
    cairo_save(cr_);
}
void Canvas::restore() {
    cairo_restore(cr_);
}
void Canvas::translate(double dx, double dy) {
    cairo_translate(cr_, dx, dy);
}

void Canvas::concat(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}

// Replaces the context's current path and leaves the new one there for the caller to fill, stroke
// or clip with.
void Canvas::path(const Rect& r0, double radius) {
    Rect r = r0.standardized();
    // The radius is at most half the shorter side, so opposite corners cannot overlap: a 100 × 20
    // rect with radius 50 gets 10. Standardizing first keeps the upper limit from being negative.
    radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    cairo_new_path(cr_);
    if (radius <= 0) {
        cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
        return;
    }
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    // Angles grow clockwise here because y points down. The arcs run from the top right corner
    // round to the top left, and cairo joins each to the next with a straight edge.
    cairo_arc(cr_, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr_, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr_, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr_, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}

// Narrows the clip already in force; it can be widened again by restoring a state saved before
// this call.
void Canvas::clip(const Rect& r, double radius) {
    path(r, radius);
    cairo_clip(cr_);
}

void Canvas::fillRoundedRect(const Rect& r, double radius, const Color& c) {
    if (c.isClear()) return;
    path(r, radius);
    setSourceColor(cr_, c);
    cairo_fill(cr_);
}

void Canvas::fillEllipse(const Rect& r, const Color& c) {
    if (c.isClear() || r.isEmpty()) return;
    cairo_save(cr_);
    cairo_new_path(cr_);
    // A unit circle under a stretched matrix becomes the ellipse. The path is not part of the
    // saved state, so it survives the restore below. The empty check above keeps the scale factors
    // from being zero, which cairo rejects.
    cairo_translate(cr_, r.midX(), r.midY());
    cairo_scale(cr_, r.width() / 2, r.height() / 2);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr_);
    setSourceColor(cr_, c);
    cairo_fill(cr_);
}

void Canvas::strokeRoundedRect(const Rect& r, double radius, double lineWidth, const Color& c) {
    if (c.isClear() || lineWidth <= 0) return;
    // A stroke straddles its path, so the path moves in by half the width and the line stays
    // inside r. With width 2 and radius 8 the path is inset by 1 with radius 7, and the outer edge
    // keeps radius 8.
    path(r.insetBy(lineWidth / 2, lineWidth / 2), std::max(0.0, radius - lineWidth / 2));
    setSourceColor(cr_, c);
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

void Canvas::drawLine(Point a, Point b, double lineWidth, const Color& c) {
    cairo_new_path(cr_);
    cairo_move_to(cr_, a.x, a.y);
    cairo_line_to(cr_, b.x, b.y);
    setSourceColor(cr_, c);
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

namespace {
// One pass of a box blur of `radius` pixels along rows (step 1) or columns (step stride) of an
// 8-bit mask, in place, through a line buffer.
void boxBlur(unsigned char* data, int lines, int length, int lineStep, int step, int radius,
             std::vector<unsigned char>& line) {
    if (radius <= 0) return;
    line.resize(static_cast<size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        unsigned char* p = data + static_cast<size_t>(l) * lineStep;
        // The line is copied first because the loop below overwrites samples that the sliding
        // window still has to subtract.
        for (int i = 0; i < length; ++i) line[static_cast<size_t>(i)] = p[static_cast<size_t>(i) * step];
        int sum = 0;
        // Samples beyond either end count as zero, so the mask fades out at its borders.
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[static_cast<size_t>(i)] : 0;
        for (int i = 0; i < length; ++i) {
            // Adding half the window rounds to nearest. With radius 1, a lone 255 among zeros
            // becomes 85, 85, 85.
            p[static_cast<size_t>(i) * step] = static_cast<unsigned char>((sum + window / 2) / window);
            // Slides the window on by one sample, dropping one and taking in one, so the cost per
            // pixel does not grow with the radius.
            const int out = i - radius, in = i + radius + 1;
            if (out >= 0) sum -= line[static_cast<size_t>(out)];
            if (in < length) sum += line[static_cast<size_t>(in)];
        }
    }
}
}  // namespace

void Canvas::fillShadow(const Rect& r, double radius, double blur, const Color& c) {
    if (c.isClear() || r.isEmpty()) return;
    // Written as a negation so that a NaN blur also gets the plain, sharp-edged shape.
    if (!(blur > 0) || !std::isfinite(blur)) {
        fillRoundedRect(r, radius, c);
        return;
    }
    // The shape in a mask of its own, with room for the blur, at the canvas's scale.
    const double margin = 1.5 * blur;
    const Rect area = r.insetBy(-margin, -margin);
    const int w = static_cast<int>(std::ceil(area.width() * scale_)),
              h = static_cast<int>(std::ceil(area.height() * scale_));
    // Masks above 16 × 1024 × 1024 pixels are not blurred; the sharp shape is drawn instead. The
    // product is taken in double because it could overflow an int.
    if (w <= 0 || h <= 0 || static_cast<double>(w) * h > (16 << 20)) {
        fillRoundedRect(r, radius, c);
        return;
    }
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    // Lets the shape be drawn in points although the mask is measured in pixels. It also makes
    // cairo_mask_surface below place the mask at its size in points.
    cairo_surface_set_device_scale(mask, scale_, scale_);
    cairo_t* mc = cairo_create(mask);
    Canvas shape(mc, scale_);
    shape.fillRoundedRect(r.offsetBy(-area.x(), -area.y()), radius, Color::black());
    cairo_destroy(mc);
    cairo_surface_flush(mask);
    // Three box blurs approximate the Gaussian.
    const double sigma = blur / 2 * scale_;
    const int box = std::max(0, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    unsigned char* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    std::vector<unsigned char> line;
    for (int pass = 0; pass < 3; ++pass) {
        // Rows first: h lines lying stride bytes apart, with neighbouring samples one byte apart.
        // The columns call swaps those roles.
        boxBlur(data, h, w, stride, 1, box, line);
        boxBlur(data, w, h, 1, stride, box, line);
    }
    cairo_surface_mark_dirty(mask);
    // The mask supplies coverage alone; the colour, with its own alpha, comes from here.
    setSourceColor(cr_, c);
    cairo_mask_surface(cr_, mask, area.x(), area.y());
    cairo_surface_destroy(mask);
}

// Angles are in radians, clockwise from the positive x axis. If endAngle is less than startAngle,
// cairo adds full turns to it until it is not.
void Canvas::strokeArc(Point center, double radius, double startAngle, double endAngle, double lineWidth,
                       const Color& c) {
    if (radius <= 0 || lineWidth <= 0) return;
    cairo_new_path(cr_);
    cairo_arc(cr_, center.x, center.y, radius, startAngle, endAngle);
    setSourceColor(cr_, c);
    cairo_set_line_width(cr_, lineWidth);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr_);
    // Back to cairo's default cap, so that later strokes on this context do not get round ends.
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
}

void Canvas::drawImage(const Image& image, const Rect& dest, double alpha) {
    if (dest.isEmpty() || image.pixelWidth() <= 0) return;
    cairo_surface_t* s = surfaceOf(image);
    if (!s) return;
    const double sc = image.scale();
    const Size is = image.size();
    // Pieces of the source (in points) and where they go; one piece unless the image has caps.
    struct Piece {
        Rect src, dst;
    };
    std::vector<Piece> pieces;
    EdgeInsets caps = image.isResizable() ? image.capInsets() : EdgeInsets{};
    if (caps.isZero()) {
        pieces.push_back({{{0, 0}, is}, dest});
    } else {
        // Cuts at the caps give three columns and three rows. Corners keep their size while the
        // middle stretches: a 30-point-wide image with 10-point side caps, drawn 100 wide, has
        // source columns 10, 10, 10 and target columns 10, 80, 10.
        double sx[4] = {0, caps.left, is.width - caps.right, is.width};
        double sy[4] = {0, caps.top, is.height - caps.bottom, is.height};
        double dx[4] = {dest.minX(), dest.minX() + caps.left, dest.maxX() - caps.right, dest.maxX()};
        double dy[4] = {dest.minY(), dest.minY() + caps.top, dest.maxY() - caps.bottom, dest.maxY()};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                Rect src{{sx[i], sy[j]}, {sx[i + 1] - sx[i], sy[j + 1] - sy[j]}};
                Rect dst{{dx[i], dy[j]}, {dx[i + 1] - dx[i], dy[j + 1] - dy[j]}};
                // Skips pieces with no area, such as the column of a zero cap or a middle squeezed
                // out by a small dest. It also keeps the scale below from dividing by zero.
                if (src.width() > 0 && src.height() > 0 && dst.width() > 0 && dst.height() > 0)
                    pieces.push_back({src, dst});
            }
    }
    for (auto& p : pieces) {
        cairo_save(cr_);
        cairo_new_path(cr_);
        cairo_rectangle(cr_, p.dst.x(), p.dst.y(), p.dst.width(), p.dst.height());
        cairo_clip(cr_);
        cairo_translate(cr_, p.dst.x(), p.dst.y());
        // From here one unit is one source pixel. A piece 10 points wide in a scale 2 image has 20
        // pixels; drawn 30 points wide, each pixel covers 30 / 20 = 1.5 points.
        cairo_scale(cr_, p.dst.width() / (p.src.width() * sc), p.dst.height() / (p.src.height() * sc));
        // A piece of its own, so that smoothing never samples the neighbouring piece.
        cairo_surface_t* part = cairo_surface_create_for_rectangle(s, p.src.x() * sc, p.src.y() * sc,
                                                                   p.src.width() * sc, p.src.height() * sc);
        cairo_set_source_surface(cr_, part, 0, 0);
        // Repeats the edge pixels outwards, so that smoothing at the border does not mix in
        // transparency and leave faint seams between pieces.
        cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
        cairo_paint_with_alpha(cr_, alpha);
        cairo_restore(cr_);
        cairo_surface_destroy(part);
    }
    cairo_surface_destroy(s);
}

void Canvas::drawTextLine(std::string_view text, Point origin, const Font& font, const Color& color) {
    if (text.empty() || color.isClear()) return;
    // The origin is the top left of the line box. The glyphs' own height is centred in it: a line
    // height of 20 and a glyph height of 16 move the text down by 2.
    cairo_move_to(cr_, origin.x, origin.y + (font.lineHeight() - text::glyphLineHeight(font)) / 2);
    setSourceColor(cr_, color);
    text::showLine(cr_, text, font);
}

TextLayout Canvas::drawText(std::string_view text, const Rect& rect, const Font& font, const Color& color,
                            HorizontalAlignment alignment, int maxLines, LineBreakMode mode) {
    // The layout gets the rect's width but not its height, so lines can run below the rect.
    TextLayout lay = font.layout(text, rect.width(), maxLines, mode);
    double y = rect.minY();
    for (auto& line : lay.lines) {
        double w = font.widthOf(line);
        double x = rect.minX();
        if (alignment == HorizontalAlignment::Center)
            x += (rect.width() - w) / 2;
        else if (alignment == HorizontalAlignment::Right)
            x += rect.width() - w;
        drawTextLine(line, {x, y}, font, color);
        y += font.lineHeight();
    }
    return lay;
}

// ---- ImageCanvas ----------------------------------------------------------------------------

ImageCanvas::ImageCanvas(Size size, double scale) : scale_(scale) {
    // The limit is 64 × 1024 × 1024 pixels, which at four bytes each is 256 MiB.
    if (!size.isFinite() || size.isEmpty() || !std::isfinite(scale) || scale <= 0 ||
        size.width * size.height * scale * scale > (64 << 20)) {
        logWarn(kRenderTag, "no canvas of size {} at scale {}", toString(size), scale);
        surface_ = nullptr;
        cr_ = cairo_create(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
        cairo_surface_destroy(cairo_get_target(cr_));  // keep only the context's own reference
        canvas_ = std::make_unique<Canvas>(cr_, 1.0);
        return;
    }
    // Part pixels round up, but the small subtraction absorbs floating-point noise: 100.0000000001
    // gives 100 pixels, while 100.5 gives 101.
    int w = static_cast<int>(std::ceil(size.width * scale - 1e-9));
    int h = static_cast<int>(std::ceil(size.height * scale - 1e-9));
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cr_ = cairo_create(surface_);
    cairo_scale(cr_, scale, scale);
    canvas_ = std::make_unique<Canvas>(cr_, scale);
}

ImageCanvas::~ImageCanvas() {
    // The canvas draws through cr_, so it goes before the context. In the fallback case surface_
    // is null and destroying the context frees the small bitmap.
    canvas_.reset();
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

std::shared_ptr<Image> ImageCanvas::image() const {
    if (!surface_) return nullptr;
    // The pixels are copied, so the image outlives this canvas and later drawing does not change
    // it.
    return imageOf(surface_, scale_);
}

// ---- Views ----------------------------------------------------------------------------------

namespace {
void drawLayer(Canvas& c, const Layer& layer) {
    if (layer.hidden || layer.opacity <= 0) return;
    cairo_t* cr = c.cairo();
    // A translucent layer is drawn whole into a group and faded once at the end. Fading each part
    // separately would let overlapping parts show through one another.
    bool group = layer.opacity < 1;
    if (group) cairo_push_group(cr);
    c.save();
    c.translate(layer.frame.x(), layer.frame.y());
    Rect b{{0, 0}, layer.frame.size};
    // Drawn before the clip is set, since a shadow falls mostly outside the bounds that
    // masksToBounds would cut to.
    if (layer.shadowOpacity > 0 && layer.backgroundColor)
        c.fillShadow(b.offsetBy(layer.shadowOffset.width, layer.shadowOffset.height), layer.cornerRadius,
                     layer.shadowRadius,
                     layer.shadowColor.value_or(Color::black()).withAlpha(layer.shadowOpacity));
    if (layer.backgroundColor) c.fillRoundedRect(b, layer.cornerRadius, *layer.backgroundColor);
    c.save();
    if (layer.masksToBounds) c.clip(b, layer.cornerRadius);
    if (layer.contents) c.drawImage(*layer.contents, b);
    layer.drawContent(c);
    for (auto& s : layer.sublayers()) drawLayer(c, *s);
    c.restore();
    // The inner restore has lifted the clip, so the border lies over the sublayers and is not cut
    // by the mask.
    c.strokeRoundedRect(b, layer.cornerRadius, layer.borderWidth, layer.borderColor);
    c.restore();
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, layer.opacity);
    }
}

// Where a view is drawn: its centre, or where a running layer animation of its position shows it.
Point presentedCenter(const View& v) {
    Point c = v.center();
    // Without an animation slot the model position stands, and the three lookups are skipped.
    if (!const_cast<Layer&>(v.layer()).animationSlot()) return c;
    if (auto p = presentationValue(v.layer(), "position"))
        if (auto* point = std::get_if<Point>(&*p)) c = *point;
    // Single-axis animations come after the whole position and override just their own coordinate.
    if (auto x = presentationValue(v.layer(), "position.x"))
        if (auto* d = std::get_if<double>(&*x)) c.x = *d;
    if (auto y = presentationValue(v.layer(), "position.y"))
        if (auto* d = std::get_if<double>(&*y)) c.y = *d;
    return c;
}

// Draws v in its own bounds coordinates (the canvas is already placed there).
void drawView(Canvas& c, const View& v) {
    if (v.isHidden() || v.alpha() <= 0) return;
    cairo_t* cr = c.cairo();
    bool group = v.alpha() < 1;
    if (group) cairo_push_group(cr);
    const Layer& layer = v.layer();
    const Rect b = v.bounds();
    if (layer.shadowOpacity > 0 && v.backgroundColor())
        c.fillShadow(b.offsetBy(layer.shadowOffset.width, layer.shadowOffset.height), layer.cornerRadius,
                     layer.shadowRadius,
                     layer.shadowColor.value_or(Color::black()).withAlpha(layer.shadowOpacity));
    if (v.backgroundColor()) c.fillRoundedRect(b, layer.cornerRadius, *v.backgroundColor());
    c.save();
    if (v.clipsToBounds()) c.clip(b, layer.cornerRadius);
    if (layer.contents) c.drawImage(*layer.contents, b);
    // State changed by drawContent ends here, while the clip set above still applies to it.
    c.save();
    v.drawContent(c);
    c.restore();
    c.save();
    // Sublayer frames count from the view's top left corner, so they stay put when the bounds
    // origin moves. With an origin of (0, 100), a sublayer at y 10 is drawn at 110; subviews get
    // no such shift and scroll.
    c.translate(b.x(), b.y());
    for (auto& s : layer.sublayers()) drawLayer(c, *s);
    c.restore();
    for (auto& sub : v.subviews()) {
        c.save();
        Point center = presentedCenter(*sub);
        // Order matters: moving to the centre first makes the transform turn and scale about it.
        // The last shift brings the bounds' middle there: a 20 × 10 subview centred at (50, 50)
        // starts at (40, 45), and a bounds origin is subtracted too.
        c.translate(center.x, center.y);
        if (!sub->transform().isIdentity()) c.concat(sub->transform());
        Rect sb = sub->bounds();
        c.translate(-sb.width() / 2 - sb.x(), -sb.height() / 2 - sb.y());
        drawView(c, *sub);
        c.restore();
    }
    c.restore();
    c.strokeRoundedRect(b, layer.cornerRadius, layer.borderWidth, layer.borderColor);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, v.alpha());
    }
}
}  // namespace

std::shared_ptr<Image> renderView(const View& view, double scale) {
    Size size = view.bounds().size;
    if (!size.isFinite() || size.isEmpty() || !std::isfinite(scale) || scale <= 0) {
        logWarn(kRenderTag, "{} of size {} cannot be drawn", view.className(), toString(size));
        return nullptr;
    }
    ImageCanvas canvas(size, scale);
    if (!canvas.isValid()) return nullptr;
    // Puts the bounds origin at the bitmap's corner. The root's own centre and transform are not
    // applied, but hidden and alpha are, so a hidden root gives a fully transparent image, not
    // null.
    canvas.canvas().translate(-view.bounds().x(), -view.bounds().y());
    drawView(canvas.canvas(), view);
    return canvas.image();
}

bool writeViewPng(const View& view, const std::string& path, double scale) {
    auto img = renderView(view, scale);
    if (!img) return false;
    std::string png = img->pngData();
    if (png.empty()) return false;
    auto r = FileManager::writeFileAtomically(path, png);
    if (!r.ok()) {
        logWarn(kRenderTag, "cannot write {}", path);
        return false;
    }
    return true;
}

std::string saveSnapshot(const View& view, const std::string& name, double scale) {
    const char* dir = std::getenv("ORVI_SNAPSHOT_DIR");
    if (!dir || !*dir) return {};
    std::string path = std::string(dir) + "/" + name + ".png";
    // An empty answer can therefore also mean that drawing or writing failed.
    return writeViewPng(view, path, scale) ? path : std::string();
}

}  // namespace platform
