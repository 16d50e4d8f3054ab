// The photo library tools over the platform's library of real image files: saving into the
// application's album (access, album reuse and creation, the completion's thread), the album list,
// the newest images, image and data requests (cancelled, failed, degraded, unreadable), sizes.
#include "platform/core/DispatchQueue.h"
#include "platform/storage/Bundle.h"
#include "testing/Fixtures.h"
#include "ui/photos/OVPhotoTools.h"
#include "ui/tests/PhotoLibraryFixture.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using platform::AssetCollectionType;
using platform::PhotoLibrary;
namespace Subtype = platform::AssetCollectionSubtype;

// Saves, lists and requests images through the shared OVPhotoTools, then reads the platform's
// library back to check what was really stored. Save results cross threads in a Saved: the
// completion fills it in, and save() pumps the loop until the call count moves, so a test can read
// the fields straight after. Access status, forced failures and per-asset outcomes are set before
// the call they should affect. Image and size requests answer later, so those tests pump the loop
// before they count deliveries.
struct Saved {
    std::atomic<int> calls{0};
    // The flag starts false, so a success check can pass only if the completion set it.
    std::atomic<bool> ok{false};
    // Starts true, the opposite of what the saving test expects, so a completion that never ran
    // cannot pass for one that ran off the main thread.
    std::atomic<bool> onMain{true};
    std::mutex mu;
    platform::PhotoAssetRef asset;
};

struct PhotoToolsTest : orvi::PhotoLibraryTest {
    OVPhotoTools& tools = OVPhotoTools::sharePhotoTool();

    // Saves and waits for the completion (it arrives on the library's queue).
    void save(Saved& saved) {
        // Counting calls, rather than testing a flag, lets the wait work for a completion that has
        // already run and for a Saved used more than once.
        const int before = saved.calls.load();
        tools.saveImageToAblum(platform::Image::filled(platform::Color::red(), {8, 8}),
                               [&saved](bool ok, platform::PhotoAssetRef asset) {
                                   // The thread can only be observed inside the completion, so it
                                   // is recorded here and checked later by the test.
                                   saved.onMain = platform::DispatchQueue::main()->isCurrent();
                                   std::lock_guard lock(saved.mu);
                                   saved.asset = asset;
                                   saved.ok = ok;
                                   // The count goes up last: whoever sees the new value also finds
                                   // ok, onMain and asset already written.
                                   ++saved.calls;
                               });
        // ASSERT_TRUE returns from this helper only. After a timeout the calling test goes on and
        // its own checks run against the starting values.
        ASSERT_TRUE(orvi::loopback::runUntil([&] { return saved.calls.load() > before; }));
    }
    // Queries the library afresh on each call, so an album made by a save shows up in the next
    // call. The title must equal the bundle name exactly.
    std::vector<platform::AssetCollectionRef> appAlbums() {
        std::vector<platform::AssetCollectionRef> out;
        for (auto& c : PhotoLibrary::fetchAssetCollections(AssetCollectionType::Album, Subtype::AlbumRegular))
            if (c->localizedTitle == platform::Bundle::mainBundle().bundleName()) out.push_back(c);
        return out;
    }
};

TEST_F(PhotoToolsTest, SizeTexts) {
    struct Case {
        int64_t bytes;
        const char* text;
    };
    // The cases sit on both sides of each unit change. Megabytes start at a tenth of 1048576,
    // which is 104857.6: 104857 bytes still give 104857 / 1024 = 102.4, cut to "102K", while
    // 104858 give "0.1M". The last case is 5842880 bytes, or 5.57 megabytes, rounded to "5.6M".
    for (const Case& c : {Case{0, "0B"}, Case{1023, "1023B"}, Case{1024, "1K"}, Case{104857, "102K"},
                          Case{104858, "0.1M"}, Case{1048576, "1.0M"}, Case{5 * 1048576 + 600000, "5.6M"}})
        EXPECT_EQ(OVPhotoTools::transformDataLength(c.bytes), c.text) << c.bytes;
}

TEST_F(PhotoToolsTest, SavesIntoTheApplicationsAlbumMadeByTheFirstSave) {
    // The album is recognised by this name alone, so an empty one would make the title comparisons
    // below meaningless.
    ASSERT_FALSE(platform::Bundle::mainBundle().bundleName().empty());
    ASSERT_TRUE(appAlbums().empty());
    Saved first;
    save(first);
    EXPECT_TRUE(first.ok);
    // A successful save answers off the main thread, so a completion that touches views has to
    // move to the main queue itself.
    EXPECT_FALSE(first.onMain);
    ASSERT_TRUE(first.asset);
    ASSERT_EQ(appAlbums().size(), 1u);
    auto album = appAlbums()[0];
    EXPECT_EQ(PhotoLibrary::fetchAssetsInAssetCollection(album).size(), 1u);
    EXPECT_EQ(first.asset->pixelWidth, 8);

    Saved second;
    save(second);
    EXPECT_TRUE(second.ok);
    ASSERT_EQ(appAlbums().size(), 1u);  // found by its title, not made again
    // In this order the newer save is expected last, at index 1.
    auto inAlbum = PhotoLibrary::fetchAssetsInAssetCollection(album, {true, std::nullopt, 0});
    ASSERT_EQ(inAlbum.size(), 2u);
    EXPECT_EQ(inAlbum[1]->localIdentifier, second.asset->localIdentifier);
    EXPECT_EQ(tools.getAssetFromlocalIdentifier(second.asset->localIdentifier), second.asset);
}

TEST_F(PhotoToolsTest, ReusesAnAlbumAlreadyTitledLikeTheApplication) {
    // The album exists before any save, so the tool has to find it by title instead of making its
    // own.
    auto existing = PhotoLibrary::addCollection(platform::Bundle::mainBundle().bundleName(),
                                                AssetCollectionType::Album, Subtype::AlbumRegular);
    EXPECT_EQ(tools.getDestinationCollection(), existing);
    Saved saved;
    save(saved);
    EXPECT_TRUE(saved.ok);
    EXPECT_EQ(appAlbums().size(), 1u);
    // The one album could still be the wrong target; this shows that the image went into the
    // existing one.
    EXPECT_EQ(PhotoLibrary::fetchAssetsInAssetCollection(existing).size(), 1u);
}

TEST_F(PhotoToolsTest, RefusedAccessAndFailedChangesAnswerNo) {
    for (auto status :
         {platform::PhotoAuthorizationStatus::Denied, platform::PhotoAuthorizationStatus::Restricted}) {
        PhotoLibrary::setAuthorizationStatus(status);
        // Plain locals are enough here because a refusal answers before saveImageToAblum returns.
        // ok starts true, so only a reported failure can turn it false.
        int calls = 0;
        bool ok = true;
        tools.saveImageToAblum(platform::Image::filled(platform::Color::red(), {8, 8}),
                               [&](bool success, platform::PhotoAssetRef asset) {
                                   ok = success;
                                   EXPECT_FALSE(asset);
                                   ++calls;
                               });
        EXPECT_EQ(calls, 1);  // at once, on the caller's thread
        EXPECT_FALSE(ok);
    }

    // Undetermined: the user is asked and refuses.
    PhotoLibrary::setAuthorizationStatus(platform::PhotoAuthorizationStatus::NotDetermined);
    // The answer must be in place before the save, which triggers the question. The outcome may
    // come later and on another thread, hence a Saved and a pumped wait instead of the plain
    // locals above.
    PhotoLibrary::setAuthorizationAnswer(platform::PhotoAuthorizationStatus::Denied);
    Saved refused;
    save(refused);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.asset);

    // Authorised, but the asset cannot be made.
    PhotoLibrary::setAuthorizationStatus(platform::PhotoAuthorizationStatus::Authorized);
    PhotoLibrary::failNextChange({-1, "disk full"});
    Saved failed;
    save(failed);
    EXPECT_FALSE(failed.ok);
    // save() is content with one or more calls; this checks that the failure was reported just
    // once.
    EXPECT_EQ(failed.calls.load(), 1);
    // A failed change leaves nothing half done: neither an image in the library nor an application
    // album.
    EXPECT_TRUE(PhotoLibrary::fetchAssets().empty());
    EXPECT_TRUE(appAlbums().empty());
}

TEST_F(PhotoToolsTest, AlbumListKeepsAlbumsWithImages) {
    auto all = PhotoLibrary::addCollection("所有照片", AssetCollectionType::SmartAlbum,
                                           Subtype::SmartAlbumUserLibrary);
    auto videos =
        PhotoLibrary::addCollection("视频", AssetCollectionType::SmartAlbum, Subtype::SmartAlbumVideos);
    auto generic =
        PhotoLibrary::addCollection("片段", AssetCollectionType::SmartAlbum, Subtype::SmartAlbumGeneric);
    auto shots =
        PhotoLibrary::addCollection("截屏", AssetCollectionType::SmartAlbum, Subtype::SmartAlbumScreenshots);
    auto live =
        PhotoLibrary::addCollection("实况", AssetCollectionType::SmartAlbum, Subtype::SmartAlbumLivePhotos);
    auto trip = PhotoLibrary::addCollection("旅行", AssetCollectionType::Album, Subtype::AlbumRegular);
    auto empty = PhotoLibrary::addCollection("空", AssetCollectionType::Album, Subtype::AlbumRegular);
    (void)empty;

    // The memberships separate the reasons for leaving an album out. The videos and live photo
    // albums both hold image a and are still missing from the list, so their subtype excludes
    // them. The generic album holds only a video, and the last album holds nothing.
    auto a = addImage({all, videos, live});
    addVideo({all, videos, generic});
    auto b = addImage({all, shots, trip, live});
    auto c = addImage({all});

    auto list = tools.getPhotoAblumList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].title, "所有照片");
    // The album holds four assets, a, the video, b and c, but the video is not counted.
    EXPECT_EQ(list[0].count, 3);
    // The cover is the newest image; c was made last and so has the latest date.
    EXPECT_EQ(list[0].headImageAsset, c);
    EXPECT_EQ(list[0].assetCollection, all);
    EXPECT_EQ(list[1].title, "截屏");
    EXPECT_EQ(list[1].count, 1);
    EXPECT_EQ(list[2].title, "旅行");
    EXPECT_EQ(list[2].headImageAsset, b);

    // Every asset of an album, and its images only, by date.
    auto everything = tools.fetchAssetsInAssetCollection(all, true);
    // This fetch keeps the video, unlike the image-only one below, which returns three of the same
    // four assets.
    ASSERT_EQ(everything.size(), 4u);
    EXPECT_EQ(everything[0], a);
    EXPECT_EQ(tools.getAssetsInAssetCollection(all, true), (std::vector<platform::PhotoAssetRef>{a, b, c}));
    EXPECT_TRUE(tools.getAssetsInAssetCollection(nullptr, true).empty());
}

TEST_F(PhotoToolsTest, NewestTenImagesOfTheLibrary) {
    auto few = addImages(3);
    addVideo();
    // The video was added last and has the latest date, yet it neither appears nor takes a place
    // among the images.
    EXPECT_EQ(tools.getAllAssetInPhotoAblumWithAscending(false),
              (std::vector<platform::PhotoAssetRef>{few[2], few[1], few[0]}));

    auto more = addImages(22);  // 25 images in all
    auto newest = tools.getAllAssetInPhotoAblumWithAscending(false);
    ASSERT_EQ(newest.size(), 10u);
    EXPECT_EQ(newest.front(), more.back());
    // Ten images back from more[21] ends at more[12].
    EXPECT_EQ(newest.back(), more[12]);
    // The limit applies after sorting, so ascending order yields the ten oldest images, starting
    // with few[0], and not the ten newest in reverse.
    auto oldest = tools.getAllAssetInPhotoAblumWithAscending(true);
    ASSERT_EQ(oldest.size(), 10u);
    EXPECT_EQ(oldest.front(), few[0]);
}

TEST_F(PhotoToolsTest, ImageRequestsDeliverOnlySuccesses) {
    auto plain = addImage({}, 400, 300);
    auto cancelled = addImage();
    auto failing = addImage();
    auto unreadable = addImage();
    platform::ImageManager::setOutcome(cancelled->localIdentifier, platform::ImageRequestOutcome::Cancelled);
    platform::ImageManager::setOutcome(failing->localIdentifier, platform::ImageRequestOutcome::Failed);
    // The file is overwritten after the library has registered it, so the asset still exists and
    // only reading its picture fails.
    std::ofstream(unreadable->path, std::ios::binary | std::ios::trunc) << "garbage";

    std::vector<std::shared_ptr<platform::Image>> delivered;
    for (auto& asset : {plain, cancelled, failing, unreadable})
        tools.requestImageForAsset(
            asset, {1, 1}, platform::ImageRequestResizeMode::Fast,
            [&](std::shared_ptr<platform::Image> image, const platform::ImageRequestInfo& info) {
                EXPECT_TRUE(platform::DispatchQueue::main()->isCurrent());
                EXPECT_FALSE(info.error);
                delivered.push_back(image);
            });
    EXPECT_TRUE(delivered.empty());  // on the main queue, later
    advance(0);
    // The condition is never true, so the loop runs for the full 0.1 s and a wrong extra delivery
    // would have time to arrive.
    orvi::loopback::runUntil([] { return false; }, 0.1);
    ASSERT_EQ(delivered.size(), 1u);
    // At most the screen's width in pixels (375 × 3), never larger than the picture itself.
    EXPECT_EQ(delivered[0]->pixelWidth(), 400);
    // The {1, 1} size passed in does not shrink the result. The limit is 375 × 3 = 1125 pixels,
    // wider than the picture, so 400 × 300 comes through unchanged.
    EXPECT_EQ(delivered[0]->pixelHeight(), 300);
}

TEST_F(PhotoToolsTest, ReencodedImageSkipsDegradedAndFailedResults) {
    auto good = addImage({}, 64, 48);
    auto degraded = addImage();
    auto cancelled = addImage();
    platform::ImageManager::setOutcome(degraded->localIdentifier, platform::ImageRequestOutcome::Degraded);
    platform::ImageManager::setOutcome(cancelled->localIdentifier, platform::ImageRequestOutcome::Cancelled);
    std::vector<std::shared_ptr<platform::Image>> images;
    // Three assets at two scales make six requests, of which only the two for the good asset may
    // deliver.
    for (auto& asset : {good, degraded, cancelled})
        for (double scale : {1.0, 0.5})
            tools.requestImageForAsset(
                asset, scale, platform::ImageRequestResizeMode::Fast,
                [&](std::shared_ptr<platform::Image> image) { images.push_back(image); });
    orvi::loopback::runUntil([&] { return images.size() >= 2; }, 2);
    ASSERT_EQ(images.size(), 2u);
    for (auto& image : images) {
        ASSERT_TRUE(image);
        // The size is 64 × 48 for scale 0.5 as well, so the scale is not a resize factor.
        EXPECT_EQ(image->pixelWidth(), 64);
        EXPECT_EQ(image->pixelHeight(), 48);
    }
}

TEST_F(PhotoToolsTest, SelectionSizeAndLocalData) {
    auto a = addImage();
    auto b = addImage({}, 200, 100);
    const auto expected = std::filesystem::file_size(a->path) + std::filesystem::file_size(b->path);
    std::vector<std::string> texts;
    tools.getPhotosBytesWithArray({{a, a->localIdentifier}, {b, b->localIdentifier}},
                                  [&](const std::string& text) { texts.push_back(text); });
    // An empty selection must not call back at all; the prefix would make such a call visible in
    // texts.
    tools.getPhotosBytesWithArray({}, [&](const std::string& text) { texts.push_back("empty:" + text); });
    orvi::loopback::runUntil([] { return false; }, 0.1);
    // One text for the sum of both files, not one per photo.
    EXPECT_EQ(texts, (std::vector<std::string>{OVPhotoTools::transformDataLength(int64_t(expected))}));

    EXPECT_TRUE(tools.judgeAssetisInLocalAblum(a));
    auto cloudPath = folder / "cloud.png";
    std::filesystem::copy_file(a->path, cloudPath);
    // The file is on disk, a copy of a's, yet the asset counts as not local: the answer follows
    // the final true argument, not whether the path exists.
    auto cloud = PhotoLibrary::addAssetFromFile(cloudPath.string(), 1.8e9, {}, {}, true);
    EXPECT_FALSE(tools.judgeAssetisInLocalAblum(cloud));

    // A missing identifier and an unknown one both give an empty reference rather than an error.
    EXPECT_FALSE(tools.getAssetFromlocalIdentifier(std::nullopt));
    EXPECT_FALSE(tools.getAssetFromlocalIdentifier("ASSET-999999/L0/001"));
}

}  // namespace
