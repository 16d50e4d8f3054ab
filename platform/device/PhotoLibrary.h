// The saved-photos album. A write keeps the image (PNG) in the sandbox's "Media/DCIM" folder and
// in the album's list, then reports on the main queue, as the device does when the write ends.
// Tests read what was saved and may make the next write fail.
#pragma once

#include "platform/ui/Image.h"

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

class PhotoLibrary {
public:
    using WriteCompletion =
        std::function<void(std::shared_ptr<Image> image, std::optional<PhotoLibraryError>)>;

    // Writes the image; `done` runs on the main queue with the image and the error, if any.
    static void writeImageToSavedPhotosAlbum(std::shared_ptr<Image> image, WriteCompletion done);
    // Paths of the images saved so far, oldest first.
    static std::vector<std::string> savedPhotoPaths();
    // Test hook: the next write fails with this error (and saves nothing).
    static void failNextWrite(PhotoLibraryError error);
};

}  // namespace platform
