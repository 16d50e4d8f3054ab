// The image cache of the image loader: decoded images in memory (least recently used go first
// once their pixels pass the limit) and the downloaded bytes on disk, one file per key under
// Library/Caches/ImageCache (named by the MD5 of the key). Thread-safe.
//
//   size_t bytes = cache.getSize();                       // the disk store's files, in bytes
//   cache.clearDisk([] { /* main queue, after the files are gone */ });
#pragma once

#include "platform/ui/Image.h"

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

class DispatchQueue;

class ImageCache {
public:
    // The process's cache in the sandbox's caches folder.
    static ImageCache& shared();
    explicit ImageCache(std::string directory, size_t memoryLimitBytes = 64u << 20);

    std::shared_ptr<Image> imageFromMemory(const std::string& key) const;
    // Decodes the stored bytes and keeps the image in memory too; nothing when absent or undecodable.
    std::shared_ptr<Image> imageFromDisk(const std::string& key);
    bool diskContains(const std::string& key) const;

    // Keeps the image in memory and, when toDisk, its encoded bytes on disk.
    void store(const std::string& key, std::shared_ptr<Image> image, std::string_view data, bool toDisk);
    void removeImage(const std::string& key, bool fromDisk = true);
    void clearMemory();
    void clearDisk();
    // Removes the disk store on the cache's own serial queue, then runs `completion` (when given)
    // on the main queue. The memory store stays.
    void clearDisk(std::function<void()> completion);
    // The bytes of the regular files in the disk store (0 when it does not exist).
    size_t getSize() const;

    const std::string& directory() const { return directory_; }
    std::string cachePath(const std::string& key) const;
    size_t memoryCost() const;

private:
    void storeInMemory(const std::string& key, std::shared_ptr<Image> image);

    std::string directory_;
    size_t limit_;
    std::shared_ptr<DispatchQueue> ioQueue_;  // the disk clearing
    mutable std::mutex mu_;
    mutable std::list<std::string> order_;  // most recently used first
    struct Entry {
        std::shared_ptr<Image> image;
        size_t cost;
        std::list<std::string>::iterator pos;
    };
    std::unordered_map<std::string, Entry> memory_;
    size_t cost_ = 0;
};

}  // namespace platform
