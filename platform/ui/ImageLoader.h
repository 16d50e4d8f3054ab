// Images by URL: from the memory cache, else the disk cache, else downloaded through the HTTP
// client, decoded (PNG, JPEG, GIF — an animated GIF keeps its frames) and cached by URL.
// Completions run on the main thread: at once for a memory hit, later otherwise. Loads of one URL
// that overlap share one download. A failure (transport error, a status outside 2xx, bytes that
// do not decode, an image of more pixels than the screen has, an empty URL) completes with no
// image and the error; nothing is cached then.
//
// Views load through the WebCache functions: the placeholder shows at once, the image replaces
// it when it arrives (unless another URL was given to the view meanwhile), and a failure leaves
// the placeholder in place.
//
//   platform::WebCache::setImageWithURL(*avatar, user.avatarUrl, platform::Image::named("头像"));
//   platform::ImageLoader::shared().load(url, platform::ImageLoadCacheMemoryOnly,
//       [weak](const platform::ImageLoadResult& r) { ... r.image ... });
#pragma once

#include "platform/net/HttpTypes.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class HttpClient;
class ImageCache;
class ImageView;
class Button;
class View;

enum ImageLoadOptions : unsigned {
    ImageLoadOptionNone = 0,
    ImageLoadCacheMemoryOnly = 1u << 0,    // keep the download out of the disk cache
    ImageLoadRefreshCached = 1u << 1,      // download even when cached; the reply replaces the copy
    ImageLoadAvoidAutoSetImage = 1u << 2,  // views keep the placeholder; the completion decides
};

enum class ImageCacheType { None, Memory, Disk };

struct ImageLoadResult {
    std::shared_ptr<Image> image;   // nothing on failure
    std::optional<NetError> error;  // set on failure (-1011 with the status for HTTP errors,
                                    // -1016 for undecodable bytes, -1000 for an empty URL)
    ImageCacheType cacheType = ImageCacheType::None;
    std::string url;
};
using ImageLoadCompletion = std::function<void(const ImageLoadResult&)>;

// A started load. Cancelling drops its completion; the download stops once nobody waits for it.
class ImageLoadToken {
public:
    void cancel();
    bool isCancelled() const { return cancelled_; }

private:
    friend class ImageLoader;
    bool cancelled_ = false;
    std::function<void()> onCancel_;
};

class ImageLoader {
public:
    struct Config {
        std::shared_ptr<HttpClient> client;  // a client of the shared session when null
        ImageCache* cache = nullptr;         // ImageCache::shared() when null
        double timeoutSeconds = 15;
        // Downloaded images of more pixels are refused (-1016) before they are decoded; 0 means
        // the main screen's pixel count at the time of the download.
        int64_t maxPixels = 0;
    };

    // The process's loader (shared cache, shared session).
    static ImageLoader& shared();
    ImageLoader();
    explicit ImageLoader(Config config);
    ~ImageLoader();
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    // Main thread. The completion may run before this returns (memory hit).
    std::shared_ptr<ImageLoadToken> load(const std::string& url, unsigned options, ImageLoadCompletion done);

    ImageCache& cache();
    // Downloads (and disk lookups) in progress.
    size_t activeLoads() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Loading into views (main thread). A new call for the same view (and button state) replaces the
// earlier load; a view that is gone by then is left alone.
namespace WebCache {

void setImageWithURL(ImageView& view, const std::string& url, std::shared_ptr<Image> placeholder = nullptr,
                     unsigned options = ImageLoadOptionNone, ImageLoadCompletion done = {});
void setImageWithURL(Button& button, const std::string& url, unsigned state,
                     std::shared_ptr<Image> placeholder = nullptr, unsigned options = ImageLoadOptionNone,
                     ImageLoadCompletion done = {});
void setBackgroundImageWithURL(Button& button, const std::string& url, unsigned state,
                               std::shared_ptr<Image> placeholder = nullptr,
                               unsigned options = ImageLoadOptionNone, ImageLoadCompletion done = {});
// Cancels every load bound to the view.
void cancelImageLoad(View& view);
// The URL last given to an image view ("" when none).
std::string imageURL(const View& view);

}  // namespace WebCache

}  // namespace platform
