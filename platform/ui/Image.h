// Images: RGBA bitmaps with a size in points and a scale (pixels per point).
//
// Images are shared objects (std::shared_ptr<Image>) and immutable once made. They come from
//   - a resource bundle by name:   Image::named("btn_back")  (nothing, logged once, for a name with no file),
//   - encoded bytes:               Image::fromData(bytes)    (PNG, JPEG or GIF; nothing when undecodable),
//   - a file:                      Image::fromFile(path),
//   - pixels or drawing:           Image::create(size, scale), Image::filled(colour, size), Render.h.
// They encode to PNG and to JPEG with a quality. A stretchable image keeps cap insets that a view
// draws unstretched; an animated image holds frames and a duration (GIF files decode to one).
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Bundle;

enum class ImageFormat { Png, Jpeg, Gif, Unknown };

class Image {
public:
    // A transparent bitmap of `size` points at `scale` (pixel sizes are rounded up). Nothing for an
    // empty, negative or non-finite size or scale (logged).
    static std::shared_ptr<Image> create(Size size, double scale = 1.0);
    // A bitmap from straight (not premultiplied) RGBA8 pixels, row by row; nothing when the buffer
    // does not match the pixel size.
    static std::shared_ptr<Image> fromPixels(int pixelWidth, int pixelHeight, std::vector<uint8_t> rgba,
                                             double scale = 1.0);
    // A bitmap of one colour.
    static std::shared_ptr<Image> filled(const Color& color, Size size, double scale = 1.0);

    // The image called `name` in the main bundle (or the given one). The name may carry a folder
    // ("image/btn_back") and an extension; without one, "name@3x.png", "name@2x.png", "name.png",
    // ".jpg", ".jpeg" and ".gif" are tried in that order; "@2x"/"@3x" set the scale. A missing or
    // undecodable file gives nothing.
    static std::shared_ptr<Image> named(std::string_view name);
    static std::shared_ptr<Image> named(std::string_view name, const Bundle& bundle);
    static std::shared_ptr<Image> fromFile(const std::string& path, double scale = 1.0);
    // Decodes PNG, JPEG or GIF bytes (a GIF with several frames gives an animated image whose
    // first frame is its bitmap). Nothing for other or damaged bytes (logged).
    static std::shared_ptr<Image> fromData(std::string_view bytes, double scale = 1.0);
    // The same, refusing (logged, before decoding its pixels) an image of more than `maxPixels`
    // pixels: for a GIF its screen or any frame. For bytes from the network.
    static std::shared_ptr<Image> fromData(std::string_view bytes, double scale, int64_t maxPixels);
    static ImageFormat sniffFormat(std::string_view bytes);

    // An animated image: its bitmap is the first frame's; nothing without frames.
    static std::shared_ptr<Image> animated(std::vector<std::shared_ptr<Image>> frames, double duration);

    Size size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }
    double scale() const { return scale_; }
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }
    // Straight RGBA8, row by row, pixelWidth × pixelHeight × 4 bytes.
    const std::vector<uint8_t>& pixels() const { return *pixels_; }
    // The colour of a pixel (transparent outside the bitmap).
    Color pixelAt(int px, int py) const;
    // The name the image was found by (empty for other images); handy in tests.
    const std::string& name() const { return name_; }

    // PNG bytes of the bitmap.
    std::string pngData() const;
    // JPEG bytes with a quality in 0…1 (clamped); transparency is flattened onto white.
    std::string jpegData(double quality) const;

    // The same bitmap with cap insets (in points) that stay unstretched when drawn larger.
    std::shared_ptr<Image> resizable(const EdgeInsets& capInsets) const;
    // The image as a template in one colour: every pixel takes the colour, keeping its own alpha
    // (times the colour's). Same size, scale, name and caps.
    std::shared_ptr<Image> tinted(const Color& color) const;
    // Caps from a left and a top width: right = width − left − 1, bottom = height − top − 1.
    std::shared_ptr<Image> stretchable(double leftCapWidth, double topCapHeight) const;
    const EdgeInsets& capInsets() const { return capInsets_; }
    bool isResizable() const { return resizable_; }

    const std::vector<std::shared_ptr<Image>>& frames() const { return frames_; }
    double duration() const { return duration_; }

    // Use the factories above; public for std::make_shared.
    Image(int pixelWidth, int pixelHeight, std::shared_ptr<const std::vector<uint8_t>> pixels, double scale);

private:
    friend class ImageAccess;
    int pixelWidth_;
    int pixelHeight_;
    std::shared_ptr<const std::vector<uint8_t>> pixels_;
    double scale_;
    std::string name_;
    EdgeInsets capInsets_;
    bool resizable_ = false;
    std::vector<std::shared_ptr<Image>> frames_;
    double duration_ = 0;
};

}  // namespace platform
