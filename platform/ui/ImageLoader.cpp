/*
 * Loads images by URL and ties such loads to views. A load tries memory, then reads the disk on a
 * background queue, then downloads; both slow paths return to the main queue, where one pending
 * entry per URL hands the result to its waiters. The entries, tokens and view bindings have no
 * lock and rely on staying on the main thread. The view functions add a binding per view and slot,
 * whose generation number tells a current completion from a replaced one.
 */
#include "platform/ui/ImageLoader.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

#include <map>
#include <utility>
#include <vector>

namespace platform {

namespace {
constexpr std::string_view kImageLoaderTag = "ui.imageloader";
}

// The flag is set before the callback runs, because State::cancelled counts the waiters whose
// tokens are not cancelled and must no longer see this one. Moving the callback out also releases
// what it captured; a second call does nothing.
void ImageLoadToken::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    if (auto fn = std::move(onCancel_)) fn();
}

// Loads in progress, by URL; touched on the main thread only.
struct ImageLoader::State : std::enable_shared_from_this<ImageLoader::State> {
    struct Waiter {
        std::shared_ptr<ImageLoadToken> token;
        unsigned options;
        ImageLoadCompletion done;
    };
    struct Pending {
        std::vector<Waiter> waiters;
        std::shared_ptr<UrlTask> task;
    };

    std::shared_ptr<HttpClient> client;
    ImageCache* cache;
    double timeout;
    int64_t maxPixels;
    std::map<std::string, Pending> pending;

    // Cancelled waiters stay in the list until the entry is removed, so a non-empty list alone
    // does not mean that somebody still waits.
    bool anyoneWaits(const Pending& p) const {
        for (auto& w : p.waiters)
            if (!w.token->isCancelled()) return true;
        return false;
    }

    void deliver(const std::string& url, const ImageLoadResult& result) {
        auto it = pending.find(url);
        if (it == pending.end()) return;
        // The waiters are taken out and the entry erased before any completion runs, since a
        // completion may call load for the same URL and must then start a new entry rather than
        // change the list being walked. The token is checked just before each call, so one
        // completion can still cancel a later one.
        auto waiters = std::move(it->second.waiters);
        pending.erase(it);
        for (auto& w : waiters)
            if (!w.token->isCancelled() && w.done) w.done(result);
    }

    // During the disk lookup there is no task yet, so nothing is stopped here; download() then
    // finds nobody waiting and drops the entry. Once a task exists, the entry stays until its
    // result reaches deliver().
    void cancelled(const std::string& url) {
        auto it = pending.find(url);
        if (it == pending.end() || anyoneWaits(it->second)) return;
        if (it->second.task) it->second.task->cancel();  // completes with -999 for nobody
    }

    void download(const std::string& url) {
        auto it = pending.find(url);
        if (it == pending.end()) return;
        if (!anyoneWaits(it->second)) {
            pending.erase(it);
            return;
        }
        // One waiter without the memory-only option is enough to write the file: options 0 and 1
        // together give true.
        bool toDisk = false;
        for (auto& w : it->second.waiters)
            if (!(w.options & ImageLoadCacheMemoryOnly)) toDisk = true;
        HttpCallOptions opts;
        opts.timeoutSeconds = timeout;
        opts.queue = DispatchQueue::global();  // decoding and disk writes stay off the main thread
        // The reply holds the state weakly, so a request in flight does not keep a destroyed
        // loader's state alive. The cache is a plain pointer and must outlive the request.
        std::weak_ptr<State> weak = weak_from_this();
        ImageCache* c = cache;
        int64_t cap = maxPixels;
        // Worked out here on the main thread, before the reply runs on the global queue. A screen
        // of 1170 × 2532 pixels allows 2962440.
        if (cap <= 0) {
            Rect screen = Screen::main().nativeBounds();
            cap = static_cast<int64_t>(screen.size.width) * static_cast<int64_t>(screen.size.height);
        }
        it->second.task = client->get(
            url,
            [weak, url, toDisk, c, cap](HttpResult r) {
                ImageLoadResult result;
                result.url = url;
                if (!r) {
                    result.error = r.error();
                } else if (auto image = Image::fromData(r->body, 1.0, cap)) {
                    c->store(url, image, r->body, toDisk);
                    result.image = std::move(image);
                } else {
                    logWarn(kImageLoaderTag, "downloaded bytes are no image of at most {} pixels ({} bytes)",
                            cap, r->body.size());
                    result.error =
                        NetError::make(urlerror::CannotDecodeContentData,
                                       "undecodable image, or over " + std::to_string(cap) + " pixels");
                    // The HTTP exchange itself succeeded, so its status is copied in to let the
                    // caller tell bad content from a failed request.
                    result.error->status = r->status;
                    result.error->url = url;
                }
                // `pending` belongs to the main thread, so the result is posted there. This also
                // keeps the entry in place while the task returned by get() is being assigned to
                // it.
                DispatchQueue::main()->async([weak, url, result] {
                    if (auto s = weak.lock()) s->deliver(url, result);
                });
            },
            opts);
    }
};

ImageLoader& ImageLoader::shared() {
    // Allocated once and never deleted, so the destructor below does not run for this instance.
    static ImageLoader* loader = new ImageLoader();
    return *loader;
}

ImageLoader::ImageLoader() : ImageLoader(Config{}) {}

ImageLoader::ImageLoader(Config config) : state_(std::make_shared<State>()) {
    state_->client = config.client ? config.client : std::make_shared<HttpClient>();
    state_->cache = config.cache ? config.cache : &ImageCache::shared();
    state_->timeout = config.timeoutSeconds;
    state_->maxPixels = config.maxPixels;
}

// Stops the running downloads. Results that arrive once the state is gone find the weak pointer
// empty and are dropped without calling their completions.
ImageLoader::~ImageLoader() {
    for (auto& [url, p] : state_->pending)
        if (p.task) p.task->cancel();
}

ImageCache& ImageLoader::cache() {
    return *state_->cache;
}

size_t ImageLoader::activeLoads() const {
    return state_->pending.size();
}

std::shared_ptr<ImageLoadToken> ImageLoader::load(const std::string& url, unsigned options,
                                                  ImageLoadCompletion done) {
    auto token = std::make_shared<ImageLoadToken>();
    if (url.empty()) {
        ImageLoadResult r;
        r.error = NetError::make(urlerror::BadURL, "empty image URL");
        // Posted rather than called directly, so the caller already has the token and can still
        // cancel.
        DispatchQueue::main()->async([token, done = std::move(done), r] {
            if (!token->isCancelled() && done) done(r);
        });
        return token;
    }
    if (!(options & ImageLoadRefreshCached)) {
        if (auto image = state_->cache->imageFromMemory(url)) {
            // Runs before load returns. The token handed back has no cancel callback, so
            // cancelling it merely sets its flag.
            if (done) done({image, std::nullopt, ImageCacheType::Memory, url});
            return token;
        }
    }
    auto& p = state_->pending[url];
    // Delivery erases the whole entry, so an empty list means operator[] has just created it. Only
    // that first caller starts the lookup or download; later ones just wait.
    bool first = p.waiters.empty();
    p.waiters.push_back({token, options, std::move(done)});
    std::weak_ptr<State> weak = state_;
    token->onCancel_ = [weak, url] {
        if (auto s = weak.lock()) s->cancelled(url);
    };
    if (!first) return token;
    if (options & ImageLoadRefreshCached) {
        state_->download(url);
        return token;
    }
    ImageCache* cache = state_->cache;
    // Reading and decoding happen off the main thread, then the outcome hops back because
    // deliver() and download() touch `pending`. The cache pointer is used without checking the
    // loader, so the cache must outlive this task.
    DispatchQueue::global()->async([weak, url, cache] {
        auto image = cache->imageFromDisk(url);
        DispatchQueue::main()->async([weak, url, image] {
            auto s = weak.lock();
            if (!s) return;
            if (image) {
                s->deliver(url, {image, std::nullopt, ImageCacheType::Disk, url});
            } else {
                s->download(url);
            }
        });
    });
    return token;
}

// ---- Views ------------------------------------------------------------------------------

namespace WebCache {

namespace {
// The binding outlives its load: completion clears the token, while the URL stays for imageURL().
struct Binding {
    std::weak_ptr<View> view;
    uint64_t generation = 0;
    std::shared_ptr<ImageLoadToken> token;
    std::string url;
};
using Key = std::pair<const View*, std::string>;
std::map<Key, Binding>& bindings() {
    static std::map<Key, Binding> map;  // main thread only
    return map;
}
uint64_t g_generation = 0;

void bindLoad(View& view, std::string slot, const std::string& url, unsigned options,
              ImageLoadCompletion done,
              void (*apply)(View&, const std::string& slot, std::shared_ptr<Image>)) {
    // Keys hold raw addresses, so entries of dead views are dropped first; a new view at a reused
    // address would otherwise inherit them.
    std::erase_if(bindings(), [](auto& kv) { return kv.second.view.expired(); });
    Key key{&view, slot};
    if (auto it = bindings().find(key); it != bindings().end() && it->second.token)
        it->second.token->cancel();
    uint64_t gen = ++g_generation;
    // Registered before load is called, because a memory hit runs the completion inside that call
    // and it has to find this binding. If the slot was bound with generation 5 and then 6, the
    // completion carrying 5 returns without touching the view.
    bindings()[key] = {view.weak_from_this(), gen, nullptr, url};
    auto token =
        ImageLoader::shared().load(url, options, [key, gen, options, apply, done](const ImageLoadResult& r) {
            auto it = bindings().find(key);
            if (it == bindings().end() || it->second.generation != gen) return;  // replaced meanwhile
            auto v = it->second.view.lock();
            if (!v) return;
            it->second.token.reset();
            if (r.image && !(options & ImageLoadAvoidAutoSetImage)) apply(*v, key.second, r.image);
            if (done) done(r);
        });
    // Looked up again, since a completion that ran inside load may have rebound or cancelled this
    // slot; its newer token must not be overwritten.
    if (auto it = bindings().find(key);
        it != bindings().end() && it->second.generation == gen && !token->isCancelled())
        it->second.token = token;
}

// Gives each kind and state its own slot, such as "image/1" and "background/1", so loading one
// does not cancel the other.
std::string stateSlot(const char* kind, unsigned state) {
    return std::string(kind) + "/" + std::to_string(state);
}
// Reads the number after the slash, so "image/1" gives 1. The slot must come from stateSlot: for
// plain "image" std::stoul would throw.
unsigned stateOf(const std::string& slot) {
    return static_cast<unsigned>(std::stoul(slot.substr(slot.find('/') + 1)));
}
}  // namespace

void setImageWithURL(ImageView& view, const std::string& url, std::shared_ptr<Image> placeholder,
                     unsigned options, ImageLoadCompletion done) {
    // The placeholder goes in first; after bindLoad it would cover an image that a memory hit had
    // already set.
    view.setImage(std::move(placeholder));
    bindLoad(view, "image", url, options, std::move(done),
             [](View& v, const std::string&, std::shared_ptr<Image> img) {
                 static_cast<ImageView&>(v).setImage(std::move(img));
             });
}

void setImageWithURL(Button& button, const std::string& url, unsigned state,
                     std::shared_ptr<Image> placeholder, unsigned options, ImageLoadCompletion done) {
    button.setImage(std::move(placeholder), state);
    bindLoad(button, stateSlot("image", state), url, options, std::move(done),
             [](View& v, const std::string& slot, std::shared_ptr<Image> img) {
                 // The cast holds because this function is paired with a Button in the call above;
                 // the state is recovered from the slot, as a plain function pointer can capture
                 // nothing.
                 static_cast<Button&>(v).setImage(std::move(img), stateOf(slot));
             });
}

void setBackgroundImageWithURL(Button& button, const std::string& url, unsigned state,
                               std::shared_ptr<Image> placeholder, unsigned options,
                               ImageLoadCompletion done) {
    button.setBackgroundImage(std::move(placeholder), state);
    bindLoad(button, stateSlot("background", state), url, options, std::move(done),
             [](View& v, const std::string& slot, std::shared_ptr<Image> img) {
                 static_cast<Button&>(v).setBackgroundImage(std::move(img), stateOf(slot));
             });
}

void cancelImageLoad(View& view) {
    for (auto it = bindings().begin(); it != bindings().end();) {
        if (it->first.first == &view) {
            if (it->second.token) it->second.token->cancel();
            // erase returns the next iterator, which keeps the walk valid. With the binding gone,
            // imageURL() gives an empty string for the view.
            it = bindings().erase(it);
        } else {
            ++it;
        }
    }
}

std::string imageURL(const View& view) {
    // Only image views use the bare "image" slot; button slots carry a state, so a button gives an
    // empty string. The expiry check covers an address reused by a new view.
    auto it = bindings().find({&view, "image"});
    return it == bindings().end() || it->second.view.expired() ? std::string() : it->second.url;
}

}  // namespace WebCache

}  // namespace platform
