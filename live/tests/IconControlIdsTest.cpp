// Every control of the room a user taps can be named by a walk: a button that shows only a picture
// (no title) and a switch carry an identifier. The room's main view in each role's hover menu and
// the pop-ups and windows it opens are searched whole, hidden and folded controls included.
#include "live/board/CoursewarePlayerView.h"
#include "live/board/OVBaseGestureRecognizerView.h"
#include "live/board/OVColorSelectView.h"
#include "live/board/OVFileSelecterSubView.h"
#include "live/board/OVGestureWebView.h"
#include "live/board/OVPlayerVideoView.h"
#include "live/room/OVLiveSetting.h"
#include "live/room/OVNewInteractiveView.h"
#include "live/room/OrviLiveUIManager.h"
#include "live/tools/OVCourseEvaluationView.h"
#include "live/tools/OVH5AnswerView.h"
#include "live/tools/OVLotterView.h"
#include "live/tools/OVMemberTableViewCell.h"
#include "live/tools/OVTextInputView.h"
#include "testing/Fixtures.h"
#include "ui/tests/UnnamedControls.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

class IconControlIdsTest : public orvi::loopback::VirtualClockTest {
protected:
    void TearDown() override {
        OrviLiveUIManager::sharedInstance().setShowHelp(help_);
        VirtualClockTest::TearDown();
    }
    bool help_ = OrviLiveUIManager::sharedInstance().showHelp();
};

TEST_F(IconControlIdsTest, EveryIconOnlyControlOfTheRoomHasAnIdentifier) {
    OrviLiveUIManager::sharedInstance().setShowHelp(true);
    std::vector<std::pair<std::string, std::shared_ptr<platform::View>>> views;
    for (int64_t type : {0, 1, 2, 3}) {
        auto room = OVNewInteractiveView::create({0, 0, 667, 375});
        room->setHoverButtonType(type);
        views.emplace_back(fmt::format("room main view, hover type {}", type), room);
    }
    views.emplace_back("settings pop-up",
                       OVLiveSetting::initWithCancelBlock(nullptr, nullptr, nullptr, nullptr, nullptr));
    views.emplace_back("brush pop-up", OVColorSelectView::create());
    views.emplace_back("evaluation", OVCourseEvaluationView::create());
    views.emplace_back("answer card", OVH5AnswerView::create());
    views.emplace_back("random pick", OVLotterView::create());
    views.emplace_back("member row", std::make_shared<OVMemberTableViewCell>());
    views.emplace_back("teacher's chat bar", OVSwitchInputView::create());
    views.emplace_back("web document window", OVGestureWebView::create());
    views.emplace_back("video window", OVBaseGestureRecognizerView::initWithFrame({0, 0, 200, 150}));
    views.emplace_back("courseware player", OVPlayerVideoView::create());
    views.emplace_back("document list", OVFileSelecterSubView::initWithFrame({0, 0, 300, 200}));

    std::vector<std::string> unnamed;
    for (const auto& [where, view] : views) orvi::test::collectUnnamedControls(*view, where, unnamed);
    EXPECT_TRUE(unnamed.empty()) << fmt::format("{}", fmt::join(unnamed, "\n"));

    // The names the walks and the tutorial use.
    const auto room = orvi::test::identifiersIn(*views[0].second);
    for (const char* id :
         {"leaveRoom", "roomChat", "roomMenu", "roomSettings", "roomHelp", "roomMembers", "roomFiles",
          "roomPhoto", "boardTool1", "boardTool2", "boardClear", "brushColor", "handsUp"})
        EXPECT_TRUE(room.contains(id)) << id;
}

}  // namespace
