// The device's photo library: its authorisation, its assets (images and videos with creation
// dates, pixel sizes and data kept as files) and its albums (user albums and smart albums, each
// with a title and a subtype), changed in change blocks and read by fetches and image requests.
//
//   platform::PhotoLibrary::performChanges(
//       [&] { placeholder = platform::PhotoChanges::createAssetFromImage(image); },
//       [](bool ok, std::optional<platform::PhotoLibraryError>) { … });   // on the changes queue
//   auto newest = platform::PhotoLibrary::fetchAssets({.ascending = false, .mediaType = Image, .fetchLimit =
//   10}); platform::ImageManager::defaultManager().requestImage(asset, {750, 0}, ContentMode::AspectFill, {},
//       [](std::shared_ptr<platform::Image> image, const platform::ImageRequestInfo& info) { … });
//
// Change blocks and their completions run on the library's private serial queue, never on the
// main thread (as on the device); fetches run on the caller's thread; image and data requests
// answer on the main queue, or before returning when the options ask for a synchronous answer.
// Tests fill the library from files (`addAssetFromFile`, `importFolder`), make albums, script the
// authorisation and the user's answer to its request, make the next change fail, and script what
// requests for an asset deliver (cancelled, an error, a degraded image).
//
// The saved-photos album write (`writeImageToSavedPhotosAlbum`) keeps the image as a PNG under the
// sandbox's "Media/DCIM", adds it to the library and reports on the main queue.
#pragma once

#include "platform/core/DispatchQueue.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct PhotoLibraryError {
    int64_t code = 0;
    std::string description;
};

enum class PhotoAuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
enum class AssetMediaType { Unknown = 0, Image = 1, Video = 2, Audio = 3 };
enum class AssetCollectionType { Album = 1, SmartAlbum = 2 };

// Collection subtypes, by the platform's numbers. Below 200 they are albums' subtypes, from 200
// on smart albums'. A fetch with a subtype of the other kind (or Any) matches every collection of
// the fetched type, as the device answers such fetches.
namespace AssetCollectionSubtype {
inline constexpr int AlbumRegular = 2;
inline constexpr int AlbumSyncedEvent = 3;
inline constexpr int SmartAlbumGeneric = 200;
inline constexpr int SmartAlbumPanoramas = 201;
inline constexpr int SmartAlbumVideos = 202;
inline constexpr int SmartAlbumFavorites = 203;
inline constexpr int SmartAlbumRecentlyAdded = 206;
inline constexpr int SmartAlbumUserLibrary = 209;
inline constexpr int SmartAlbumSelfPortraits = 210;
inline constexpr int SmartAlbumScreenshots = 211;
inline constexpr int SmartAlbumLivePhotos = 213;
inline constexpr int Any = INT_MAX;
}  // namespace AssetCollectionSubtype

// An asset of the library. Immutable once made; compare assets by identifier.
struct PhotoAsset {
    std::string localIdentifier;
    AssetMediaType mediaType = AssetMediaType::Image;
    int pixelWidth = 0;
    int pixelHeight = 0;
    double creationDate = 0;  // seconds since 1970
    std::string path;         // the data
    // Only in the cloud: its data needs network access.
    bool inCloudOnly = false;
};
using PhotoAssetRef = std::shared_ptr<const PhotoAsset>;

struct AssetCollection {
    std::string localIdentifier;
    std::string localizedTitle;
    AssetCollectionType type = AssetCollectionType::Album;
    int subtype = AssetCollectionSubtype::AlbumRegular;
};
using AssetCollectionRef = std::shared_ptr<const AssetCollection>;

// What a fetch returns and how it is sorted: by creation date when `ascending` is set (else in the
// order the assets were added), only `mediaType` when set, at most `fetchLimit` (0: all).
struct PhotoFetchOptions {
    std::optional<bool> ascending;
    std::optional<AssetMediaType> mediaType;
    size_t fetchLimit = 0;
};

// The identifier of an object a change block creates, usable once the change has been applied.
struct ObjectPlaceholder {
    std::string localIdentifier;
};

class PhotoLibrary {
public:
    using ChangeCompletion = std::function<void(bool success, std::optional<PhotoLibraryError> error)>;
    using WriteCompletion =
        std::function<void(std::shared_ptr<Image> image, std::optional<PhotoLibraryError>)>;

    // ---- Authorisation ---------------------------------------------------------------------
    static PhotoAuthorizationStatus authorizationStatus();
    // Asks the user when not determined (the answer is the scripted one); the handler receives the
    // status on the changes queue.
    static void requestAuthorization(std::function<void(PhotoAuthorizationStatus)> handler);
    // Tests: the status, and what the user answers when asked (Authorized by default).
    static void setAuthorizationStatus(PhotoAuthorizationStatus status);
    static void setAuthorizationAnswer(PhotoAuthorizationStatus answer);

    // ---- Changes ---------------------------------------------------------------------------
    // Runs `changes` on the changes queue, applies what it requested (all or nothing) and then
    // runs `completion` there. Refused (an error) without authorisation; an undetermined status
    // asks the user first.
    static void performChanges(std::function<void()> changes, ChangeCompletion completion);
    // The same on the caller's thread; nothing when the changes were applied, else the error.
    static std::optional<PhotoLibraryError> performChangesAndWait(const std::function<void()>& changes);
    // The queue the change blocks and their completions run on.
    static std::shared_ptr<DispatchQueue> changesQueue();
    // Tests: the next change (or album write) fails with this error and changes nothing.
    static void failNextChange(PhotoLibraryError error);

    // ---- Fetches (nothing until access is authorised) ----------------------------------------
    static std::vector<AssetCollectionRef> fetchAssetCollections(AssetCollectionType type, int subtype);
    static std::vector<AssetCollectionRef> fetchAssetCollectionsWithLocalIdentifiers(
        const std::vector<std::string>& identifiers);
    static std::vector<PhotoAssetRef> fetchAssetsWithLocalIdentifiers(
        const std::vector<std::string>& identifiers);
    static std::vector<PhotoAssetRef> fetchAssetsInAssetCollection(const AssetCollectionRef& collection,
                                                                   const PhotoFetchOptions& options = {});
    // The whole library.
    static std::vector<PhotoAssetRef> fetchAssets(const PhotoFetchOptions& options = {});

    // ---- Filling the library (tests) -------------------------------------------------------
    // An asset for the file: an image when its bytes decode (its pixel size read from them), a
    // video for ".mp4", ".mov" and ".m4v" (size given), else nothing (logged). Added to the
    // collections given.
    static PhotoAssetRef addAssetFromFile(const std::string& path, double creationDate,
                                          const std::vector<AssetCollectionRef>& collections = {},
                                          Size videoPixelSize = {}, bool inCloudOnly = false);
    // Every file of the folder (sorted by name) through addAssetFromFile, dated by its modification time.
    static std::vector<PhotoAssetRef> importFolder(const std::string& folder,
                                                   const std::vector<AssetCollectionRef>& collections = {});
    static AssetCollectionRef addCollection(std::string title, AssetCollectionType type, int subtype);
    static void addAssets(const AssetCollectionRef& collection, const std::vector<PhotoAssetRef>& assets);

    // ---- The saved-photos album ------------------------------------------------------------
    // Writes the image; `done` runs on the main queue with the image and the error, if any.
    static void writeImageToSavedPhotosAlbum(std::shared_ptr<Image> image, WriteCompletion done);
    // Paths of the images saved so far (album writes and created assets), oldest first.
    static std::vector<std::string> savedPhotoPaths();
    // Tests: the next write fails with this error (and saves nothing).
    static void failNextWrite(PhotoLibraryError error) { failNextChange(std::move(error)); }
};

// Requests a change block may make; outside a change block they are logged and do nothing.
namespace PhotoChanges {
// A new image asset (kept as PNG, dated now); nothing when there is no image.
std::optional<ObjectPlaceholder> createAssetFromImage(const std::shared_ptr<Image>& image);
// A new user album with the title.
std::optional<ObjectPlaceholder> createAlbum(const std::string& title);
// Adds the assets to an album.
void addAssets(const AssetCollectionRef& collection, const std::vector<PhotoAssetRef>& assets);
}  // namespace PhotoChanges

// ---- Image and data requests ---------------------------------------------------------------

enum class ImageRequestResizeMode { None, Fast, Exact };
enum class ImageRequestDeliveryMode { Opportunistic, HighQualityFormat, FastFormat };
enum class ImageContentMode { AspectFit, AspectFill };

struct ImageRequestOptions {
    ImageRequestResizeMode resizeMode = ImageRequestResizeMode::None;
    ImageRequestDeliveryMode deliveryMode = ImageRequestDeliveryMode::Opportunistic;
    bool networkAccessAllowed = false;
    bool synchronous = false;
};

// What the handler's information says.
struct ImageRequestInfo {
    bool cancelled = false;
    std::optional<PhotoLibraryError> error;
    bool degraded = false;
    // The data is in the cloud and network access was not allowed.
    bool inCloud = false;
};

// What requests for an asset deliver (tests).
enum class ImageRequestOutcome { Normal, Cancelled, Failed, Degraded };

class ImageManager {
public:
    using ImageHandler = std::function<void(std::shared_ptr<Image>, const ImageRequestInfo&)>;
    using DataHandler = std::function<void(std::optional<std::string> data, const ImageRequestInfo&)>;

    // The caching image manager's default manager.
    static ImageManager& defaultManager();

    // The asset's image scaled to cover (AspectFill) or fit `targetSize` pixels (a zero side
    // follows the other; a zero size: the full size). Nothing on failure, with the reason in the info.
    void requestImage(const PhotoAssetRef& asset, Size targetSize, ImageContentMode contentMode,
                      const ImageRequestOptions& options, ImageHandler handler);
    // The asset's bytes as stored.
    void requestImageData(const PhotoAssetRef& asset, const ImageRequestOptions& options,
                          DataHandler handler);

    // Tests: what requests for the asset deliver from now on.
    static void setOutcome(const std::string& localIdentifier, ImageRequestOutcome outcome);
};

}  // namespace platform
