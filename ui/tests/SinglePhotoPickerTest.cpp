// The single-photo picker of the live rooms (PushVC::showPhotoVC): one photo in 10 columns, in
// landscape over a portrait screen.
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"
#include "ui/photos/OVImagePickerController.h"
#include "ui/photos/UIViewController+PhotoPicker.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Runs the single-photo picker from presentation to result. The fixture makes a visible window
// with a navigation controller around a plain home page, from which the picker is presented. The
// test reads the picker's settings and the landscape screen, then calls finishPicking itself in
// place of a user's choice. A refused choice has to leave the picker usable, while an accepted one
// passes the photos to the block, dismisses the picker and brings portrait back.
struct SinglePhotoPickerTest : orvi::loopback::VirtualClockTest {
    std::shared_ptr<platform::Window> window = platform::Window::create();
    std::shared_ptr<platform::ViewController> home = std::make_shared<platform::ViewController>();
    std::shared_ptr<platform::NavigationController> nav = platform::NavigationController::create(home);

    void SetUp() override {
        VirtualClockTest::SetUp();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
};

TEST_F(SinglePhotoPickerTest, SinglePhotoPickerInLandscape) {
    std::vector<std::shared_ptr<platform::Image>> photos;
    // Starts as the opposite of the value passed later, so a true at the end proves that the block
    // ran and received the flag.
    bool original = false;
    PushVC::showPhotoVC(*home, [&](const auto& p, const auto& assets, bool isOriginal) {
        photos = p;
        EXPECT_EQ(assets.size(), p.size());
        original = isOriginal;
    });
    auto picker = std::dynamic_pointer_cast<OVImagePickerController>(home->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->maxImagesCount(), 1);
    EXPECT_EQ(picker->columnNumber(), 10);
    EXPECT_FALSE(picker->allowPickingVideo);
    EXPECT_FALSE(picker->allowPickingGifImage);
    EXPECT_FALSE(picker->allowTakePicture);
    // No delegate is attached, so the block given to showPhotoVC is the route by which this test
    // gets its result.
    EXPECT_TRUE(picker->pickerDelegate.expired());
    // Shown in landscape, home button right, without a status bar, over a portrait screen.
    EXPECT_EQ(platform::Application::shared().statusBarOrientation(),
              platform::InterfaceOrientation::LandscapeRight);
    // The sides of the 375 × 812 portrait screen have changed places.
    EXPECT_EQ(platform::Screen::main().bounds().size, (platform::Size{812, 375}));
    EXPECT_TRUE(picker->prefersStatusBarHidden());
    EXPECT_EQ(picker->preferredStatusBarStyle(), platform::StatusBarStyle::LightContent);
    EXPECT_TRUE(picker->shouldAutorotate());
    EXPECT_EQ(picker->supportedInterfaceOrientations(), platform::InterfaceOrientationMaskLandscapeRight);

    auto photo = platform::Image::filled(platform::Color::blue(), {4, 4});
    auto asset = std::make_shared<const platform::PhotoAsset>();
    // Two photos exceed the limit of one. The refusal must not close the picker, because the next
    // call uses the same picker and has to succeed.
    EXPECT_FALSE(picker->finishPicking({photo, photo}, {asset, asset}, false));  // one at most
    EXPECT_TRUE(picker->finishPicking({photo}, {asset}, true));
    EXPECT_FALSE(home->presentedViewController());
    EXPECT_EQ(photos, (std::vector<std::shared_ptr<platform::Image>>{photo}));
    EXPECT_TRUE(original);
    EXPECT_EQ(platform::Application::shared().statusBarOrientation(),
              platform::InterfaceOrientation::Portrait);
}

}  // namespace
