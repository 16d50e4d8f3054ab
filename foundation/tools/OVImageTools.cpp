/*
 * Renders, saves, scales and compresses images, and finds the pixel size of a remote one. JPEG
 * encoding goes through encodeJpeg, which uses the encoder set by setJpegEncoder, shared state
 * behind a mutex. compressImage first searches for a quality, then redraws smaller with
 * imageWithImageSimple. getImageSizeWithURL checks the text, picks a probe by extension and
 * decodes a full download when the probe finds nothing. The probes set a Range header on the
 * request they are given, so that download needs a fresh request.
 */
#include "foundation/tools/OVImageTools.h"

#include "platform/core/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/CanvasPath.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

namespace {

constexpr std::string_view kOVImageToolsTag = "OVImageTools";

std::mutex& encoderMutex() {
    static std::mutex mu;
    return mu;
}

// Read or write this only with encoderMutex held, since copying a std::function while another
// thread assigns it is a data race. It is empty until setJpegEncoder fills it.
OVImageTools::JpegEncoder& installedEncoder() {
    static OVImageTools::JpegEncoder encoder;
    return encoder;
}

std::string encodeJpeg(const platform::Image& image, double quality) {
    OVImageTools::JpegEncoder encoder;
    {
        // The encoder is copied under the lock but called outside it, so a slow encoding holds up
        // no other thread and an encoder may itself call setJpegEncoder without a deadlock.
        std::lock_guard lock(encoderMutex());
        encoder = installedEncoder();
    }
    return encoder ? encoder(image, quality) : image.jpegData(quality);
}

// The body of a synchronous request (status and errors are not looked at); "" on failure.
std::string fetchBody(platform::UrlRequest request) {
    auto result = platform::UrlSession::shared()->sendSync(std::move(request));
    return result.ok() ? result.value().body : std::string();
}

uint8_t byteAt(const std::string& body, size_t i) {
    return static_cast<uint8_t>(body[i]);
}

// Each pair is high byte, then low byte, so callers choose the byte order by how they pass them:
// 0x01, 0x40 gives 256 + 64 = 320.
platform::Size sizeOf16(uint8_t hi1, uint8_t lo1, uint8_t hi2, uint8_t lo2) {
    const auto w = static_cast<int16_t>(static_cast<uint16_t>(hi1 << 8 | lo1));
    const auto h = static_cast<int16_t>(static_cast<uint16_t>(hi2 << 8 | lo2));
    return {static_cast<double>(w), static_cast<double>(h)};
}

std::optional<std::string> urlText(const std::any& value) {
    if (const auto* s = std::any_cast<std::string>(&value)) return *s;
    if (const auto* v = std::any_cast<std::string_view>(&value)) return std::string(*v);
    // std::any matches the exact type, so a char* that is not const is no match. The null test is
    // needed because building a std::string from null is undefined.
    if (const auto* c = std::any_cast<const char*>(&value)) {
        if (*c != nullptr) return std::string(*c);
    }
    return std::nullopt;
}

// An http(s) URL with a host and no blanks or control characters.
bool isHttpUrl(std::string_view url) {
    size_t rest = 0;
    if (url.starts_with("http://")) {
        rest = 7;
    } else if (url.starts_with("https://")) {
        rest = 8;
    } else {
        return false;
    }
    if (rest >= url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#') return false;
    // The cast keeps UTF-8 bytes from 0x80 up from being negative, and so counted as blanks, where
    // char is signed.
    return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// The lower-cased extension of the URL's last path segment ("" without one).
std::string pathExtension(std::string_view url) {
    const size_t schemeEnd = url.find("://") + 3;
    std::string_view rest = url.substr(schemeEnd);
    rest = rest.substr(0, rest.find_first_of("?#"));
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    std::string_view segment = rest.substr(rest.rfind('/') + 1);
    const size_t dot = segment.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(segment.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

}  // namespace

void OVImageTools::setJpegEncoder(JpegEncoder encoder) {
    std::lock_guard lock(encoderMutex());
    installedEncoder() = std::move(encoder);
}

std::shared_ptr<platform::Image> OVImageTools::saveImageFromView(const platform::View& view) {
    auto drawn = platform::renderView(view, platform::Screen::main().scale());
    if (!drawn) return nullptr;
    // Opaque: what the view leaves transparent is black.
    platform::ImageCanvas context(drawn->size(), drawn->scale());
    if (!context.isValid()) return nullptr;
    // The black goes down before the snapshot; in the other order it would cover it.
    context.canvas().fillRect({{0, 0}, drawn->size()}, platform::Color::black());
    context.canvas().drawImage(*drawn, {{0, 0}, drawn->size()});
    return context.image();
}

void OVImageTools::savePhotosAlbum(std::shared_ptr<platform::Image> image) {
    platform::PhotoLibrary::writeImageToSavedPhotosAlbum(
        std::move(image),
        [](std::shared_ptr<platform::Image> saved, std::optional<platform::PhotoLibraryError> error) {
            // The handler reads no member, so a temporary object is enough to call it on.
            OVImageTools().imageSavedToPhotosAlbum(saved, error, nullptr);
        });
}

void OVImageTools::saveImageFromToPhotosAlbum(const platform::View& view) {
    savePhotosAlbum(saveImageFromView(view));
}

void OVImageTools::imageSavedToPhotosAlbum(const std::shared_ptr<platform::Image>&,
                                           const std::optional<platform::PhotoLibraryError>& error, void*) {
    auto alert = error ? platform::AlertView::create("失败提示", error->description, {}, "知道了", {})
                       : platform::AlertView::create("成功提示", "成功保存到相", {}, "知道了", {});
    alert->show();
}

void OVImageTools::drawRoundedRect(const platform::Rect& rect, platform::Canvas& context, double radius) {
    const double minX = rect.minX(), midX = rect.midX(), maxX = rect.maxX();
    const double minY = rect.minY(), midY = rect.midY(), maxY = rect.maxY();
    namespace path = platform::CanvasPath;
    path::beginPath(context);
    // Starts in the middle of a side so that all four corners are made alike: each call below
    // names a corner and the middle of the side after it.
    path::moveTo(context, {minX, midY});
    path::addArcToPoint(context, {minX, minY}, {midX, minY}, radius);
    path::addArcToPoint(context, {maxX, minY}, {maxX, midY}, radius);
    path::addArcToPoint(context, {maxX, maxY}, {midX, maxY}, radius);
    path::addArcToPoint(context, {minX, maxY}, {minX, midY}, radius);
    path::closePath(context);
}

std::shared_ptr<platform::Image> OVImageTools::imageWithImageSimple(const platform::Image& image,
                                                                    platform::Size size) {
    platform::ImageCanvas context(size, 1);
    if (!context.isValid()) return nullptr;
    context.canvas().drawImage(image, {{0, 0}, size});
    return context.image();
}

std::shared_ptr<platform::Image> OVImageTools::compressImage(const std::shared_ptr<platform::Image>& image,
                                                             uint64_t maxLength) {
    if (!image) return nullptr;
    std::string data = encodeJpeg(*image, 1.0);
    // Strictly less: a JPEG of exactly maxLength bytes still goes through the search.
    if (data.size() < maxLength) return image;

    const double budget = static_cast<double>(maxLength);
    double low = 0, high = 1, quality = 1;
    // Too short a result raises low, too long a one lowers high. With a budget of 100000, 60000
    // bytes at 0.5 lead to 0.75, 120000 there lead to 0.625, and 95000 there end the search.
    // Without such a hit, quality and data hold the sixth try, which may still be over budget.
    for (int step = 0; step < 6; ++step) {
        quality = (low + high) / 2;
        data = encodeJpeg(*image, quality);
        const double length = static_cast<double>(data.size());
        if (length < budget * 0.9) {
            low = quality;
        } else if (length > budget) {
            high = quality;
        } else {
            break;
        }
    }
    // Decoded from the last try, so the image returned carries that encoding's losses and the
    // scaling below starts from it, not from the original.
    std::shared_ptr<platform::Image> current = platform::Image::fromData(data);
    if (!current) {
        platform::logWarn(kOVImageToolsTag, "the JPEG encoding does not decode; the image stays as it is");
        return image;
    }
    if (data.size() <= maxLength) return current;

    size_t previousLength = 0;
    // The same length twice in a row means that scaling no longer helps. Starting previousLength
    // at 0 lets the first round run.
    while (data.size() > maxLength && data.size() != previousLength) {
        previousLength = data.size();
        // JPEG length roughly follows the pixel count, so each side takes the square root: 400000
        // bytes against a budget of 100000 give 0.5, and 1000 × 800 becomes 500 × 400 before it is
        // measured again.
        const float ratio = std::sqrt(static_cast<float>(budget / static_cast<double>(data.size())));
        const platform::Size now = current->size();
        // Never below one pixel; a step that cannot shrink the image ends the scaling.
        const double width = std::max(1.0, std::trunc(now.width * ratio));
        const double height = std::max(1.0, std::trunc(now.height * ratio));
        if (width == now.width && height == now.height) break;
        auto drawn = imageWithImageSimple(*current, {width, height});
        if (!drawn) break;
        current = std::move(drawn);
        // The quality from the search is kept; from here on only the dimensions change.
        data = encodeJpeg(*current, quality);
    }
    return current;
}

platform::Size OVImageTools::getPNGImageSizeWithRequest(platform::UrlRequest& request) {
    request.headers.set("Range", "bytes=16-23");
    const std::string body = fetchBody(request);
    // Exactly 8 bytes, so a server that ignores Range and sends the whole file gives a zero size,
    // not numbers read from the wrong place.
    if (body.size() != 8) return {};
    // PNG keeps width and height as big-endian 32-bit numbers from byte 16 on: 00 00 02 80 is 640.
    auto be32 = [&](size_t at) {
        const uint32_t v = static_cast<uint32_t>(byteAt(body, at)) << 24 |
                           static_cast<uint32_t>(byteAt(body, at + 1)) << 16 |
                           static_cast<uint32_t>(byteAt(body, at + 2)) << 8 | byteAt(body, at + 3);
        return static_cast<double>(static_cast<int32_t>(v));
    };
    return {be32(0), be32(4)};
}

platform::Size OVImageTools::getGIFImageSizeWithRequest(platform::UrlRequest& request) {
    request.headers.set("Range", "bytes=6-9");
    const std::string body = fetchBody(request);
    if (body.size() != 4) return {};
    // GIF is little-endian, so the second byte of each pair is the high one: 40 01 is read as
    // 0x0140, which is 320.
    return sizeOf16(byteAt(body, 1), byteAt(body, 0), byteAt(body, 3), byteAt(body, 2));
}

platform::Size OVImageTools::getJPGImageSizeWithRequest(platform::UrlRequest& request) {
    request.headers.set("Range", "bytes=0-209");
    const std::string body = fetchBody(request);
    if (body.size() <= 0x58) return {};
    bool twoTables = false;
    if (body.size() >= 210) {
        if (byteAt(body, 21) != 0xDB) return {};
        // A quantization table segment with its marker takes 69 bytes here, so a second one's 0xDB
        // falls 69 bytes after the first, at 21 + 69 = 90. It moves the frame header by as much:
        // width from 96 to 165, height from 94 to 163.
        twoTables = byteAt(body, 90) == 0xDB;
    } else if (body.size() < 98) {
        // Byte 97 is the last one read for a single table, so 98 bytes are the least that will do.
        return {};
    }
    if (twoTables)
        return sizeOf16(byteAt(body, 165), byteAt(body, 166), byteAt(body, 163), byteAt(body, 164));
    // The JPEG frame header stores height before width, so the later pair is passed first.
    return sizeOf16(byteAt(body, 96), byteAt(body, 97), byteAt(body, 94), byteAt(body, 95));
}

platform::Size OVImageTools::getImageSizeWithURL(const std::any& url) {
    auto text = urlText(url);
    if (!text || !isHttpUrl(*text)) return {};
    platform::UrlRequest request;
    request.url = *text;
    const std::string ext = pathExtension(*text);
    platform::Size size = ext == "png"   ? getPNGImageSizeWithRequest(request)
                          : ext == "gif" ? getGIFImageSizeWithRequest(request)
                                         : getJPGImageSizeWithRequest(request);
    if (size.width == 0 && size.height == 0) {
        platform::UrlRequest plain;
        plain.url = *text;
        auto image = platform::Image::fromData(fetchBody(std::move(plain)));
        if (image)
            size = {static_cast<double>(image->pixelWidth()), static_cast<double>(image->pixelHeight())};
    }
    return size;
}
