// Back on the home tab from a screen that turned the phone sideways (a class): the search field
// lies on the upright bar again, beside the create button.
#include "app/tests/HomeTabTestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

namespace orvi::test {
namespace {

// Turns the screen sideways while it shows and upright once it has gone, as the class room does.
class SidewaysScreen : public platform::ViewController {
public:
    void viewDidLoad() override {
        platform::Application::shared().setStatusBarOrientation(
            platform::InterfaceOrientation::LandscapeRight);
    }
    void viewDidDisappear(bool animated) override {
        platform::ViewController::viewDidDisappear(animated);
        platform::Application::shared().setStatusBarOrientation(platform::InterfaceOrientation::Portrait);
    }
};

using HomeTabReturnTest = HomeTabFixture;

TEST_F(HomeTabReturnTest, TheSearchFieldIsPlacedOnTheUprightBarAfterASidewaysScreen) {
    open();
    auto field = findById(*window, "homeSearch");
    ASSERT_TRUE(field);
    const platform::Rect upright = field->frame();
    tabs->presentViewController(std::make_shared<SidewaysScreen>(), false);
    settle(0.1);
    ASSERT_GT(platform::Screen::main().bounds().width(), platform::Screen::main().bounds().height());
    tabs->dismissViewController(false);
    settle(0.1);
    // Where it was, not on a bar as wide as the sideways screen.
    EXPECT_EQ(field->frame().size.width, upright.size.width);
    EXPECT_EQ(field->frame().origin.y, upright.origin.y);
}

}  // namespace
}  // namespace orvi::test
