/*
 * Turns PNG, JPEG and GIF bytes into Image objects holding 8-bit RGBA rows, top first and without
 * padding, and writes such images back out as PNG or JPEG. A lookup by name goes through fromFile
 * to fromData, which picks a decoder by the leading bytes; the decoders finish in makeImage. Each
 * decoder reads the dimensions and checks them against a pixel limit before it allocates the
 * bitmap. Pixel buffers are shared and const, so tinting or setting caps gives a new Image.
 * Undecodable input comes back as a null pointer, and a failed encode as an empty string.
 */
#include "platform/ui/Image.h"

#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/FileManager.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <gif_lib.h>
#include <jpeglib.h>
#include <mutex>
#include <png.h>
#include <set>

namespace platform {

namespace {
constexpr std::string_view kImageTag = "ui.image";
// 64 << 20 is 67,108,864 pixels, which at four bytes each is 256 MiB. The value fits an int, so a
// width or height within the limit can be cast to int.
constexpr int kMaxPixels = 64 << 20;  // a bigger bitmap is refused rather than allocated

bool validScale(double s) {
    return std::isfinite(s) && s > 0;
}

std::shared_ptr<Image> makeImage(int w, int h, std::vector<uint8_t> rgba, double scale) {
    return std::make_shared<Image>(w, h, std::make_shared<const std::vector<uint8_t>>(std::move(rgba)),
                                   scale);
}

// --- PNG ---------------------------------------------------------------------------------------
// Logs and answers whether a bitmap of w × h pixels stays within `maxPixels`.
bool withinPixels(int64_t w, int64_t h, int64_t maxPixels) {
    // The arguments are 64-bit so that the product of two large header dimensions does not wrap
    // round and pass the test. A zero or negative side is refused too.
    if (w > 0 && h > 0 && w * h <= maxPixels) return true;
    logWarn(kImageTag, "image of {}x{} pixels refused (at most {} pixels)", w, h, maxPixels);
    return false;
}

// Uses libpng's simplified API in two steps: the first reads only the header, so the size can be
// checked, and the second decodes into a buffer of that size. Asking for PNG_FORMAT_RGBA makes
// libpng convert grey, palette and 16-bit files to the one layout the rest of the code expects.
std::shared_ptr<Image> decodePng(std::string_view bytes, double scale, int64_t maxPixels) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return nullptr;
    img.format = PNG_FORMAT_RGBA;
    if (!withinPixels(img.width, img.height, maxPixels)) {
        // Leaving between the two steps means releasing libpng's read state by hand.
        png_image_free(&img);
        return nullptr;
    }
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    // A row stride of 0 means tightly packed rows, which the indexing (y * width + x) * 4 relies
    // on.
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) {
        png_image_free(&img);
        return nullptr;
    }
    return makeImage(static_cast<int>(img.width), static_cast<int>(img.height), std::move(buf), scale);
}

// --- JPEG --------------------------------------------------------------------------------------
struct JpegError {
    // Must stay the first member: jpegFail gets a pointer to mgr and casts it back to the whole
    // JpegError to reach the jump buffer.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};
// libjpeg requires that error_exit does not return, so control leaves by longjmp to the setjmp in
// readJpeg or encodeJpeg.
void jpegFail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
void jpegSilence(j_common_ptr, int) {}
void jpegNoOutput(j_common_ptr) {}
// Errors jump back to the caller's setjmp; warnings and messages are dropped.
jpeg_error_mgr* silentErrors(JpegError& err) {
    // jpeg_std_error fills in the whole table first; the three overrides have to come after it or
    // they would be overwritten.
    jpeg_error_mgr* mgr = jpeg_std_error(&err.mgr);
    mgr->error_exit = jpegFail;
    mgr->emit_message = jpegSilence;
    mgr->output_message = jpegNoOutput;
    return mgr;
}

struct JpegPixels {
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> row;  // one decoded line
    int w = 0;
    int h = 0;
};

// Kept apart from the caller so that nothing it owns lives across the error jump: the function
// itself holds no object with a destructor, since a jump out of the decoder would skip it (a
// leak, and undefined behaviour); the buffers belong to the caller's `out`.
bool readJpeg(const unsigned char* data, unsigned long size, int64_t maxPixels, JpegPixels* out) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    // The error handler is installed before the decompressor is created, because creation can
    // already report an error.
    cinfo.err = silentErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from this memory without copying it, so the data has to stay alive
    // until decoding ends.
    jpeg_mem_src(&cinfo, data, size);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (!withinPixels(cinfo.image_width, cinfo.image_height, maxPixels)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Set after jpeg_read_header, which fills in a default, and before jpeg_start_decompress,
    // which acts on it. Greyscale files are thereby expanded to three components, as the row loop
    // needs.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out->w = static_cast<int>(cinfo.output_width);
    out->h = static_cast<int>(cinfo.output_height);
    if (out->w <= 0 || out->h <= 0 || cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    out->rgba.resize(static_cast<size_t>(out->w) * out->h * 4);
    out->row.assign(static_cast<size_t>(out->w) * 3, 0);
    const std::vector<uint8_t>& row = out->row;
    while (cinfo.output_scanline < cinfo.output_height) {
        // Taken before the read, since jpeg_read_scanlines advances output_scanline.
        size_t y = cinfo.output_scanline;
        JSAMPROW rp = out->row.data();
        jpeg_read_scanlines(&cinfo, &rp, 1);
        uint8_t* dst = out->rgba.data() + y * out->w * 4;
        for (int x = 0; x < out->w; ++x) {
            dst[x * 4] = row[x * 3];
            dst[x * 4 + 1] = row[x * 3 + 1];
            dst[x * 4 + 2] = row[x * 3 + 2];
            // JPEG has no alpha, so every pixel is made opaque.
            dst[x * 4 + 3] = 255;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

std::shared_ptr<Image> decodeJpeg(std::string_view bytes, double scale, int64_t maxPixels) {
    auto px = std::make_unique<JpegPixels>();
    if (!readJpeg(reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<unsigned long>(bytes.size()), maxPixels, px.get()))
        return nullptr;
    return makeImage(px->w, px->h, std::move(px->rgba), scale);
}

// --- GIF ---------------------------------------------------------------------------------------
struct GifSource {
    // Read cursor over the GIF bytes, which it does not own; pos never passes the end because
    // gifRead limits each step.
    std::string_view bytes;
    size_t pos = 0;
};
int gifRead(GifFileType* gif, GifByteType* out, int n) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    // Near the end fewer bytes than asked for are returned: with 10 bytes, pos 8 and n 5, k is 2.
    // giflib takes a short count as a read error, which is how a truncated file is noticed.
    size_t k = std::min<size_t>(static_cast<size_t>(std::max(n, 0)), src->bytes.size() - src->pos);
    std::memcpy(out, src->bytes.data() + src->pos, k);
    src->pos += k;
    return static_cast<int>(k);
}

// For a 500x500 canvas, one bitmap is 1,000,000 bytes, so 268 frames fit.
constexpr size_t kMaxGifBytes = 256u << 20;  // all frames together

// Record by record (not DGifSlurp), so that sizes are checked before anything is allocated: the
// screen before any frame, each frame before its pixels. The canvas is made with the first frame;
// a frame's bitmap is taken when the next frame begins (a copy) or when the file ends (the canvas
// itself, so that a still GIF costs one bitmap).
std::shared_ptr<Image> decodeGif(std::string_view bytes, double scale, int64_t maxPixels) {
    GifSource src{bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&src, gifRead, &error);
    if (!gif) return nullptr;
    const int w = gif->SWidth, h = gif->SHeight;
    std::vector<std::shared_ptr<Image>> frames;
    double total = 0;
    bool ok = withinPixels(w, h, maxPixels);
    // When the screen size is refused this is 0 and the loop below does not run, so the result is
    // null.
    const size_t canvasBytes = ok ? static_cast<size_t>(w) * h * 4 : 0;
    std::vector<uint8_t> canvas;
    // The frame on the canvas whose bitmap is not taken yet, and how it leaves the canvas after.
    bool drawn = false;
    int disposal = DISPOSAL_UNSPECIFIED;
    GifImageDesc drawnArea{};
    std::vector<uint8_t> before;  // the canvas under it, for DISPOSE_PREVIOUS
    GraphicsControlBlock gcb{};
    // A zeroed block would name palette entry 0 as transparent; NO_TRANSPARENT_COLOR matches no
    // index.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (ok && type != TERMINATE_RECORD_TYPE) {
        if (DGifGetRecordType(gif, &type) != GIF_OK) {
            ok = false;
            break;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK) {
                ok = false;
                break;
            }
            // ext[0] is the length of the block and its data starts at ext + 1. The settings are
            // kept in gcb until the next image descriptor uses them.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                DGifExtensionToGCB(ext[0], ext + 1, &gcb);
            // The remaining sub-blocks must be read until giflib hands back null, or the next
            // record would be looked for in the middle of this one. The break leaves only this
            // inner loop; ok ends the outer one.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) != GIF_OK) {
                    ok = false;
                    break;
                }
            }
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) {
                ok = false;
                break;
            }
            const GifImageDesc& d = gif->Image;
            // The count is the position of the new frame: bitmaps already taken, plus the one
            // still on the canvas if there is one, plus this one. For the third frame that is 1 +
            // 2. Going over the limit ends reading but keeps the earlier frames.
            if (!withinPixels(d.Width, d.Height, maxPixels) ||
                (frames.size() + (drawn ? 2 : 1)) * canvasBytes > kMaxGifBytes) {
                ok = false;
                break;
            }
            // Palette indices, not colours. The whole frame is read here before the canvas is
            // touched, so a frame cut short leaves the previous one intact.
            std::vector<GifPixelType> raster(static_cast<size_t>(d.Width) * d.Height);
            if (d.Interlace) {
                // Interlaced rows arrive in four passes. With a height of 10 the order is 0, 8,
                // then 4, then 2, 6, then 1, 3, 5, 7, 9.
                static const int offsets[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
                for (int pass = 0; pass < 4 && ok; ++pass)
                    for (int y = offsets[pass]; y < d.Height && ok; y += steps[pass])
                        ok = DGifGetLine(gif, &raster[static_cast<size_t>(y) * d.Width], d.Width) == GIF_OK;
            } else {
                for (int y = 0; y < d.Height && ok; ++y)
                    ok = DGifGetLine(gif, &raster[static_cast<size_t>(y) * d.Width], d.Width) == GIF_OK;
            }
            if (!ok) break;
            // A frame's own palette takes precedence over the one shared by the file.
            const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
            if (!map) {
                ok = false;
                break;
            }
            if (canvas.empty()) canvas.assign(canvasBytes, 0);
            // The order matters: copy the finished frame, then undo it as its disposal asks, then
            // save the canvas if the new frame will need restoring, and only then draw.
            if (drawn) {
                frames.push_back(makeImage(w, h, canvas, scale));
                // The frame's area is cleared to transparent, not to the background colour of the
                // file, and is clipped to the canvas.
                if (disposal == DISPOSE_BACKGROUND) {
                    const GifImageDesc& a = drawnArea;
                    for (int y = std::max(0, a.Top); y < std::min(h, a.Top + a.Height); ++y)
                        for (int x = std::max(0, a.Left); x < std::min(w, a.Left + a.Width); ++x)
                            std::memset(&canvas[(static_cast<size_t>(y) * w + x) * 4], 0, 4);
                } else if (disposal == DISPOSE_PREVIOUS) {
                    // before was filled when this frame was drawn, since disposal was copied from
                    // the same control block.
                    canvas = std::move(before);
                }
            }
            before.clear();
            if (gcb.DisposalMode == DISPOSE_PREVIOUS) before = canvas;
            for (int y = 0; y < d.Height; ++y) {
                for (int x = 0; x < d.Width; ++x) {
                    int cx = d.Left + x, cy = d.Top + y;
                    // A frame may reach outside the screen; those pixels are dropped.
                    if (cx < 0 || cy < 0 || cx >= w || cy >= h) continue;
                    int idx = raster[static_cast<size_t>(y) * d.Width + x];
                    // Transparent pixels, and indices beyond the palette, leave what earlier
                    // frames drew there.
                    if (idx == gcb.TransparentColor || idx >= map->ColorCount) continue;
                    uint8_t* px = &canvas[(static_cast<size_t>(cy) * w + cx) * 4];
                    px[0] = map->Colors[idx].Red;
                    px[1] = map->Colors[idx].Green;
                    px[2] = map->Colors[idx].Blue;
                    px[3] = 255;
                }
            }
            drawn = true;
            disposal = gcb.DisposalMode;
            drawnArea = d;
            // Delays are in hundredths of a second, and a missing or zero delay counts as 0.1 s.
            // Delays of 5, 0 and 20 add up to 0.35 s; only this total is passed on, not the single
            // delays.
            total += gcb.DelayTime > 0 ? gcb.DelayTime / 100.0 : 0.1;
            // A control block applies to one image only, so its delay, disposal and transparency
            // must not carry over to the next.
            gcb = GraphicsControlBlock{};
            gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        }
    }
    DGifCloseFile(gif, &error);
    // A file cut short after whole frames still shows those frames; one with none is no image.
    if (drawn) frames.push_back(makeImage(w, h, std::move(canvas), scale));
    if (frames.empty()) return nullptr;
    if (frames.size() == 1) return frames.front();
    return Image::animated(std::move(frames), total);
}
}  // namespace

// Setters for fields that Image takes no argument for in its constructor. Each use here is on an
// Image just made and not yet returned, so images already handed out do not change.
class ImageAccess {
public:
    static void setName(Image& i, std::string n) { i.name_ = std::move(n); }
    static void setCaps(Image& i, const EdgeInsets& e) {
        i.capInsets_ = e;
        i.resizable_ = true;
    }
    static void setFrames(Image& i, std::vector<std::shared_ptr<Image>> f, double d) {
        i.frames_ = std::move(f);
        i.duration_ = d;
    }
};

// Checks nothing: callers must pass exactly w * h * 4 bytes, because pixelAt and the encoders
// index the buffer by the dimensions.
Image::Image(int w, int h, std::shared_ptr<const std::vector<uint8_t>> pixels, double scale)
    : pixelWidth_(w), pixelHeight_(h), pixels_(std::move(pixels)), scale_(scale) {}

std::shared_ptr<Image> Image::create(Size size, double scale) {
    if (!size.isFinite() || size.isEmpty() || !validScale(scale)) {
        logWarn(kImageTag, "no image of size {} at scale {}", toString(size), scale);
        return nullptr;
    }
    // Part pixels round up: 10.1 points at scale 3 is 30.3 and gives 31 pixels. The small
    // subtraction keeps floating-point noise from adding a pixel, so 30.0000000001 stays 30.
    double pw = std::ceil(size.width * scale - 1e-9), ph = std::ceil(size.height * scale - 1e-9);
    // Compared as doubles, before the casts to int, which could not hold a huge size.
    if (pw * ph > kMaxPixels) {
        logWarn(kImageTag, "image of {} pixels refused", pw * ph);
        return nullptr;
    }
    int w = static_cast<int>(pw), h = static_cast<int>(ph);
    return makeImage(w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0), scale);
}

std::shared_ptr<Image> Image::fromPixels(int w, int h, std::vector<uint8_t> rgba, double scale) {
    if (w <= 0 || h <= 0 || !validScale(scale) || rgba.size() != static_cast<size_t>(w) * h * 4)
        return nullptr;
    return makeImage(w, h, std::move(rgba), scale);
}

std::shared_ptr<Image> Image::filled(const Color& color, Size size, double scale) {
    // The blank image is made for its checks and its rounding to pixels; only its dimensions are
    // used.
    auto blank = create(size, scale);
    if (!blank) return nullptr;
    // Packed with red in the top byte: 0xFF8000FF is written as 255, 128, 0, 255.
    uint32_t v = color.toRgba8();
    std::vector<uint8_t> px(blank->pixels().size());
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = static_cast<uint8_t>(v >> 24);
        px[i + 1] = static_cast<uint8_t>(v >> 16);
        px[i + 2] = static_cast<uint8_t>(v >> 8);
        px[i + 3] = static_cast<uint8_t>(v);
    }
    return makeImage(blank->pixelWidth(), blank->pixelHeight(), std::move(px), scale);
}

ImageFormat Image::sniffFormat(std::string_view b) {
    if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return ImageFormat::Png;
    // The casts are needed because char may be signed, and 0xFF would then compare as -1.
    if (b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF &&
        static_cast<unsigned char>(b[1]) == 0xD8 && static_cast<unsigned char>(b[2]) == 0xFF)
        return ImageFormat::Jpeg;
    if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) return ImageFormat::Gif;
    return ImageFormat::Unknown;
}

std::shared_ptr<Image> Image::fromData(std::string_view bytes, double scale) {
    return fromData(bytes, scale, kMaxPixels);
}

std::shared_ptr<Image> Image::fromData(std::string_view bytes, double scale, int64_t maxPixels) {
    // Unlike create and fromPixels, which refuse a bad scale, decoding falls back to 1.
    if (!validScale(scale)) scale = 1.0;
    // A caller can lower the limit but not raise it above kMaxPixels.
    maxPixels = std::min<int64_t>(maxPixels, kMaxPixels);
    std::shared_ptr<Image> img;
    switch (sniffFormat(bytes)) {
        case ImageFormat::Png:
            img = decodePng(bytes, scale, maxPixels);
            break;
        case ImageFormat::Jpeg:
            img = decodeJpeg(bytes, scale, maxPixels);
            break;
        case ImageFormat::Gif:
            img = decodeGif(bytes, scale, maxPixels);
            break;
        case ImageFormat::Unknown:
            break;
    }
    if (!img) logWarn(kImageTag, "undecodable image data ({} bytes)", bytes.size());
    return img;
}

std::shared_ptr<Image> Image::fromFile(const std::string& path, double scale) {
    auto data = FileManager::readFile(path);
    if (!data.ok()) return nullptr;
    auto img = fromData(data.value(), scale);
    return img;
}

namespace {
double scaleFromName(std::string_view file) {
    auto dot = file.rfind('.');
    std::string_view stem = file.substr(0, dot);
    if (stem.size() >= 3 && stem.substr(stem.size() - 3) == "@3x") return 3;
    if (stem.size() >= 3 && stem.substr(stem.size() - 3) == "@2x") return 2;
    return 1;
}
}  // namespace

std::shared_ptr<Image> Image::named(std::string_view name) {
    return named(name, Bundle::mainBundle());
}

std::shared_ptr<Image> Image::named(std::string_view name, const Bundle& bundle) {
    if (name.empty()) return nullptr;
    std::string n(name);
    std::vector<std::pair<std::string, std::string>> candidates;  // name, type
    auto slash = n.rfind('/');
    auto dot = n.rfind('.');
    // A dot counts only after the last slash, so "v1.2/icon" has no extension. A dot in the file
    // name itself always does: "btn.v2" is looked up with the type "v2" and never as a png.
    bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (hasExt) {
        std::string stem = n.substr(0, dot), ext = n.substr(dot + 1);
        candidates.push_back({stem + "@3x", ext});
        candidates.push_back({stem + "@2x", ext});
        candidates.push_back({stem, ext});
    } else {
        candidates.push_back({n + "@3x", "png"});
        candidates.push_back({n + "@2x", "png"});
        for (const char* ext : {"png", "jpg", "jpeg", "gif"}) candidates.push_back({n, ext});
    }
    for (auto& [stem, ext] : candidates) {
        auto path = bundle.pathForResource(stem, ext);
        if (!path || FileManager::isDirectory(*path)) continue;
        auto img = fromFile(*path, scaleFromName(stem + "." + ext));
        if (!img) continue;
        ImageAccess::setName(*img, n);
        return img;
    }
    // Logged once per name and bundle: a screen asks again on every layout.
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::string key = bundle.bundlePath() + "/" + n;
    // The set is shared by all callers, so the lock covers both the insert and the test of whether
    // the key was new.
    std::lock_guard lock(mutex);
    if (reported.insert(key).second) logWarn(kImageTag, "no image \"{}\" in {}", n, bundle.bundlePath());
    return nullptr;
}

std::shared_ptr<Image> Image::animated(std::vector<std::shared_ptr<Image>> frames, double duration) {
    frames.erase(std::remove(frames.begin(), frames.end(), nullptr), frames.end());
    if (frames.empty()) return nullptr;
    auto first = frames.front();
    // The result shares the first frame's pixels, so pixelAt, pngData and jpegData on an animated
    // image work on that frame.
    auto img =
        std::make_shared<Image>(first->pixelWidth_, first->pixelHeight_, first->pixels_, first->scale_);
    ImageAccess::setFrames(*img, std::move(frames), std::isfinite(duration) && duration > 0 ? duration : 0);
    return img;
}

Color Image::pixelAt(int px, int py) const {
    if (px < 0 || py < 0 || px >= pixelWidth_ || py >= pixelHeight_) return Color::clear();
    // Four bytes per pixel: in an image 10 wide, pixel (2, 1) starts at byte (1 * 10 + 2) * 4 =
    // 48.
    const uint8_t* p = &(*pixels_)[(static_cast<size_t>(py) * pixelWidth_ + px) * 4];
    return Color::rgb255(p[0], p[1], p[2], p[3] / 255.0);
}

std::string Image::pngData() const {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(pixelWidth_);
    img.height = static_cast<png_uint_32>(pixelHeight_);
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the size needed; the second call writes, and then
    // sets size to the bytes really used.
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, pixels_->data(), 0, nullptr)) return {};
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, pixels_->data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

namespace {
struct JpegOut {
    // Starts null so that jpeg_mem_dest allocates the buffer itself, with malloc. The caller owns
    // it afterwards and must release it with free, not delete.
    unsigned char* mem = nullptr;
    unsigned long size = 0;
};

// Kept apart from the caller so that nothing it owns lives across the error jump.
bool encodeJpeg(const uint8_t* pixels, int w, int h, int quality, JpegOut* out) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = silentErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out->mem, &out->size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, and must precede jpeg_set_quality, whose tables it
    // would otherwise reset.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* in = pixels + static_cast<size_t>(cinfo.next_scanline) * w * 4;
        for (int x = 0; x < w; ++x) {
            // JPEG cannot store alpha, so pixels are blended over white. A channel of 100 at alpha
            // 128 becomes (100 * 128 + 255 * 127) / 255 = 177, and a fully transparent pixel
            // becomes white.
            int a = in[x * 4 + 3];
            for (int k = 0; k < 3; ++k)
                row[x * 3 + k] = static_cast<uint8_t>((in[x * 4 + k] * a + 255 * (255 - a)) / 255);
        }
        JSAMPROW rp = row.data();
        jpeg_write_scanlines(&cinfo, &rp, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}
}  // namespace

std::string Image::jpegData(double quality) const {
    if (!std::isfinite(quality)) quality = 1.0;
    // Maps 0..1 to libjpeg's 1..100: 0.85 gives 85, and 0 is raised to 1. A quality that is not
    // finite counts as 1.0, the best.
    int q = std::max(1, static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    JpegOut out;
    std::string bytes;
    if (encodeJpeg(pixels_->data(), pixelWidth_, pixelHeight_, q, &out) && out.mem)
        bytes.assign(reinterpret_cast<char*>(out.mem), out.size);
    free(out.mem);
    return bytes;
}

std::shared_ptr<Image> Image::resizable(const EdgeInsets& caps) const {
    auto img = std::make_shared<Image>(*this);
    ImageAccess::setCaps(*img, caps);
    return img;
}

// Replaces the colour of every pixel and keeps the image's shape through its alpha. Colour is not
// premultiplied, so it can be written without regard to alpha. Scale, name and caps are carried
// over, but animation frames are not: the result is a still.
std::shared_ptr<Image> Image::tinted(const Color& color) const {
    std::vector<uint8_t> px = *pixels_;
    auto channel = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    const uint8_t r = channel(color.r), g = channel(color.g), b = channel(color.b);
    const double a = std::clamp(color.a, 0.0, 1.0);
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        // The tint's own alpha scales the pixel's: 128 with a tint of 0.5 gives 64.
        px[i + 3] = static_cast<uint8_t>(std::lround(px[i + 3] * a));
    }
    auto img = std::make_shared<Image>(pixelWidth_, pixelHeight_,
                                       std::make_shared<const std::vector<uint8_t>>(std::move(px)), scale_);
    ImageAccess::setName(*img, name_);
    if (resizable_) ImageAccess::setCaps(*img, capInsets_);
    return img;
}

std::shared_ptr<Image> Image::stretchable(double left, double top) const {
    Size s = size();
    // Leaves a strip of one point to stretch after each given cap: width 20 with left 8 gives a
    // right cap of 11. A cap of 0 sets the opposite one to 0 too, so that whole side stretches.
    // The max keeps a cap wider than the image from making the opposite one negative.
    EdgeInsets caps{top, left, top > 0 ? std::max(0.0, s.height - top - 1) : 0,
                    left > 0 ? std::max(0.0, s.width - left - 1) : 0};
    return resizable(caps);
}

}  // namespace platform
