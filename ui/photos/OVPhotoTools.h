// The live library's one service for the device photo library: saving an image into the album
// named after the application, the albums that hold images, image assets newest or oldest first,
// images and image data of assets, the size of a selection and whether an asset is on the device.
//
//   OVPhotoTools::sharePhotoTool().saveImageToAblum(image, [](bool ok, platform::PhotoAssetRef asset) {
//       // on the photo library's own queue, not the main thread
//   });
//   auto newest = OVPhotoTools::sharePhotoTool().getAllAssetInPhotoAblumWithAscending(false);   // at most 10
//
// Fetches and judgeAssetisInLocalAblum answer on the caller's thread; image requests answer on the
// main queue; a cancelled or failed request calls no block.
#pragma once

#include "platform/device/PhotoLibrary.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One selected asset.
struct OVSelectPhotoModel {
    platform::PhotoAssetRef asset;
    std::string localIdentifier;
};

// One album of the list.
struct OVPhotoAblumList {
    std::string title;
    int64_t count = 0;
    platform::PhotoAssetRef headImageAsset;  // the newest image
    platform::AssetCollectionRef assetCollection;
};

class OVPhotoTools {
public:
    using SaveCompletion = std::function<void(bool success, platform::PhotoAssetRef asset)>;
    using ImageCompletion =
        std::function<void(std::shared_ptr<platform::Image>, const platform::ImageRequestInfo&)>;
    using ScaledImageCompletion = std::function<void(std::shared_ptr<platform::Image>)>;
    using BytesCompletion = std::function<void(const std::string& sizeText)>;

    // Made on first use; the one instance of the process.
    static OVPhotoTools& sharePhotoTool();

    // Refused access answers NO at once; otherwise the image becomes an asset and joins the
    // application's album (made when missing); the block runs on the library's queue with the
    // outcome and the asset (nothing on failure).
    void saveImageToAblum(std::shared_ptr<platform::Image> image, SaveCompletion completion);
    // Nothing for an absent identifier (logged) or an unknown one.
    platform::PhotoAssetRef getAssetFromlocalIdentifier(const std::optional<std::string>& localIdentifier);
    // The user album titled like the application (the bundle name), created when missing;
    // nothing when it cannot be created (logged "创建相册：<name>失败").
    platform::AssetCollectionRef getDestinationCollection();
    // Smart albums (without the video album and those past the screenshots), then user albums;
    // only those holding images.
    std::vector<OVPhotoAblumList> getPhotoAblumList();
    // Every asset of the album by creation date.
    std::vector<platform::PhotoAssetRef> fetchAssetsInAssetCollection(
        const platform::AssetCollectionRef& collection, bool ascending);
    // Its image assets by creation date.
    std::vector<platform::PhotoAssetRef> getAssetsInAssetCollection(
        const platform::AssetCollectionRef& collection, bool ascending);
    // At most 10 image assets of the whole library by creation date (the 10 newest when NO).
    std::vector<platform::PhotoAssetRef> getAllAssetInPhotoAblumWithAscending(bool ascending);

    // The asset's image as wide as the screen in pixels (the size argument does not enter the
    // request), fast format, network allowed.
    void requestImageForAsset(const platform::PhotoAssetRef& asset, platform::Size size,
                              platform::ImageRequestResizeMode resizeMode, ImageCompletion completion);
    // The asset's image re-encoded as JPEG: at the quality that keeps its stored size when
    // `scale` is 1.0, at half of it otherwise. A degraded result is skipped.
    void requestImageForAsset(const platform::PhotoAssetRef& asset, double scale,
                              platform::ImageRequestResizeMode resizeMode, ScaledImageCompletion completion);
    // The summed data sizes as a size text, once every request has answered; never for an empty list.
    void getPhotosBytesWithArray(const std::vector<OVSelectPhotoModel>& photos, BytesCompletion completion);
    // "1023B", "1K", "102K", "0.1M", "1.0M": bytes below 1024, kilobytes below 104858, else megabytes.
    static std::string transformDataLength(int64_t dataLength);
    // Whether the asset's data is on the device (asked synchronously without network access).
    bool judgeAssetisInLocalAblum(const platform::PhotoAssetRef& asset);

private:
    OVPhotoTools() = default;
};
