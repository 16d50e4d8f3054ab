// Image operations shared by the app and the live library: snapshots of views, saving to the
// photo album with a result alert, a rounded-rectangle path, scaling, compression to a byte budget
// and the pixel size of a remote image found from a few bytes fetched with a Range header.
//
// Compression (compressImage): an image whose best JPEG is already under the budget comes back as
// the same object. Otherwise the JPEG quality is bisected (at most 6 steps; a step whose length is
// within [0.9, 1] × budget ends the search) and, if that is not enough, the image is scaled down by
// the square root of budget / length step by step. A side never becomes smaller than 1 pixel and
// the scaling stops when a step cannot shrink the image or its JPEG any further.
//
// Remote sizes (getImageSizeWithURL) block the calling thread: one ranged request chosen by the
// path extension (png, gif, anything else JPEG), and a full download only when the probe gives 0 × 0.
#pragma once

#include "platform/device/PhotoLibrary.h"
#include "platform/net/UrlSession.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class OVImageTools {
public:
    // Encodes an image as JPEG at a quality in 0…1 (replaceable so tests can count encodings).
    using JpegEncoder = std::function<std::string(const platform::Image& image, double quality)>;
    static void setJpegEncoder(JpegEncoder encoder);  // null restores the platform's encoder

    // The view rendered into an opaque bitmap of its bounds at the screen's scale.
    static std::shared_ptr<platform::Image> saveImageFromView(const platform::View& view);
    // Writes the image to the saved-photos album; the result alert follows when the write ends.
    static void savePhotosAlbum(std::shared_ptr<platform::Image> image);
    static void saveImageFromToPhotosAlbum(const platform::View& view);
    // The album write's completion: an alert "失败提示" with the error's text, or "成功提示"
    // "成功保存到相", with one button "知道了" and no delegate.
    void imageSavedToPhotosAlbum(const std::shared_ptr<platform::Image>& image,
                                 const std::optional<platform::PhotoLibraryError>& error, void* contextInfo);

    // Adds a closed rounded-rectangle path to the canvas (neither filled nor stroked).
    static void drawRoundedRect(const platform::Rect& rect, platform::Canvas& context, double radius);
    // The image stretched to `size` at scale 1; nothing for an empty size.
    static std::shared_ptr<platform::Image> imageWithImageSimple(const platform::Image& image,
                                                                 platform::Size size);
    static std::shared_ptr<platform::Image> compressImage(const std::shared_ptr<platform::Image>& image,
                                                          uint64_t maxLength);

    // A URL text (std::string, std::string_view or const char*); anything else, or a text that is no
    // http(s) URL, gives a zero size without any request.
    static platform::Size getImageSizeWithURL(const std::any& url);
    static platform::Size getPNGImageSizeWithRequest(platform::UrlRequest& request);
    static platform::Size getGIFImageSizeWithRequest(platform::UrlRequest& request);
    static platform::Size getJPGImageSizeWithRequest(platform::UrlRequest& request);
};
