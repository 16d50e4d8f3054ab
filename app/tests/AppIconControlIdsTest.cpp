// Every control of the app a user taps can be named by a walk: the home tab with a class row, its
// row tools, and the screens and pop-ups with icon-only buttons (bar buttons, close and share
// icons), searched whole on the window, with the bar.
#include "app/home/OVBaseShareViewController.h"
#include "app/home/OVClassFestivalManagerViewController.h"
#include "app/home/OVCourseDetailsViewController.h"
#include "app/home/OVNewRoomViewController.h"
#include "app/home/OVRecommendView.h"
#include "app/home/OVTeacherDetailH5VC.h"
#include "app/payments/OVPaymentPopView.h"
#include "app/profile/OVMySettingViewController.h"
#include "app/profile/OVMyViewController.h"
#include "app/profile/OVSettingLanguageController.h"
#include "app/rooms/OVRecordingManagerViewController.h"
#include "app/rooms/OVVideoView.h"
#include "app/shell/OVGuideViewController.h"
#include "app/tests/HomeTabTestSupport.h"
#include "ui/tests/UnnamedControls.h"

#include <fmt/ranges.h>

namespace orvi::test {
namespace {

using AppIconControlIdsTest = HomeTabFixture;

TEST_F(AppIconControlIdsTest, EveryIconOnlyControlOfTheAppHasAnIdentifier) {
    // Findings from each screen gather in one list that is checked once at the end, so a single
    // run reports every unnamed control and not just the first.
    std::vector<std::string> unnamed;
    auto look = [&](const std::string& where) {
        // Layout runs before the walk so that views created or placed during layout are in the
        // tree when it is searched.
        window->layoutIfNeeded();
        collectUnnamedControls(*window, where, unnamed);
    };
    // The class is added before the home tab opens, because the tools button tapped below belongs
    // to a class row.
    addClass("Class 1");
    open();
    look("home tab");
    auto row = home->tableView()->cellForRow({0, 0});
    ASSERT_TRUE(row);
    auto tools = findById(*row, "toolBtn");
    ASSERT_TRUE(tools);
    platform::touch::tap(*tools);
    // Gives the row tools time to open before the window is searched again.
    settle(0.4);
    look("home tab, row tools");

    // Pushes onto the second tab's stack without animation, so after a short settling time the
    // window shows the new screen together with its bar.
    auto push = [&](const std::shared_ptr<platform::ViewController>& screen, const std::string& where) {
        tabs->setSelectedIndex(1);
        otherNav->pushViewController(screen, false);
        settle(0.1);
        look(where);
    };
    push(std::make_shared<OVMyViewController>(), "mine tab");
    push(std::make_shared<OVMySettingViewController>(), "settings");
    push(std::make_shared<OVSettingLanguageController>(), "language settings");
    push(std::make_shared<OVGuideViewController>(), "guide");
    push(std::make_shared<OVNewRoomViewController>(), "calendar");
    auto chapters = std::make_shared<OVClassFestivalManagerViewController>();
    // The model is set before the push because pushing loads the screen.
    chapters->model = OVRoomModel{};
    push(chapters, "chapter list");
    push(std::make_shared<OVCourseDetailsViewController>(), "course page");
    push(std::make_shared<OVTeacherDetailH5VC>(), "teacher page");
    auto recordings = std::make_shared<OVRecordingManagerViewController>();
    recordings->userRole = 1;
    push(recordings, "recordings list");

    auto poster = std::make_shared<OVBaseShareViewController>();
    // Presented after the pushed screens have been searched, since it covers the tabs.
    tabs->presentViewController(poster, false);
    look("class poster");

    std::vector<std::pair<std::string, std::shared_ptr<platform::View>>> views = {
        {"recommendation", OVRecommendView::create()},
        {"payment pop-up", OVPaymentPopView::create()},
        {"payment failure", OVPaymentFailureView::create()},
        {"recording player", std::make_shared<OVVideoView>()},
    };
    // These views are searched directly, without being added to the window, so look and its layout
    // step are not used for them.
    for (const auto& [where, view] : views) collectUnnamedControls(*view, where, unnamed);
    // On failure the message lists the collected entries one per line, which names the controls to
    // fix.
    EXPECT_TRUE(unnamed.empty()) << fmt::format("{}", fmt::join(unnamed, "\n"));
}

}  // namespace
}  // namespace orvi::test
