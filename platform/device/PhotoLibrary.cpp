/*
 * Keeps one in-memory photo library for the process, guarded by a single mutex, with the image
 * data in files. A change block first passes the access check, then records its wishes in a
 * thread-local transaction, which is committed under the lock once the block has returned;
 * saved-photo writes build their own transaction and join at that commit. Fetches copy shared
 * references under the lock and sort them after releasing it. Image requests look up a scripted
 * outcome, read the file, scale the picture and hand it over. The mutex is not recursive, so
 * caller code is run with it released.
 */
#include "platform/device/PhotoLibrary.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/storage/Sandbox.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

namespace platform {

namespace {

constexpr const char* kPhotoLibraryTag = "photos";

// The ref is immutable and shared with callers, so membership is kept beside it: adding assets
// changes this list and leaves refs already handed out valid.
struct Collection {
    AssetCollectionRef ref;
    std::vector<std::string> assets;  // identifiers, in the order added
};

// State shared by the whole file. The member functions do not lock, so a caller holds `mu` around
// them and around direct access to the fields.
struct Library {
    std::mutex mu;
    PhotoAuthorizationStatus status = PhotoAuthorizationStatus::NotDetermined;
    // Copied into `status` the first time access is asked for while undetermined; changing it
    // later has no effect on a status already settled.
    PhotoAuthorizationStatus answer = PhotoAuthorizationStatus::Authorized;
    std::vector<PhotoAssetRef> assets;  // in the order added
    std::vector<Collection> collections;
    std::vector<std::string> savedPaths;
    // Used up by the next transaction that reaches apply, which returns it and clears it.
    std::optional<PhotoLibraryError> nextError;
    // Keyed by asset identifier; an asset without an entry behaves as Normal.
    std::map<std::string, ImageRequestOutcome> outcomes;
    int nextId = 1;
    int nextFile = 1;

    // One counter serves assets and collections alike, so numbers do not repeat across kinds:
    // "ASSET-000001/L0/001" may be followed by "ALBUM-000002/L0/001".
    std::string newIdentifier(const char* kind) { return fmt::format("{}-{:06}/L0/001", kind, nextId++); }
    // The pointer leads into the vector, so it holds only until `collections` grows and must not
    // be kept after the lock is released.
    Collection* find(const std::string& id) {
        for (auto& c : collections)
            if (c.ref->localIdentifier == id) return &c;
        return nullptr;
    }
    PhotoAssetRef asset(const std::string& id) const {
        for (auto& a : assets)
            if (a->localIdentifier == id) return a;
        return nullptr;
    }
};

Library& library() {
    static Library lib;
    return lib;
}

// What one change block asked for, applied together at its end.
struct Transaction {
    // The identifier is given out when the block asks, not at commit, so that a placeholder can be
    // returned before the asset exists.
    struct NewAsset {
        std::string id;
        std::shared_ptr<Image> image;
    };
    struct NewAlbum {
        std::string id;
        std::string title;
    };
    // Names the album by identifier rather than by pointer, so it can also refer to an album that
    // the same transaction is about to create.
    struct Addition {
        std::string collection;
        std::vector<std::string> assets;
    };
    std::vector<NewAsset> newAssets;
    std::vector<NewAlbum> newAlbums;
    std::vector<Addition> additions;
};
// Set only while a change block runs on this thread. Being thread-local, it lets blocks on
// different threads collect separately, and work that a block passes to another thread finds null
// there and is turned away.
thread_local Transaction* currentTransaction = nullptr;

std::filesystem::path dcim() {
    return std::filesystem::path(homeDirectory()) / "Media" / "DCIM";
}

// Writes the PNG bytes as the next "IMG_nnnn.PNG"; `lib.mu` is held.
std::optional<std::string> storePng(Library& lib, const Image& image) {
    const std::string bytes = image.pngData();
    // No PNG bytes counts as a failure, and it is noticed before a file number is used up.
    if (bytes.empty()) return std::nullopt;
    std::error_code ec;
    // The error code is not examined here: if the folder is missing, the stream below fails to
    // open and the check after the write reports it.
    std::filesystem::create_directories(dcim(), ec);
    // Four digits is the minimum width, so number 7 gives "IMG_0007.PNG" and number 12345 keeps
    // its five digits.
    const std::string path = (dcim() / fmt::format("IMG_{:04}.PNG", lib.nextFile++)).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return std::nullopt;
    return path;
}

// Applies a transaction whole or not at all.
std::optional<PhotoLibraryError> apply(const Transaction& t) {
    Library& lib = library();
    std::lock_guard lock(lib.mu);
    // Comes before any file is written or list touched, so a scripted failure leaves the library
    // as it was.
    if (lib.nextError) return std::exchange(lib.nextError, std::nullopt);
    // Check each target album before doing any work. An album counts when it is in the library or
    // among those this transaction creates; otherwise the whole transaction is refused, its new
    // photos included.
    for (auto& add : t.additions) {
        bool pending = std::any_of(t.newAlbums.begin(), t.newAlbums.end(),
                                   [&](auto& a) { return a.id == add.collection; });
        if (!pending && !lib.find(add.collection)) return PhotoLibraryError{-1, "the album does not exist"};
    }
    std::vector<PhotoAssetRef> made;
    std::vector<std::string> paths;
    // Read once, so photos made in one transaction share a creation date; the stable sort in
    // fetches then leaves them in the order they were requested.
    const double now = double(Clock::shared().wallMs()) / 1000.0;
    // Write the files first and touch the library lists only when all have succeeded, since files
    // are the part that can fail. If the third of three photos fails, the two already written are
    // removed and no list has changed.
    for (auto& n : t.newAssets) {
        auto path = storePng(lib, *n.image);
        if (!path) {
            for (auto& p : paths) std::filesystem::remove(p);
            return PhotoLibraryError{-1, "the photo could not be written"};
        }
        paths.push_back(*path);
        made.push_back(std::make_shared<const PhotoAsset>(PhotoAsset{
            n.id, AssetMediaType::Image, n.image->pixelWidth(), n.image->pixelHeight(), now, *path, false}));
    }
    lib.savedPaths.insert(lib.savedPaths.end(), paths.begin(), paths.end());
    lib.assets.insert(lib.assets.end(), made.begin(), made.end());
    // Albums go in before the additions are worked through, because an addition may name one of
    // them.
    for (auto& a : t.newAlbums)
        lib.collections.push_back(
            {std::make_shared<const AssetCollection>(AssetCollection{
                 a.id, a.title, AssetCollectionType::Album, AssetCollectionSubtype::AlbumRegular}),
             {}});
    for (auto& add : t.additions) {
        // Cannot be null: the check at the top found the album or saw it pending, and the lock has
        // been held since.
        Collection* c = lib.find(add.collection);
        // An asset already in the album is passed over, so adding it twice lists it once, at its
        // first position.
        for (auto& id : add.assets)
            if (std::find(c->assets.begin(), c->assets.end(), id) == c->assets.end()) c->assets.push_back(id);
    }
    return std::nullopt;
}

// Asks for authorisation when undetermined; nothing when changes may go on.
std::optional<PhotoLibraryError> checkAccess() {
    Library& lib = library();
    std::lock_guard lock(lib.mu);
    // Settles the status for good on the first request; later calls see the stored result and do
    // not consult the answer again.
    if (lib.status == PhotoAuthorizationStatus::NotDetermined) lib.status = lib.answer;
    if (lib.status == PhotoAuthorizationStatus::Authorized) return std::nullopt;
    return PhotoLibraryError{3311, "access to the photo library is not allowed"};
}

// The shared path of the queued and the waiting form. The lock is not held while `changes` runs,
// because the PhotoChanges functions take it themselves to obtain identifiers. An empty function
// still applies an empty transaction, which uses up a scripted error.
std::optional<PhotoLibraryError> runChanges(const std::function<void()>& changes) {
    if (auto refused = checkAccess()) return refused;
    Transaction t;
    currentTransaction = &t;
    if (changes) changes();
    // The transaction lives on this stack frame, so the pointer is cleared before the frame ends;
    // later PhotoChanges calls on this thread are then refused.
    currentTransaction = nullptr;
    return apply(t);
}

// Fetches see nothing until the application may read the library; `lib.mu` is held.
bool readable(const Library& lib) {
    return lib.status == PhotoAuthorizationStatus::Authorized;
}

bool subtypeMatches(AssetCollectionType type, int wanted, int actual) {
    // Must come first: Any is INT_MAX, which would otherwise pass for a smart subtype and match no
    // smart album.
    if (wanted == AssetCollectionSubtype::Any) return true;
    const bool smartSubtype = wanted >= AssetCollectionSubtype::SmartAlbumGeneric;
    const bool smartType = type == AssetCollectionType::SmartAlbum;
    // For example, fetching albums with subtype 209 returns all albums, while fetching albums with
    // subtype 2 leaves out one whose subtype is 3.
    if (smartSubtype != smartType) return true;  // a subtype of the other kind: any
    return wanted == actual;
}

// The steps depend on their order: filter by type, then sort, then cut. A limit of 10 with
// descending order therefore gives the ten newest of the wanted type, not ten arbitrary assets
// sorted afterwards.
std::vector<PhotoAssetRef> sortAndFilter(std::vector<PhotoAssetRef> list, const PhotoFetchOptions& o) {
    if (o.mediaType)
        std::erase_if(list, [&](const PhotoAssetRef& a) { return a->mediaType != *o.mediaType; });
    if (o.ascending)
        std::stable_sort(list.begin(), list.end(), [&](const PhotoAssetRef& x, const PhotoAssetRef& y) {
            return *o.ascending ? x->creationDate < y->creationDate : x->creationDate > y->creationDate;
        });
    if (o.fetchLimit > 0 && list.size() > o.fetchLimit) list.resize(o.fetchLimit);
    return list;
}

// Nothing means the file could not be opened or read; an empty file gives an empty string, which
// still counts as data.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return s.str();
}

// Judges by the extension alone, ignoring case, so "CLIP.MOV" is a video whatever it contains.
bool isVideoPath(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".mp4" || ext == ".mov" || ext == ".m4v";
}

// Holds the lock for the lookup only, so the file read that follows in loadData does not block
// other users of the library.
ImageRequestOutcome outcomeFor(const std::string& id) {
    Library& lib = library();
    std::lock_guard lock(lib.mu);
    auto it = lib.outcomes.find(id);
    return it == lib.outcomes.end() ? ImageRequestOutcome::Normal : it->second;
}

// The asset's bytes and the information a request's handler receives.
std::pair<std::optional<std::string>, ImageRequestInfo> loadData(const PhotoAssetRef& asset,
                                                                 const ImageRequestOptions& options) {
    ImageRequestInfo info;
    if (!asset) {
        info.error = PhotoLibraryError{-1, "no asset"};
        return {std::nullopt, info};
    }
    // The scripted outcome is settled before the cloud check and the file read: a cancelled or
    // failed request never touches the file. Degraded only sets its flag and goes on, so the
    // handler gets data as well, unless a later step stops it.
    switch (outcomeFor(asset->localIdentifier)) {
        case ImageRequestOutcome::Cancelled:
            info.cancelled = true;
            return {std::nullopt, info};
        case ImageRequestOutcome::Failed:
            info.error = PhotoLibraryError{-1, "the request failed"};
            return {std::nullopt, info};
        case ImageRequestOutcome::Degraded:
            info.degraded = true;
            break;
        case ImageRequestOutcome::Normal:
            break;
    }
    // With network access allowed, a cloud-only asset is read from its local path like the others.
    if (asset->inCloudOnly && !options.networkAccessAllowed) {
        info.inCloud = true;
        return {std::nullopt, info};
    }
    auto data = readFile(asset->path);
    if (!data) info.error = PhotoLibraryError{-1, "the asset's data cannot be read"};
    return {std::move(data), info};
}

// Nearest-neighbour scaling to a pixel size.
std::shared_ptr<Image> scaled(const Image& image, int w, int h) {
    // A side of zero or less, or an unchanged size, gives a full-size copy.
    if (w <= 0 || h <= 0 || (w == image.pixelWidth() && h == image.pixelHeight()))
        return Image::fromPixels(image.pixelWidth(), image.pixelHeight(), image.pixels());
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
    const auto& in = image.pixels();
    for (int y = 0; y < h; ++y) {
        // Maps each output row to a source row by integer division: from 4 rows to 2, rows 0 and 1
        // read rows 0 and 2. The 64-bit product keeps large sizes from overflowing.
        const int sy = std::min(image.pixelHeight() - 1, int(int64_t(y) * image.pixelHeight() / h));
        for (int x = 0; x < w; ++x) {
            const int sx = std::min(image.pixelWidth() - 1, int(int64_t(x) * image.pixelWidth() / w));
            // Copies one pixel of four bytes; rows follow each other without padding in both
            // buffers.
            std::copy_n(&in[(size_t(sy) * image.pixelWidth() + sx) * 4], 4, &out[(size_t(y) * w + x) * 4]);
        }
    }
    return Image::fromPixels(w, h, std::move(out));
}

// Scales by one factor for both sides, so the shape is kept and nothing is cropped. For a
// 4000x3000 image and a 1000x1000 target, AspectFill takes the larger factor, 1/3, and gives
// 1333x1000; AspectFit takes 0.25 and gives 1000x750.
std::shared_ptr<Image> fitTo(const Image& image, Size target, ImageContentMode mode) {
    const double w = image.pixelWidth(), h = image.pixelHeight();
    if (w <= 0 || h <= 0) return nullptr;
    double tw = target.width, th = target.height;
    if (tw <= 0 && th <= 0) return scaled(image, 0, 0);
    // Derives the open side from the image's shape: 4000x3000 with target {750, 0} gets a height
    // of 562.5, so both modes use factor 0.1875 and the result is 750x563.
    if (tw <= 0) tw = th * w / h;
    if (th <= 0) th = tw * h / w;
    const double k =
        mode == ImageContentMode::AspectFill ? std::max(tw / w, th / h) : std::min(tw / w, th / h);
    const double f = std::min(1.0, k);  // never larger than the original
    // At least one pixel per side: a 3000x2 image fitted to width 100 would round to height 0,
    // which scaled() takes as a request for the full size.
    return scaled(image, std::max(1, int(std::lround(w * f))), std::max(1, int(std::lround(h * f))));
}

void deliver(bool synchronous, std::function<void()> task) {
    if (synchronous)
        task();
    else
        dispatchMain(std::move(task));
}

}  // namespace

// ---- Authorisation ------------------------------------------------------------------------

PhotoAuthorizationStatus PhotoLibrary::authorizationStatus() {
    std::lock_guard lock(library().mu);
    return library().status;
}

void PhotoLibrary::requestAuthorization(std::function<void(PhotoAuthorizationStatus)> handler) {
    // Sharing the serial queue with performChanges keeps the two in order: a change queued after
    // this request finds the status already settled.
    changesQueue()->async([handler = std::move(handler)] {
        Library& lib = library();
        PhotoAuthorizationStatus s;
        {
            std::lock_guard lock(lib.mu);
            if (lib.status == PhotoAuthorizationStatus::NotDetermined) lib.status = lib.answer;
            s = lib.status;
        }
        // Called after the inner scope has released the lock, so the handler can call back into
        // the library.
        if (handler) handler(s);
    });
}

void PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus status) {
    std::lock_guard lock(library().mu);
    library().status = status;
}

void PhotoLibrary::setAuthorizationAnswer(PhotoAuthorizationStatus answer) {
    std::lock_guard lock(library().mu);
    library().answer = answer;
}

// ---- Changes ------------------------------------------------------------------------------

std::shared_ptr<DispatchQueue> PhotoLibrary::changesQueue() {
    // Created on first use and kept, so that callers share one serial queue and change blocks sent
    // to it run one at a time.
    static const auto queue = DispatchQueue::createSerial("PhotoLibrary.changes");
    return queue;
}

void PhotoLibrary::performChanges(std::function<void()> changes, ChangeCompletion completion) {
    changesQueue()->async([changes = std::move(changes), completion = std::move(completion)] {
        auto error = runChanges(changes);
        if (error) logInfo(kPhotoLibraryTag, "change refused: {}", error->description);
        // Runs after apply has released the lock, so a fetch made from here already sees the new
        // assets and albums.
        if (completion) completion(!error, error);
    });
}

std::optional<PhotoLibraryError> PhotoLibrary::performChangesAndWait(const std::function<void()>& changes) {
    // Bypasses the changes queue, so it is not ordered against blocks waiting there; only the lock
    // in apply keeps the commits apart.
    return runChanges(changes);
}

// A second call replaces an error still waiting. A change refused for lack of access never reaches
// apply and leaves the error in place for the next one.
void PhotoLibrary::failNextChange(PhotoLibraryError error) {
    std::lock_guard lock(library().mu);
    library().nextError = std::move(error);
}

std::optional<ObjectPlaceholder> PhotoChanges::createAssetFromImage(const std::shared_ptr<Image>& image) {
    if (!currentTransaction) {
        logWarn(kPhotoLibraryTag, "an asset can only be created in a change block");
        return std::nullopt;
    }
    if (!image) return std::nullopt;
    // The lock covers the counter only. If the change later fails, the number is not reused, so
    // gaps in the identifiers are normal.
    std::string id;
    {
        std::lock_guard lock(library().mu);
        id = library().newIdentifier("ASSET");
    }
    // Only the reference is recorded here; the PNG is encoded and written when the transaction is
    // applied.
    currentTransaction->newAssets.push_back({id, image});
    return ObjectPlaceholder{id};
}

std::optional<ObjectPlaceholder> PhotoChanges::createAlbum(const std::string& title) {
    if (!currentTransaction) {
        logWarn(kPhotoLibraryTag, "an album can only be created in a change block");
        return std::nullopt;
    }
    std::string id;
    {
        std::lock_guard lock(library().mu);
        id = library().newIdentifier("ALBUM");
    }
    // Titles are not compared, so two requests with the same title make two albums with different
    // identifiers.
    currentTransaction->newAlbums.push_back({id, title});
    return ObjectPlaceholder{id};
}

void PhotoChanges::addAssets(const AssetCollectionRef& collection, const std::vector<PhotoAssetRef>& assets) {
    if (!currentTransaction) {
        logWarn(kPhotoLibraryTag, "assets can only be added to an album in a change block");
        return;
    }
    // Null collections and null assets are dropped quietly, whereas an album the library does not
    // know makes the whole change fail at apply.
    if (!collection) return;
    Transaction::Addition add{collection->localIdentifier, {}};
    for (auto& a : assets)
        if (a) add.assets.push_back(a->localIdentifier);
    currentTransaction->additions.push_back(std::move(add));
}

// ---- Fetches ------------------------------------------------------------------------------

std::vector<AssetCollectionRef> PhotoLibrary::fetchAssetCollections(AssetCollectionType type, int subtype) {
    Library& lib = library();
    std::lock_guard lock(lib.mu);
    std::vector<AssetCollectionRef> out;
    if (!readable(lib)) return out;
    for (auto& c : lib.collections)
        if (c.ref->type == type && subtypeMatches(type, subtype, c.ref->subtype)) out.push_back(c.ref);
    return out;
}

std::vector<AssetCollectionRef> PhotoLibrary::fetchAssetCollectionsWithLocalIdentifiers(
    const std::vector<std::string>& identifiers) {
    Library& lib = library();
    std::lock_guard lock(lib.mu);
    std::vector<AssetCollectionRef> out;
    if (!readable(lib)) return out;
    // Results follow the order of the request and leave out unknown identifiers, so the list may
    // be shorter than the input and positions need not correspond.
    for (auto& id : identifiers)
        if (Collection* c = lib.find(id)) out.push_back(c->ref);
    return out;
}

std::vector<PhotoAssetRef> PhotoLibrary::fetchAssetsWithLocalIdentifiers(
    const std::vector<std::string>& identifiers) {
    Library& lib = library();
    std::lock_guard lock(lib.mu);
    std::vector<PhotoAssetRef> out;
    if (!readable(lib)) return out;
    for (auto& id : identifiers)
        if (auto a = lib.asset(id)) out.push_back(a);
    return out;
}

std::vector<PhotoAssetRef> PhotoLibrary::fetchAssetsInAssetCollection(const AssetCollectionRef& collection,
                                                                      const PhotoFetchOptions& options) {
    Library& lib = library();
    std::vector<PhotoAssetRef> list;
    {
        std::lock_guard lock(lib.mu);
        // A null collection, an unknown one and missing read access all lead to the same empty
        // result.
        Collection* c = collection && readable(lib) ? lib.find(collection->localIdentifier) : nullptr;
        if (!c) return {};
        for (auto& id : c->assets)
            if (auto a = lib.asset(id)) list.push_back(a);
    }
    // Runs without the lock: `list` holds its own references, and the assets behind them are
    // immutable.
    return sortAndFilter(std::move(list), options);
}

std::vector<PhotoAssetRef> PhotoLibrary::fetchAssets(const PhotoFetchOptions& options) {
    std::vector<PhotoAssetRef> list;
    {
        std::lock_guard lock(library().mu);
        if (readable(library())) list = library().assets;
    }
    return sortAndFilter(std::move(list), options);
}

// ---- Filling the library ------------------------------------------------------------------

PhotoAssetRef PhotoLibrary::addAssetFromFile(const std::string& path, double creationDate,
                                             const std::vector<AssetCollectionRef>& collections,
                                             Size videoPixelSize, bool inCloudOnly) {
    // The asset refers to the file where it lies and does not copy it, so the file must stay there
    // for later requests to succeed.
    PhotoAsset asset;
    asset.path = path;
    asset.creationDate = creationDate;
    asset.inCloudOnly = inCloudOnly;
    // A video is not opened, so its size is the one passed in, with fractions cut off; an image is
    // decoded here, before the lock is taken.
    if (isVideoPath(path)) {
        asset.mediaType = AssetMediaType::Video;
        asset.pixelWidth = int(videoPixelSize.width);
        asset.pixelHeight = int(videoPixelSize.height);
    } else {
        auto bytes = readFile(path);
        auto image = bytes ? Image::fromData(*bytes) : nullptr;
        if (!image) {
            logWarn(kPhotoLibraryTag, "{} is neither an image nor a video: not added", path);
            return nullptr;
        }
        asset.pixelWidth = image->pixelWidth();
        asset.pixelHeight = image->pixelHeight();
    }
    Library& lib = library();
    std::lock_guard lock(lib.mu);
    asset.localIdentifier = lib.newIdentifier("ASSET");
    auto ref = std::make_shared<const PhotoAsset>(std::move(asset));
    lib.assets.push_back(ref);
    for (auto& c : collections)
        if (Collection* found = c ? lib.find(c->localIdentifier) : nullptr)
            found->assets.push_back(ref->localIdentifier);
    return ref;
}

std::vector<PhotoAssetRef> PhotoLibrary::importFolder(const std::string& folder,
                                                      const std::vector<AssetCollectionRef>& collections) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list rather than an
    // exception. Subfolders are not entered.
    for (auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // Directory order is unspecified; sorting makes identifiers and insertion order repeatable
    // from run to run.
    std::sort(files.begin(), files.end());
    std::vector<PhotoAssetRef> out;
    for (auto& f : files) {
        auto mtime = std::filesystem::last_write_time(f, ec);
        // The file clock's epoch is up to the implementation, so the time is converted to the
        // system clock before it is counted in seconds since 1970.
        const auto since1970 = std::chrono::file_clock::to_sys(mtime).time_since_epoch();
        const double date = std::chrono::duration<double>(since1970).count();
        if (auto a = addAssetFromFile(f.string(), date, collections)) out.push_back(a);
    }
    return out;
}

AssetCollectionRef PhotoLibrary::addCollection(std::string title, AssetCollectionType type, int subtype) {
    Library& lib = library();
    std::lock_guard lock(lib.mu);
    auto ref = std::make_shared<const AssetCollection>(
        AssetCollection{lib.newIdentifier(type == AssetCollectionType::Album ? "ALBUM" : "SMART"),
                        std::move(title), type, subtype});
    lib.collections.push_back({ref, {}});
    return ref;
}

// Takes effect at once, without a transaction, unlike the function of the same name in
// PhotoChanges.
void PhotoLibrary::addAssets(const AssetCollectionRef& collection, const std::vector<PhotoAssetRef>& assets) {
    Library& lib = library();
    std::lock_guard lock(lib.mu);
    Collection* c = collection ? lib.find(collection->localIdentifier) : nullptr;
    if (!c) return;
    for (auto& a : assets)
        if (a) c->assets.push_back(a->localIdentifier);
}

// ---- The saved-photos album ---------------------------------------------------------------

void PhotoLibrary::writeImageToSavedPhotosAlbum(std::shared_ptr<Image> image, WriteCompletion done) {
    std::optional<PhotoLibraryError> error;
    if (!image) {
        error = PhotoLibraryError{-1, "no image to save"};
    } else {
        Transaction t;
        {
            std::lock_guard lock(library().mu);
            t.newAssets.push_back({library().newIdentifier("ASSET"), image});
        }
        error = apply(t);
    }
    // Failures take this route too, so `done` is queued in each case and gets the image back
    // beside the error.
    dispatchMain([image = std::move(image), error = std::move(error), done = std::move(done)] {
        if (done) done(image, error);
    });
}

std::vector<std::string> PhotoLibrary::savedPhotoPaths() {
    std::lock_guard lock(library().mu);
    return library().savedPaths;
}

// ---- Requests -----------------------------------------------------------------------------

ImageManager& ImageManager::defaultManager() {
    static ImageManager manager;
    return manager;
}

void ImageManager::requestImage(const PhotoAssetRef& asset, Size targetSize, ImageContentMode contentMode,
                                const ImageRequestOptions& options, ImageHandler handler) {
    // Loading, decoding and scaling happen on the caller's thread even for asynchronous requests;
    // the option decides only where and when the handler runs.
    auto [data, info] = loadData(asset, options);
    std::shared_ptr<Image> image;
    if (data) {
        auto decoded = Image::fromData(*data);
        image = decoded ? fitTo(*decoded, targetSize, contentMode) : nullptr;
        // Set only when bytes arrived but did not become a picture; if loading failed, the reason
        // from loadData is kept.
        if (!image) info.error = PhotoLibraryError{-1, "the asset's data is not an image"};
    }
    deliver(options.synchronous, [handler = std::move(handler), image, info = info] {
        if (handler) handler(image, info);
    });
}

void ImageManager::requestImageData(const PhotoAssetRef& asset, const ImageRequestOptions& options,
                                    DataHandler handler) {
    auto [data, info] = loadData(asset, options);
    deliver(options.synchronous, [handler = std::move(handler), data = std::move(data), info = info] {
        if (handler) handler(data, info);
    });
}

// Looked up when a request starts, so one already waiting for delivery is unaffected. The
// identifier need not belong to an existing asset.
void ImageManager::setOutcome(const std::string& localIdentifier, ImageRequestOutcome outcome) {
    std::lock_guard lock(library().mu);
    library().outcomes[localIdentifier] = outcome;
}

}  // namespace platform
