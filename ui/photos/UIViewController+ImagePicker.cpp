/*
 * Carries one image pick from the action sheet to the saved file. The caller's block is stored on
 * the controller first. The sheet's choice then comes back through a proxy to clickAction, which
 * opens the system picker, and the picker's answer returns by the same proxy to be saved and
 * passed to the block. Block and proxy are both associated values of the controller, so any
 * controller can take part without members of its own.
 */
#include "foundation/tools/OVFileTools.h"
#include "platform/core/Associated.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Weak.h"
#include "ui/photos/UIViewController+ImagePicker.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <random>

namespace ImagePicker {

namespace {

constexpr const char* kImageBlockKey = "imageBlock";
constexpr const char* kCameraTitle = "相机";
constexpr const char* kAlbum = "从相册选择";

bool hasCamera() {
    return platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::Camera);
}

// Answers the action sheet and the system picker for a controller, which is neither's delegate
// type: one per controller, kept as its associated value and made on first use; it holds the
// controller weakly.
class ImagePickerProxy : public ChoiceActionSheetDelegate, public platform::ImagePickerControllerDelegate {
public:
    static constexpr const char* kKey = "ImagePickerProxy";

    // The controller's proxy; nothing when the controller is not held by a shared_ptr.
    static std::shared_ptr<ImagePickerProxy> of(platform::ViewController& vc) {
        // The sheet's delegate is a weak pointer, so this stored reference is what keeps the proxy
        // alive between showing the sheet and the answer.
        if (auto* stored = platform::associatedValue<std::shared_ptr<ImagePickerProxy>>(vc, kKey))
            return *stored;
        auto proxy = std::make_shared<ImagePickerProxy>(platform::weakSelf(&vc));
        if (!platform::setAssociatedValue(vc, kKey, proxy)) return nullptr;
        return proxy;
    }

    explicit ImagePickerProxy(std::weak_ptr<platform::ViewController> owner) : owner_(std::move(owner)) {}

    void clickAction(ChoiceActionSheet& sheet, size_t index) override {
        // The qualified name is needed: inside the class, clickAction means this member, which
        // hides the function of the namespace.
        if (auto vc = owner_.lock()) ImagePicker::clickAction(*vc, sheet, index);
    }
    void didFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                       const platform::ImagePickerInfo& info) override {
        // When the controller is gone there is nobody to save for and no block to run, but the
        // picker is still told to close.
        if (auto vc = owner_.lock())
            ImagePicker::imagePickerController(*vc, picker, info);
        else
            picker.dismissViewController(true);
    }
    void didCancel(platform::ImagePickerController& picker) override {
        if (auto vc = owner_.lock())
            ImagePicker::imagePickerControllerDidCancel(*vc, picker);
        else
            picker.dismissViewController(true);
    }

private:
    std::weak_ptr<platform::ViewController> owner_;
};

}  // namespace

std::shared_ptr<ChoiceActionSheet> imageByCameraAndPhotosAlbumWithActionSheetUsingBlock(
    platform::ViewController& vc, ImageBlock block) {
    // Stored before the sheet is shown, so it replaces the previous block even when no sheet
    // appears or the user cancels.
    setImageBlock(vc, std::move(block));
    std::vector<std::string> choices;
    // The order here is a contract with clickAction, which gets only an index and asks hasCamera()
    // again. With a camera, index 1 is the album; without one the album moves up to index 0.
    // Change both places together.
    if (hasCamera()) choices.push_back(kCameraTitle);
    choices.push_back(kAlbum);
    auto sheet =
        ChoiceActionSheet::actionSheetWithTitle("请选择", choices, "取消", ChoiceActionSheet::kStylePlain);
    sheet->delegate = ImagePickerProxy::of(vc);
    // Without a window the sheet is returned unshown and still in its first phase, so the caller
    // can show it in a view of its own choosing.
    platform::View* window = vc.view()->window();
    if (!window) {
        platform::logWarn("ImagePicker", "the controller's view is in no window: no sheet");
        return sheet;
    }
    sheet->showInView(window->shared_from_this());
    return sheet;
}

void clickAction(platform::ViewController& vc, ChoiceActionSheet&, size_t index) {
    if (hasCamera())
        show(vc, index == 0 ? kChoiceCamera : kChoiceAlbum);
    else if (index == 0)
        show(vc, kChoiceAlbum);
}

std::shared_ptr<platform::ImagePickerController> show(platform::ViewController& vc, int choice) {
    if (choice != kChoiceCamera && choice != kChoiceAlbum) return nullptr;
    auto picker = platform::ImagePickerController::create();
    picker->delegate = ImagePickerProxy::of(vc);
    // imagePickerController reads only info.editedImage, so this setting and that read belong
    // together.
    picker->allowsEditing = true;
    if (choice == kChoiceCamera)
        picker->sourceType = platform::ImagePickerSourceType::Camera;
    else
        picker->sourceType = hasCamera() ? platform::ImagePickerSourceType::PhotoLibrary
                                         : platform::ImagePickerSourceType::SavedPhotosAlbum;
    vc.presentViewController(picker, true);
    return picker;
}

void imagePickerController(platform::ViewController& vc, platform::ImagePickerController& picker,
                           const platform::ImagePickerInfo& info) {
    // Dismissal is requested before the PNG is encoded and written, since both happen
    // synchronously in the calls below.
    picker.dismissViewController(true);
    auto image = info.editedImage;
    const std::string name = imageNameWithCurrentTime(vc);
    const std::string path = saveImage(vc, image, name, "images");
    // imageBlock returns a copy, so a block that starts another pick replaces the stored one
    // without destroying the one that is running. It also runs after a failed save, with the name
    // but an empty path.
    if (auto block = imageBlock(vc)) block(image, name, path);
}

void imagePickerControllerDidCancel(platform::ViewController&, platform::ImagePickerController& picker) {
    picker.dismissViewController(true);
}

std::string saveImage(platform::ViewController&, const std::shared_ptr<platform::Image>& image,
                      const std::string& name, const std::optional<std::string>& folder) {
    std::filesystem::path dir = OVFileTools::documentsDirectoryPath();
    if (folder) dir /= *folder;
    std::error_code ec;
    // Errors land in ec and do not throw. A folder that could not be made shows up below, when the
    // file fails to open.
    if (!std::filesystem::exists(dir, ec)) std::filesystem::create_directory(dir, ec);
    const std::filesystem::path path = dir / name;
    // A missing image and an empty encoding are treated alike, and are caught before the file is
    // opened, so neither truncates an existing file of that name.
    const std::string bytes = image ? image->pngData() : std::string();
    if (bytes.empty()) {
        platform::logWarn("ImagePicker", "no image to save as {}", path.string());
        return {};
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing comes before the check because buffered bytes may reach the disk only now; a full
    // disk could otherwise go unnoticed.
    out.close();
    if (!out) {
        platform::logWarn("ImagePicker", "{} could not be written: {}", path.string(), std::strerror(errno));
        return {};
    }
    return path.string();
}

std::string imageNameWithCurrentTime(platform::ViewController&) {
    const int64_t ms = platform::Clock::shared().wallMs();
    const std::time_t seconds = std::time_t(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y%m%d%H%M%S", &local);
    // The generator has no locking of its own, so each thread gets one, seeded on first use.
    static thread_local std::mt19937 random{std::random_device{}()};
    std::string digits;
    for (int i = 0; i < 6; ++i) digits += char('0' + random() % 10);
    // Hundredths are padded to two digits: 56 ms gives 56 / 10 = 5, written "05". The time part
    // therefore has a fixed 16 digits, and the random ones tell apart images of the same
    // hundredth.
    return fmt::format("image{}{:02}{}.png", date, (ms % 1000) / 10, digits);
}

ImageBlock imageBlock(platform::ViewController& vc) {
    auto* block = platform::associatedValue<ImageBlock>(vc, kImageBlockKey);
    return block ? *block : ImageBlock{};
}

void setImageBlock(platform::ViewController& vc, ImageBlock block) {
    platform::setAssociatedValue(vc, kImageBlockKey, block ? std::any(std::move(block)) : std::any());
}

}  // namespace ImagePicker
