/*
 * Wraps the photo library and the image manager: saving an image to the application's album,
 * listing albums and assets, and loading pictures or their data. Saving chains two library
 * changes, one creating the asset and one adding it to the album, with both looked up in between.
 * The album list is built on the same fetch helpers that callers use for a single album. The tool
 * holds no state of its own; what a pending request must remember travels in its callbacks.
 */
#include "ui/photos/OVPhotoTools.h"

#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <fmt/printf.h>
#include <mutex>

using platform::AssetCollectionType;
using platform::PhotoLibrary;

namespace {

constexpr const char* kOVPhotoToolsTag = "OVPhotoTools";
constexpr size_t kNewestCount = 10;

}  // namespace

OVPhotoTools& OVPhotoTools::sharePhotoTool() {
    // This instance lives until the process exits, which lets the save callback hold a plain this
    // pointer.
    static OVPhotoTools tool;
    return tool;
}

void OVPhotoTools::saveImageToAblum(std::shared_ptr<platform::Image> image, SaveCompletion completion) {
    const auto status = PhotoLibrary::authorizationStatus();
    // Only these two statuses stop the save; any other, including one not yet decided, goes on to
    // the library change.
    if (status == platform::PhotoAuthorizationStatus::Restricted ||
        status == platform::PhotoAuthorizationStatus::Denied) {
        if (completion) completion(false, nullptr);
        return;
    }
    // Shared by the two blocks below, which can run after this method has returned: the change
    // block writes the placeholder, the completion reads its identifier.
    auto placeholder = std::make_shared<std::optional<platform::ObjectPlaceholder>>();
    PhotoLibrary::performChanges(
        [image, placeholder] { *placeholder = platform::PhotoChanges::createAssetFromImage(image); },
        [this, placeholder, completion](bool success, std::optional<platform::PhotoLibraryError>) {
            if (!success || !*placeholder) {
                if (completion) completion(false, nullptr);
                return;
            }
            // The new asset can be fetched only once the first change has succeeded, so the second
            // change is nested in this completion. If the album or the asset is missing here, the
            // image already is in the library although the caller is told false.
            auto asset = getAssetFromlocalIdentifier((*placeholder)->localIdentifier);
            auto album = getDestinationCollection();
            if (!album || !asset) {
                if (completion) completion(false, nullptr);
                return;
            }
            PhotoLibrary::performChanges(
                [album, asset] { platform::PhotoChanges::addAssets(album, {asset}); },
                [asset, completion](bool added, std::optional<platform::PhotoLibraryError>) {
                    if (completion) completion(added, asset);
                });
        });
}

platform::PhotoAssetRef OVPhotoTools::getAssetFromlocalIdentifier(
    const std::optional<std::string>& localIdentifier) {
    if (!localIdentifier) {
        platform::logWarn(kOVPhotoToolsTag, "Cannot get asset from localID because it is nil");
        return nullptr;
    }
    auto found = PhotoLibrary::fetchAssetsWithLocalIdentifiers({*localIdentifier});
    return found.empty() ? nullptr : found.front();
}

platform::AssetCollectionRef OVPhotoTools::getDestinationCollection() {
    const std::string name = platform::Bundle::mainBundle().bundleName();
    // The first album whose title equals the bundle name exactly is reused, so changing the bundle
    // name leads to a new album.
    for (auto& c : PhotoLibrary::fetchAssetCollections(AssetCollectionType::Album,
                                                       platform::AssetCollectionSubtype::AlbumRegular))
        if (c->localizedTitle == name) return c;
    std::optional<platform::ObjectPlaceholder> placeholder;
    // Capturing the local placeholder by reference works because this call returns only after the
    // change block has run.
    auto error =
        PhotoLibrary::performChangesAndWait([&] { placeholder = platform::PhotoChanges::createAlbum(name); });
    if (error || !placeholder) {
        platform::logWarn(kOVPhotoToolsTag, "创建相册：{}失败", name);
        return nullptr;
    }
    // The placeholder gives only an identifier; the real collection has to be fetched with it.
    auto made = PhotoLibrary::fetchAssetCollectionsWithLocalIdentifiers({placeholder->localIdentifier});
    return made.empty() ? nullptr : made.back();
}

std::vector<OVPhotoAblumList> OVPhotoTools::getPhotoAblumList() {
    using namespace platform::AssetCollectionSubtype;
    std::vector<platform::AssetCollectionRef> kept;
    // The second test relies on the numeric order of the subtypes: values above
    // SmartAlbumScreenshots are dropped, as is the video album.
    for (auto& c : PhotoLibrary::fetchAssetCollections(AssetCollectionType::SmartAlbum, AlbumRegular))
        if (c->subtype != SmartAlbumVideos && c->subtype <= SmartAlbumScreenshots) kept.push_back(c);
    for (auto& c : PhotoLibrary::fetchAssetCollections(AssetCollectionType::Album, SmartAlbumUserLibrary))
        kept.push_back(c);
    std::vector<OVPhotoAblumList> list;
    for (auto& c : kept) {
        // Descending order puts the newest image first, which makes front() the cover. The count
        // covers images only, so an album holding nothing but videos is empty here and left out.
        auto images = getAssetsInAssetCollection(c, false);
        if (images.empty()) continue;
        list.push_back({c->localizedTitle, int64_t(images.size()), images.front(), c});
    }
    return list;
}

std::vector<platform::PhotoAssetRef> OVPhotoTools::fetchAssetsInAssetCollection(
    const platform::AssetCollectionRef& collection, bool ascending) {
    platform::PhotoFetchOptions options;
    options.ascending = ascending;
    return PhotoLibrary::fetchAssetsInAssetCollection(collection, options);
}

std::vector<platform::PhotoAssetRef> OVPhotoTools::getAssetsInAssetCollection(
    const platform::AssetCollectionRef& collection, bool ascending) {
    std::vector<platform::PhotoAssetRef> images;
    // The media type is filtered after the fetch, so videos are loaded into the list and then
    // skipped; getAllAssetInPhotoAblumWithAscending filters within the fetch instead.
    for (auto& a : fetchAssetsInAssetCollection(collection, ascending))
        if (a->mediaType == platform::AssetMediaType::Image) images.push_back(a);
    return images;
}

std::vector<platform::PhotoAssetRef> OVPhotoTools::getAllAssetInPhotoAblumWithAscending(bool ascending) {
    platform::PhotoFetchOptions options;
    options.ascending = ascending;
    options.mediaType = platform::AssetMediaType::Image;
    options.fetchLimit = kNewestCount;
    return PhotoLibrary::fetchAssets(options);
}

void OVPhotoTools::requestImageForAsset(const platform::PhotoAssetRef& asset, platform::Size,
                                        platform::ImageRequestResizeMode resizeMode,
                                        ImageCompletion completion) {
    // The completion is not called for a null asset, so a caller must not wait for an answer.
    if (!asset) return;
    const auto& screen = platform::Screen::main();
    const double width = screen.bounds().size.width * screen.scale();
    // Keeps the asset's proportions at full screen width: a screen of 375 points at scale 2 is 750
    // pixels wide, so a 3000 by 4000 asset asks for 750 by 1000. A pixel width of 0 gives height 0
    // instead of a division by zero.
    const double height = asset->pixelWidth > 0 ? width * asset->pixelHeight / asset->pixelWidth : 0;
    platform::ImageRequestOptions options;
    options.resizeMode = resizeMode;
    options.deliveryMode = platform::ImageRequestDeliveryMode::FastFormat;
    options.networkAccessAllowed = true;
    platform::ImageManager::defaultManager().requestImage(
        asset, {width, height}, platform::ImageContentMode::AspectFill, options,
        [completion](std::shared_ptr<platform::Image> image, const platform::ImageRequestInfo& info) {
            if (info.cancelled || info.error) return;
            if (completion) completion(std::move(image), info);
        });
}

void OVPhotoTools::requestImageForAsset(const platform::PhotoAssetRef& asset, double scale,
                                        platform::ImageRequestResizeMode resizeMode,
                                        ScaledImageCompletion completion) {
    platform::ImageRequestOptions options;
    options.resizeMode = resizeMode;
    options.networkAccessAllowed = true;
    platform::ImageManager::defaultManager().requestImageData(
        asset, options,
        [scale, completion](std::optional<std::string> data, const platform::ImageRequestInfo& info) {
            if (info.cancelled || info.error || info.degraded || !completion || !data) return;
            auto decoded = platform::Image::fromData(*data);
            if (!decoded) return;
            const double full = double(decoded->jpegData(1.0).size());
            if (full <= 0) return;
            // The quality is the stored size divided by the size at full quality: 300000 bytes
            // against 1000000 give 0.3. The value of scale matters only as equal to 1.0 or not;
            // 0.5 and 0.9 both halve that to 0.15. Stored data larger than the full-quality JPEG
            // gives more than 1, which the clamp below brings back to 1.
            double quality = double(data->size()) / full;
            if (scale != 1.0) quality /= 2;
            auto again = platform::Image::fromData(decoded->jpegData(std::clamp(quality, 0.0, 1.0)));
            if (again) completion(std::move(again));
        });
}

void OVPhotoTools::getPhotosBytesWithArray(const std::vector<OVSelectPhotoModel>& photos,
                                           BytesCompletion completion) {
    struct Tally {
        std::mutex mu;
        int64_t bytes = 0;
        int64_t remaining = 0;
    };
    auto tally = std::make_shared<Tally>();
    // Set before the first request goes out, so that an early answer cannot bring the count to
    // zero while others are still to be sent.
    tally->remaining = int64_t(photos.size());
    for (auto& photo : photos)
        platform::ImageManager::defaultManager().requestImageData(
            photo.asset, {},
            [tally, completion](std::optional<std::string> data, const platform::ImageRequestInfo&) {
                int64_t total;
                {
                    std::lock_guard lock(tally->mu);
                    // A request without data adds 0 bytes but still counts as answered; otherwise
                    // the total would never be reported.
                    tally->bytes += data ? int64_t(data->size()) : 0;
                    if (--tally->remaining > 0) return;
                    total = tally->bytes;
                }
                // Called after the lock is released, so the caller's block does not run while the
                // mutex is held.
                if (completion) completion(transformDataLength(total));
            });
}

std::string OVPhotoTools::transformDataLength(int64_t n) {
    if (n < 1024) return fmt::format("{}B", n);
    // The limit is a tenth of a megabyte (104857.6 bytes) rounded up. 1600 bytes are 1.56
    // kilobytes and print as "2K"; 104857 still prints as "102K".
    if (n < 104858) return fmt::sprintf("%.0fK", double(n) / 1024.0);
    // Whole kilobytes first, then megabytes: 104858 bytes become 102 kilobytes, 0.0996 megabytes,
    // printed as "0.1M".
    return fmt::sprintf("%.1fM", std::trunc(double(n) / 1024.0) / 1024.0);
}

bool OVPhotoTools::judgeAssetisInLocalAblum(const platform::PhotoAssetRef& asset) {
    platform::ImageRequestOptions options;
    options.networkAccessAllowed = false;
    // Synchronous, so the handler has run before the request returns; the reference to local and
    // the return value both depend on it.
    options.synchronous = true;
    bool local = false;
    platform::ImageManager::defaultManager().requestImageData(
        asset, options, [&](std::optional<std::string> data, const platform::ImageRequestInfo&) {
            local = data.has_value();
        });
    return local;
}
