/*
 * Keeps images in two stores under one string key: decoded images in a map bounded by their pixel
 * cost, and encoded bytes in a folder with one file per key. A disk hit is decoded and passed on
 * to the memory store, while eviction from memory leaves the file alone. The map, the recency list
 * and the running cost change together under mu_; file access happens outside that lock.
 */
#include "platform/ui/ImageCache.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/Sandbox.h"

#include <filesystem>
#include <openssl/evp.h>

namespace platform {

namespace {
constexpr std::string_view kImageCacheTag = "ui.imagecache";

// Each digest byte gives two characters, high nibble first, so 0xAF becomes "af". The 16 bytes of
// an MD5 make a 32-character name without separators, so a key with slashes, such as a URL, still
// maps to one flat file.
std::string md5Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

// Four bytes per pixel, times the frame count, with an empty frame list counting as one: 100 × 50
// pixels with 4 frames cost 80000.
size_t costOf(const Image& image) {
    return static_cast<size_t>(image.pixelWidth()) * static_cast<size_t>(image.pixelHeight()) * 4 *
           std::max<size_t>(1, image.frames().size());
}
}  // namespace

ImageCache& ImageCache::shared() {
    static ImageCache* cache = new ImageCache(cachesDirectory() + "/ImageCache");
    return *cache;
}

ImageCache::ImageCache(std::string directory, size_t memoryLimitBytes)
    : directory_(std::move(directory)),
      limit_(memoryLimitBytes),
      ioQueue_(DispatchQueue::createSerial("ImageCache.io")) {}

std::string ImageCache::cachePath(const std::string& key) const {
    return directory_ + "/" + md5Hex(key);
}

std::shared_ptr<Image> ImageCache::imageFromMemory(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = memory_.find(key);
    if (it == memory_.end()) return nullptr;
    // A lookup counts as a use, hence the mutable list. splice relinks the node without copying
    // it, so the iterator kept in the entry stays valid.
    order_.splice(order_.begin(), order_, it->second.pos);
    return it->second.image;
}

std::shared_ptr<Image> ImageCache::imageFromDisk(const std::string& key) {
    auto data = FileManager::readFile(cachePath(key));
    if (!data) return nullptr;
    auto image = Image::fromData(*data);
    if (!image) {
        logWarn(kImageCacheTag, "cached file for a key does not decode; removed");
        (void)FileManager::removeItem(cachePath(key));
        return nullptr;
    }
    // Takes mu_ itself; the mutex is not recursive, so this must be called without holding it.
    storeInMemory(key, image);
    return image;
}

bool ImageCache::diskContains(const std::string& key) const {
    return FileManager::fileExists(cachePath(key));
}

void ImageCache::storeInMemory(const std::string& key, std::shared_ptr<Image> image) {
    if (!image) return;
    std::lock_guard lock(mu_);
    // The old entry gives back its cost and its list node first; otherwise cost_ would count the
    // key twice and order_ would hold it twice.
    if (auto it = memory_.find(key); it != memory_.end()) {
        cost_ -= it->second.cost;
        order_.erase(it->second.pos);
        memory_.erase(it);
    }
    size_t cost = costOf(*image);
    order_.push_front(key);
    memory_[key] = {std::move(image), cost, order_.begin()};
    cost_ += cost;
    // Evict the least recently used, but never the image just stored.
    while (cost_ > limit_ && order_.size() > 1) {
        // With a limit of 100, storing 60 after 60 makes 120, so the older image goes and 60
        // remains. A single image of 150 stays, because the loop stops at one entry.
        auto victim = memory_.find(order_.back());
        cost_ -= victim->second.cost;
        memory_.erase(victim);
        order_.pop_back();
    }
}

void ImageCache::store(const std::string& key, std::shared_ptr<Image> image, std::string_view data,
                       bool toDisk) {
    storeInMemory(key, std::move(image));
    if (!toDisk || data.empty()) return;
    if (auto made = FileManager::createDirectory(directory_, true); !made) {
        logWarn(kImageCacheTag, "cannot create the cache folder: {}", made.error());
        return;
    }
    if (auto written = FileManager::writeFileAtomically(cachePath(key), data); !written)
        logWarn(kImageCacheTag, "cannot write a cache file: {}", written.error());
}

void ImageCache::removeImage(const std::string& key, bool fromDisk) {
    {
        std::lock_guard lock(mu_);
        if (auto it = memory_.find(key); it != memory_.end()) {
            cost_ -= it->second.cost;
            order_.erase(it->second.pos);
            memory_.erase(it);
        }
    }
    if (fromDisk && diskContains(key)) (void)FileManager::removeItem(cachePath(key));
}

void ImageCache::clearMemory() {
    std::lock_guard lock(mu_);
    memory_.clear();
    order_.clear();
    cost_ = 0;
}

void ImageCache::clearDisk() {
    if (FileManager::isDirectory(directory_)) (void)FileManager::removeItem(directory_);
}

void ImageCache::clearDisk(std::function<void()> completion) {
    // The task holds a copy of the path and not `this`, so it does not depend on the cache object
    // when it runs.
    ioQueue_->async([directory = directory_, completion = std::move(completion)] {
        std::error_code ec;
        std::filesystem::remove_all(directory, ec);
        if (ec) logWarn(kImageCacheTag, "cannot clear the disk store: {}", ec.message());
        if (completion) dispatchMain(completion);
    });
}

size_t ImageCache::getSize() const {
    namespace fs = std::filesystem;
    size_t total = 0;
    std::error_code ec;
    // A missing folder sets ec at construction, so the loop is skipped and the total is 0.
    for (fs::recursive_directory_iterator it(directory_, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec so that a file that vanishes during the walk is left out without
        // ending it.
        std::error_code statError;
        if (it->is_regular_file(statError)) {
            const auto size = it->file_size(statError);
            if (!statError) total += size_t(size);
        }
    }
    return total;
}

size_t ImageCache::memoryCost() const {
    std::lock_guard lock(mu_);
    return cost_;
}

}  // namespace platform
