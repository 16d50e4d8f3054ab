// Camera or album: the choices with and without a camera, the picker each choice opens, the
// picked image saved under Documents/images and handed over with its name and path, cancelling,
// and a write that fails.
#include "foundation/tools/OVFileTools.h"
#include "platform/device/ImagePickerController.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"
#include "ui/photos/UIViewController+ImagePicker.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

// Walks the path from the choice sheet to a saved picture: ask opens the sheet over a bare screen,
// a tap on a row presents a picker, and pick or cancel ends it. The completion block appends what
// it receives to `picked`, so the tests can check both how often it ran and with what. Whether a
// camera exists is a static setting that decides the rows and the album's source, so it must be
// set before the sheet is asked for and is put back after each test.
struct Picked {
    std::shared_ptr<platform::Image> image;
    std::string name, path;
};

// The window and the screen are members, so they outlive the sheets and pickers a test opens on
// them.
struct ImagePickerTest : orvi::loopback::VirtualClockTest {
    std::shared_ptr<platform::Window> window = platform::Window::create();
    std::shared_ptr<platform::ViewController> screen = std::make_shared<platform::ViewController>();
    std::vector<Picked> picked;

    // The base sets up the virtual clock first; the screen must be in a window, because the sheet
    // is added to that window.
    void SetUp() override {
        VirtualClockTest::SetUp();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The setting is static and would otherwise carry over into the next test, where the album
        // row is expected at index 1.
        platform::ImagePickerController::setCameraAvailable(true);
        VirtualClockTest::TearDown();
    }
    // The block captures the fixture and may run more than once; each run adds one entry.
    std::shared_ptr<ChoiceActionSheet> ask() {
        return ImagePicker::imageByCameraAndPhotosAlbumWithActionSheetUsingBlock(
            *screen,
            [this](std::shared_ptr<platform::Image> image, const std::string& name, const std::string& path) {
                picked.push_back({image, name, path});
            });
    }
    // Null when nothing is presented or when the presented controller is not a picker.
    std::shared_ptr<platform::ImagePickerController> presentedPicker() {
        return std::dynamic_pointer_cast<platform::ImagePickerController>(screen->presentedViewController());
    }
    // Row titles from top to bottom; a row without a title gives an empty string, so the count
    // still matches the rows.
    std::vector<std::string> choices(const ChoiceActionSheet& sheet) {
        std::vector<std::string> out;
        for (auto& row : sheet.choiceButtons())
            out.push_back(row->titleForState(platform::ControlStateNormal).value_or(""));
        return out;
    }
};

TEST_F(ImagePickerTest, CameraChoiceSavesTheEditedImage) {
    auto sheet = ask();
    EXPECT_EQ(sheet->superviewPtr(), window.get());
    EXPECT_EQ(sheet->title(), "请选择");
    EXPECT_EQ(sheet->cancel(), "取消");
    EXPECT_EQ(sheet->style(), ChoiceActionSheet::kStylePlain);
    EXPECT_EQ(choices(*sheet), (std::vector<std::string>{"相机", "从相册选择"}));

    platform::touch::tap(*sheet->choiceButtons()[0]);
    auto picker = presentedPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType, platform::ImagePickerSourceType::Camera);
    EXPECT_TRUE(picker->allowsEditing);

    // The two images differ in colour and size, so a mix-up shows in the saved file: red would
    // mean the original was written.
    auto original = platform::Image::filled(platform::Color::red(), {40, 30});
    auto edited = platform::Image::filled(platform::Color::green(), {30, 30});
    ASSERT_TRUE(picker->pick(original, edited));
    EXPECT_FALSE(screen->presentedViewController());
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].image, edited);
    // The name is "image", 22 digits and ".png".
    EXPECT_TRUE(std::regex_match(picked[0].name, std::regex(R"(image\d{16}\d{6}\.png)"))) << picked[0].name;
    // The path is built from the reported name, so this also proves that name and path belong to
    // the same file.
    const auto expected =
        std::filesystem::path(OVFileTools::documentsDirectoryPath()) / "images" / picked[0].name;
    EXPECT_EQ(picked[0].path, expected.string());
    // Read back from disk, so the check covers the written file and not just the image in memory.
    auto saved = platform::Image::fromFile(picked[0].path);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pixelAt(5, 5), platform::Color::green());

    // The album choice of a device with a camera opens the photo library.
    advance(1);
    // A second sheet on the same screen works once the first picker is gone.
    auto again = ask();
    platform::touch::tap(*again->choiceButtons()[1]);
    ASSERT_TRUE(presentedPicker());
    EXPECT_EQ(presentedPicker()->sourceType, platform::ImagePickerSourceType::PhotoLibrary);
}

TEST_F(ImagePickerTest, WithoutCameraOnlyTheSavedPhotosAlbum) {
    // Must precede ask: the sheet then has a single row, so the album moves from index 1 to index
    // 0 and opens the saved photos instead of the library.
    platform::ImagePickerController::setCameraAvailable(false);
    auto sheet = ask();
    EXPECT_EQ(choices(*sheet), (std::vector<std::string>{"从相册选择"}));
    platform::touch::tap(*sheet->choiceButtons()[0]);
    auto picker = presentedPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType, platform::ImagePickerSourceType::SavedPhotosAlbum);

    // Cancelling dismisses the picker and runs no completion.
    ASSERT_TRUE(picker->cancel());
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_TRUE(picked.empty());

    // Nor does the sheet's cancel row open anything.
    advance(1);
    auto cancelled = ask();
    platform::touch::tap(*cancelled->cancelBtn());
    EXPECT_FALSE(screen->presentedViewController());
    // Asking for no choice directly is refused and presents nothing.
    EXPECT_FALSE(ImagePicker::show(*screen, ImagePicker::kChoiceNone));
    EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(ImagePickerTest, FailedWriteHandsOverAnEmptyPath) {
    // A file where the folder "images" should be: the write fails (ENOTDIR).
    const auto images = std::filesystem::path(OVFileTools::documentsDirectoryPath()) / "images";
    // Only the parent is created, so that the name "images" is free for a plain file.
    std::filesystem::create_directories(images.parent_path());
    // The temporary stream closes at the end of the statement, so the file exists before the sheet
    // is opened.
    std::ofstream(images) << "not a folder";

    auto sheet = ask();
    platform::touch::tap(*sheet->choiceButtons()[1]);
    auto image = platform::Image::filled(platform::Color::blue(), {10, 10});
    presentedPicker()->pick(image, image);
    // A failed write still runs the completion once, with the image and a name; the empty path is
    // the sign of failure.
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].image, image);
    EXPECT_FALSE(picked[0].name.empty());
    EXPECT_EQ(picked[0].path, "");
    EXPECT_EQ(ImagePicker::saveImage(*screen, image, "x.png", "images"), "");
    // A null image gives an empty path too, just as a failed write does.
    EXPECT_EQ(ImagePicker::saveImage(*screen, nullptr, "y.png", std::nullopt), "");
    // Without a folder the file goes straight into Documents.
    EXPECT_EQ(ImagePicker::saveImage(*screen, image, "z.png", std::nullopt),
              (images.parent_path() / "z.png").string());
}

}  // namespace
