#include "platform/device/PhotoLibrary.h"

#include "platform/core/DispatchQueue.h"
#include "platform/storage/Sandbox.h"

#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <mutex>

namespace platform {

namespace {
struct Album {
    std::mutex mu;
    std::vector<std::string> paths;
    std::optional<PhotoLibraryError> nextError;
};
Album& album() {
    static Album a;
    return a;
}

std::optional<PhotoLibraryError> write(const std::shared_ptr<Image>& image) {
    Album& a = album();
    std::lock_guard lock(a.mu);
    if (a.nextError) return std::exchange(a.nextError, std::nullopt);
    if (!image) return PhotoLibraryError{-1, "no image to save"};
    std::string bytes = image->pngData();
    if (bytes.empty()) return PhotoLibraryError{-1, "the image could not be encoded"};
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::path(homeDirectory()) / "Media" / "DCIM";
    std::filesystem::create_directories(dir, ec);
    const std::string path = (dir / fmt::format("IMG_{:04}.PNG", a.paths.size() + 1)).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return PhotoLibraryError{-1, "the photo could not be written"};
    a.paths.push_back(path);
    return std::nullopt;
}
}  // namespace

void PhotoLibrary::writeImageToSavedPhotosAlbum(std::shared_ptr<Image> image, WriteCompletion done) {
    auto error = write(image);
    dispatchMain([image = std::move(image), error = std::move(error), done = std::move(done)] {
        if (done) done(image, error);
    });
}

std::vector<std::string> PhotoLibrary::savedPhotoPaths() {
    std::lock_guard lock(album().mu);
    return album().paths;
}

void PhotoLibrary::failNextWrite(PhotoLibraryError error) {
    std::lock_guard lock(album().mu);
    album().nextError = std::move(error);
}

}  // namespace platform
