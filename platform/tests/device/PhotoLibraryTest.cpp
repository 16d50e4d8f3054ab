// The photo library stand-in: change blocks applied whole on their own queue, requests outside a
// change block, fetches by type and subtype and by access, a folder of real files, and image
// requests (sizes, synchronous answers, assets only in the cloud).
#include "platform/device/PhotoLibrary.h"

#include "platform/storage/Sandbox.h"
#include "testing/Fixtures.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Each test starts with access granted and a folder for its files under the temporary directory.
// The helpers write real PNG files and turn the asynchronous change call into one that waits.
struct PhotoLibraryTest : ::testing::Test {
    std::filesystem::path dir = std::filesystem::path(temporaryDirectory()) / "photos";
    void SetUp() override {
        std::filesystem::create_directories(dir);
        PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
    }
    // Writes a plain red image of the given pixel size and returns its path. The stream is a
    // temporary, so the file is flushed and closed by the end of the statement.
    std::string png(const std::string& name, int w, int h) {
        auto path = dir / name;
        std::ofstream(path, std::ios::binary)
            << Image::filled(Color::red(), {double(w), double(h)})->pngData();
        return path.string();
    }
    // Runs the changes and waits for their completion.
    std::optional<PhotoLibraryError> change(const std::function<void()>& changes, bool* onQueue = nullptr) {
        // Atomic because the completion sets it on the changes queue while the test's thread polls
        // it.
        std::atomic<bool> done{false};
        std::optional<PhotoLibraryError> error;
        PhotoLibrary::performChanges(changes, [&](bool ok, std::optional<PhotoLibraryError> e) {
            if (onQueue)
                *onQueue = PhotoLibrary::changesQueue()->isCurrent() && !DispatchQueue::main()->isCurrent();
            // Success and an error exclude each other: exactly one of the two is reported.
            EXPECT_EQ(ok, !e);
            error = e;
            // Set last, so that a waiter who sees it also sees the error stored just before.
            done = true;
        });
        EXPECT_TRUE(orvi::loopback::runUntil([&] { return done.load(); }));
        return error;
    }
};

TEST_F(PhotoLibraryTest, ChangeBlocksApplyWholeOnTheirQueue) {
    auto image = Image::filled(Color::blue(), {6, 4});
    // Used twice below, once in a change made to fail and once in one that succeeds, so the two
    // outcomes differ by the injected failure alone. Placeholders with distinct identifiers come
    // back while the block is still running.
    auto blockMakingTwo = [&] {
        auto a = PhotoChanges::createAssetFromImage(image);
        auto b = PhotoChanges::createAssetFromImage(image);
        ASSERT_TRUE(a && b);
        EXPECT_NE(a->localIdentifier, b->localIdentifier);
    };
    PhotoLibrary::failNextChange({-7, "full"});
    auto error = change(blockMakingTwo);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, -7);
    // The block ran and asked for two assets, but a failed change leaves neither assets nor saved
    // files behind.
    EXPECT_TRUE(PhotoLibrary::fetchAssets().empty());
    EXPECT_TRUE(PhotoLibrary::savedPhotoPaths().empty());

    bool onQueue = false;
    // No error this time: the injected failure was used up by the change before.
    EXPECT_FALSE(change(blockMakingTwo, &onQueue));
    EXPECT_TRUE(onQueue);
    auto assets = PhotoLibrary::fetchAssets();
    ASSERT_EQ(assets.size(), 2u);
    // Both assets come from the same image, yet each gets a file of its own.
    EXPECT_NE(assets[0]->path, assets[1]->path);
    EXPECT_EQ(PhotoLibrary::savedPhotoPaths().size(), 2u);
    EXPECT_EQ(assets[0]->pixelWidth, 6);
    // Reads the saved file back from disk, which shows that pixels were written and not just a
    // record.
    EXPECT_EQ(Image::fromFile(assets[0]->path)->pixelAt(1, 1), Color::blue());

    // An album made and filled in the same block.
    std::optional<ObjectPlaceholder> album;
    EXPECT_FALSE(change([&] {
        album = PhotoChanges::createAlbum("旅行");
        auto made = PhotoLibrary::fetchAssetCollectionsWithLocalIdentifiers({album->localIdentifier});
        EXPECT_TRUE(made.empty());  // not there before the block ends
    }));
    // The placeholder's identifier, handed out inside the block, now finds the real album.
    auto made = PhotoLibrary::fetchAssetCollectionsWithLocalIdentifiers({album->localIdentifier});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->localizedTitle, "旅行");
    // Fills the album with assets that already exist, so the library must still hold two
    // afterwards.
    EXPECT_FALSE(change([&] { PhotoChanges::addAssets(made[0], assets); }));
    EXPECT_EQ(PhotoLibrary::fetchAssetsInAssetCollection(made[0]).size(), 2u);

    // Outside a change block requests do nothing.
    EXPECT_FALSE(PhotoChanges::createAssetFromImage(image));
    EXPECT_FALSE(PhotoChanges::createAlbum("x"));
    EXPECT_EQ(PhotoLibrary::fetchAssets().size(), 2u);
}

TEST_F(PhotoLibraryTest, AccessDecidesWhatChangesAndFetchesSee) {
    // Imported while access is still granted; what the fetches return later depends on the status
    // alone.
    png("a.png", 4, 4);
    PhotoLibrary::importFolder(dir.string());
    PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus::Denied);
    EXPECT_TRUE(PhotoLibrary::fetchAssets().empty());
    // Even an empty block reports an error when access is denied.
    EXPECT_TRUE(change([] {}));

    PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus::NotDetermined);
    // Sets the answer the coming request will give, in place of a person tapping a prompt.
    PhotoLibrary::setAuthorizationAnswer(PhotoAuthorizationStatus::Authorized);
    // Starts below zero so that the wait can tell "no answer yet" from a status.
    std::atomic<int> answered{-1};
    std::atomic<bool> offMain{false};
    PhotoLibrary::requestAuthorization([&](PhotoAuthorizationStatus s) {
        offMain = !DispatchQueue::main()->isCurrent();
        // Stored after offMain, because the waiting thread goes on as soon as it sees this value.
        answered = int(s);
    });
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return answered.load() >= 0; }));
    EXPECT_EQ(answered.load(), int(PhotoAuthorizationStatus::Authorized));
    EXPECT_TRUE(offMain);
    // The asset imported before access was denied is visible again.
    EXPECT_EQ(PhotoLibrary::fetchAssets().size(), 1u);
}

TEST_F(PhotoLibraryTest, FetchesByTypeAndSubtype) {
    namespace S = AssetCollectionSubtype;
    auto roll =
        PhotoLibrary::addCollection("相机胶卷", AssetCollectionType::SmartAlbum, S::SmartAlbumUserLibrary);
    auto videos = PhotoLibrary::addCollection("视频", AssetCollectionType::SmartAlbum, S::SmartAlbumVideos);
    auto trip = PhotoLibrary::addCollection("旅行", AssetCollectionType::Album, S::AlbumRegular);
    using List = std::vector<AssetCollectionRef>;
    EXPECT_EQ(PhotoLibrary::fetchAssetCollections(AssetCollectionType::SmartAlbum, S::SmartAlbumVideos),
              List{videos});
    // A subtype of the other kind, or Any, matches every collection of the type.
    EXPECT_EQ(PhotoLibrary::fetchAssetCollections(AssetCollectionType::SmartAlbum, S::AlbumRegular),
              (List{roll, videos}));
    EXPECT_EQ(PhotoLibrary::fetchAssetCollections(AssetCollectionType::Album, S::SmartAlbumUserLibrary),
              List{trip});
    EXPECT_EQ(PhotoLibrary::fetchAssetCollections(AssetCollectionType::Album, S::Any), List{trip});
    // A smart album subtype that no collection has gives an empty result; it does not widen to the
    // whole type.
    EXPECT_TRUE(PhotoLibrary::fetchAssetCollections(AssetCollectionType::SmartAlbum, S::SmartAlbumScreenshots)
                    .empty());
}

TEST_F(PhotoLibraryTest, FolderOfRealFiles) {
    png("b-wide.png", 40, 20);
    png("a-tall.png", 10, 30);
    std::ofstream(dir / "clip.mov") << "video bytes";
    std::ofstream(dir / "notes.txt") << "not an image";
    const auto t = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    // Moves the file's time back a day, so the two images differ clearly in age and the order by
    // date is not left to how fast they were written.
    std::filesystem::last_write_time(dir / "b-wide.png", t);
    auto assets = PhotoLibrary::importFolder(dir.string());
    ASSERT_EQ(assets.size(), 3u);  // sorted by name; the text file left out
    // The name a-tall.png sorts before b-wide.png although it was written second.
    EXPECT_EQ(assets[0]->pixelHeight, 30);
    EXPECT_EQ(assets[1]->mediaType, AssetMediaType::Image);
    EXPECT_EQ(assets[1]->pixelWidth, 40);
    EXPECT_EQ(assets[2]->mediaType, AssetMediaType::Video);
    EXPECT_LT(assets[1]->creationDate, assets[0]->creationDate);

    PhotoFetchOptions newestImages;
    newestImages.ascending = false;
    newestImages.mediaType = AssetMediaType::Image;
    auto images = PhotoLibrary::fetchAssets(newestImages);
    ASSERT_EQ(images.size(), 2u);
    // Newest first puts the day-old wide image last; the video is left out by the media type.
    EXPECT_EQ(images[1], assets[1]);
}

TEST_F(PhotoLibraryTest, ImageRequests) {
    auto asset = PhotoLibrary::addAssetFromFile(png("big.png", 400, 300), 1e9);
    // The last argument marks the asset as being only in the cloud, though its file exists on
    // disk.
    auto cloud = PhotoLibrary::addAssetFromFile(png("cloud.png", 8, 8), 1e9, {}, {}, true);
    ImageRequestOptions sync;
    sync.synchronous = true;
    struct Case {
        Size target;
        ImageContentMode mode;
        int w, h;
    };
    // For the 400 by 300 source, width 100 alone scales by 0.25 to 100 by 75. A 100 by 100 target
    // gives 133 by 100 when filling (scale 1/3, the larger) and 100 by 75 when fitting (0.25, the
    // smaller). A target of 4000 does not enlarge, and an empty one gives the full size.
    for (const Case& c : {Case{{100, 0}, ImageContentMode::AspectFill, 100, 75},
                          Case{{100, 100}, ImageContentMode::AspectFill, 133, 100},
                          Case{{100, 100}, ImageContentMode::AspectFit, 100, 75},
                          Case{{4000, 0}, ImageContentMode::AspectFill, 400, 300},
                          Case{{}, ImageContentMode::AspectFit, 400, 300}}) {
        std::shared_ptr<Image> got;
        ImageManager::defaultManager().requestImage(
            asset, c.target, c.mode, sync,
            [&](std::shared_ptr<Image> image, const ImageRequestInfo&) { got = image; });
        ASSERT_TRUE(got);  // synchronous: before the call returns
        EXPECT_EQ(got->pixelWidth(), c.w);
        EXPECT_EQ(got->pixelHeight(), c.h);
    }

    bool inCloud = false;
    // Starts with a value, so finding it empty later proves that the callback ran and delivered no
    // data.
    std::optional<std::string> data = "untouched";
    ImageManager::defaultManager().requestImageData(
        cloud, sync, [&](std::optional<std::string> d, const ImageRequestInfo& info) {
            data = d;
            inCloud = info.inCloud;
        });
    EXPECT_FALSE(data);
    EXPECT_TRUE(inCloud);
    // The same request with network access allowed now delivers the bytes, as many as the file
    // holds.
    sync.networkAccessAllowed = true;
    ImageManager::defaultManager().requestImageData(
        cloud, sync, [&](std::optional<std::string> d, const ImageRequestInfo&) { data = d; });
    ASSERT_TRUE(data);
    EXPECT_EQ(data->size(), std::filesystem::file_size(cloud->path));
}

}  // namespace
