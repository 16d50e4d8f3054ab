// The image cache's disk store: its size in bytes and its clearing on the cache's own queue,
// with the completion on the main queue, the memory store left alone.
#include "platform/ui/ImageCache.h"

#include "platform/core/DispatchQueue.h"
#include "testing/Fixtures.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using platform::ImageCache;

class ImageCacheDiskTest : public ::testing::Test {
protected:
    void put(const std::string& relative, size_t bytes) {
        const auto path = std::filesystem::path(cache.directory()) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    }
    // A folder of this process's own (runs of other checkouts share the temporary folder), empty
    // at the start.
    static std::filesystem::path freshFolder() {
        auto folder = std::filesystem::path(testing::TempDir()) /
                      ("image-cache-disk-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        return folder;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir = freshFolder();
    ImageCache cache{dir.string()};
};

TEST_F(ImageCacheDiskTest, SizeCountsTheStoresFiles) {
    EXPECT_EQ(cache.getSize(), 0u);  // no folder yet
    put("a", 1000);
    put("nested/b", 24);
    EXPECT_EQ(cache.getSize(), 1024u);
    cache.store("k", platform::Image::filled(platform::Color::red(), {2, 2}), "png-bytes", true);
    EXPECT_EQ(cache.getSize(), 1024u + 9);
}

TEST_F(ImageCacheDiskTest, ClearingRunsOffMainAndCompletesOnMain) {
    put("a", 4096);
    auto image = platform::Image::filled(platform::Color::red(), {2, 2});
    cache.store("memory", image, "", false);
    bool done = false, onMain = false;
    cache.clearDisk([&] {
        done = true;
        onMain = platform::DispatchQueue::main()->isCurrent();
    });
    EXPECT_FALSE(done);  // never inline
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return done; }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(cache.getSize(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir));
    EXPECT_EQ(cache.imageFromMemory("memory"), image);
    // A store that is already empty completes too.
    done = false;
    cache.clearDisk([&] { done = true; });
    EXPECT_TRUE(orvi::loopback::runUntil([&] { return done; }));
}

}  // namespace
