// The teacher's room controller on the loopback services with real media: its set-up (main view,
// blocks, menu, the room's ban state), the publish at the room login with its announcements and
// records, republishing from the settings panel, and the retry rule of a refused publish on the
// virtual clock.
#include "live/board/OVGestureWebView.h"
#include "live/roles/RoleControllers.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/room/OVLiveSetting.h"
#include "live/room/OVLiveSubView.h"
#include "live/room/OrviLiveUIManager.h"
#include "live/tests/LiveRoomFixture.h"
#include "live/tools/OVMamberView.h"
#include "media/MediaLinkDatagram.h"
#include "media/OrviMediaManager.h"
#include "media/StatusInfoBean.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ProgressHUD.h"
#include "sdk/JsonUtils.h"
#include "testing/Fixtures.h"
#include "ui/tests/ViewSnapshot.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using orvi::loopback::Reply;
using orvi::test::recordsOf;
using orvi::test::RoomMember;
using orvi::test::runUntil;
using platform::Json;
using Teacher = TeacherInteractiveViewController;

constexpr uint8_t kStartPublish = 0x50;
constexpr uint8_t kStatusAddPush = 105;
constexpr int kMethodRecord = 643;

// The method records of the teacher's controller naming `name`.
size_t marks(const std::string& name) {
    size_t n = 0;
    for (const auto& m : recordsOf(kMethodRecord))
        if (m.starts_with("MARK: -[TeacherInteractiveViewController " + name + "],")) ++n;
    return n;
}

// The texts of the HUDs on the room's view.
std::vector<std::string> huds(Teacher& room) {
    std::vector<std::string> out;
    for (const auto& hud : platform::ProgressHUD::HUDsForView(*room.view())) out.push_back(hud->labelText());
    return out;
}

class TeacherSetup : public orvi::test::LiveRoomTest {
protected:
    void SetUp() override {
        LiveRoomTest::SetUp();
        ASSERT_TRUE(orvi::test::roomTestSession().saveRoot());
        platform::Device::current().setModelIdentifier("x86_64");
        platform::Settings::shared().set("app", "apiBaseProduction", service->http(0)->baseUrl());
        roomStatus(Json::array());
    }
    void TearDown() override {
        OrviLiveUIManager::sharedInstance().setShowHelp(true);
        LiveRoomTest::TearDown();
    }

    // The room status reply's "courseproperty" list.
    void roomStatus(Json courseProperty) {
        service->http(0)->on("POST", "/orvi/api/course/select.do",
                             Reply::json({{"errorcode", 0},
                                          {"courseproperty", std::move(courseProperty)},
                                          {"userproperty", Json::array()}}));
    }

    std::shared_ptr<Teacher> present() {
        RoomControllerStart start;
        start.role = 1;
        start.roomModel.room_id = kRoom;
        start.roomModel.room_name = "Physics";
        start.roomModel.room_alias = "A7";
        auto room = std::make_shared<Teacher>(start);
        screen->presentViewController(room, false);
        // Laid out as a display pass would, before the own tile arrives.
        room->view()->layoutIfNeeded();
        return room;
    }
    // Presents the teacher and waits for its first publish to succeed.
    std::shared_ptr<Teacher> enterPublished() {
        auto room = present();
        EXPECT_TRUE(runUntil([&] { return room->selfTempStatus != nullptr; }));
        return room;
    }
    bool leave(const std::shared_ptr<Teacher>& room) {
        bool done = false;
        room->logoutRoom([&] { done = true; });
        return runUntil([&] { return done; });
    }
    size_t publishRequests() const { return servers->requestCount(kStartPublish); }
};

INSTANTIATE_TEST_SUITE_P(Tcp, TeacherSetup, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

// ---- Set-up ---------------------------------------------------------------------------------------

TEST_P(TeacherSetup, SetUpAndThePublishAtTheRoomLogin) {
    RoomMember student(service->rooms(), kRoom, 2, "s2");
    // A stored window place (of a window not open) of an earlier teacher, for the replay after the login.
    RoomMember(service->rooms(), kRoom, 1, "earlier-teacher")
        .call("room/rpc/broadcast.do",
              {{"type", 4031}, {"message", R"({"id":"d9","action":0})"}, {"snapshot", "docpos_d9"}});
    auto room = enterPublished();
    const auto& view = *room->interactiveView();
    EXPECT_EQ(view.interactiveUserType(), 0);
    EXPECT_EQ(view.hoverButtonType(), 0);
    EXPECT_TRUE(room->grantBrush);
    EXPECT_EQ(room->handsCount, 0);
    EXPECT_EQ(room->rePublishTime, Teacher::kPublishRetries);
    EXPECT_FALSE(room->isPublishing);
    EXPECT_EQ(marks("publish"), 1u);
    EXPECT_EQ(room->docPosArr.size(), 1u) << "the stored layout is replayed after the login";

    // One publish with the fixed parameters; the room learns the stream.
    EXPECT_EQ(publishRequests(), 1u);
    const auto& own = *room->selfTempStatus;
    EXPECT_EQ(own.user_extend.user_id, "42");
    ASSERT_TRUE(student.waitFor(kStatusAddPush, 2));
    std::optional<Json> stream, rtmp;
    for (const auto& push : student.received(kStatusAddPush)) {
        if (push["tag"] == "stream") stream = Json::parse(push["status_extend"].get<std::string>());
        if (push["tag"] == "rtmp") rtmp = Json::parse(push["status_extend"].get<std::string>());
    }
    ASSERT_TRUE(stream && rtmp);
    const auto info =
        JsonUtils::parser<StatusInfoBean>(Json::parse((*stream)["stream_info"].get<std::string>()));
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 180);
    EXPECT_EQ(info.max_bitrate, 500);
    EXPECT_EQ(info.max_framerate, 10);
    EXPECT_NE(info.vid, 0);
    // The live push names the stream by its ids, as numbers.
    EXPECT_EQ(*rtmp, Json({{"aid", own.stream_info.aid}, {"vid", own.stream_info.vid}}));
    EXPECT_TRUE((*rtmp)["aid"].is_number_integer());

    // 621 holds the status with its view left empty.
    const auto published = recordsOf(621);
    ASSERT_EQ(published.size(), 1u);
    const auto logged = Json::parse(published[0]);
    EXPECT_EQ(logged["view"], "");
    EXPECT_EQ(logged["stream_info"]["vid"], own.stream_info.vid);

    // The own tile shows the teacher's camera.
    auto tile = view.getStreamView("42");
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->stream(), room->selfTempStatus);
    // In the strip once its animation ended, with the camera's picture.
    ASSERT_TRUE(runUntil([&] { return tile->frame().size.width > 0; }));
    room->view()->layoutIfNeeded();
    orvi::ViewSnapshot shot(*window, "teacher-room-published");
    EXPECT_TRUE(shot.showsContent(*tile));
    ASSERT_TRUE(leave(room));
}

TEST_P(TeacherSetup, RoomBanStateAtSetUp) {
    struct Case {
        const char* name;
        Json courseProperty;
        bool allBan, allMute;
    } cases[] = {
        {"later text wins", Json::array({R"({"room_speak":1,"room_mute":1})", R"({"room_speak":0})"}), false,
         true},
        {"one text", Json::array({R"({"room_speak":true,"room_mute":false})"}), true, false},
        {"empty list: values kept", Json::array(), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool applies = !c.courseProperty.empty();
        // The reply waits until the member list is open, so the list is refreshed by it.
        std::atomic<bool> listOpen{false}, answered{false};
        const Reply reply = Reply::json(
            {{"errorcode", 0}, {"courseproperty", c.courseProperty}, {"userproperty", Json::array()}});
        service->http(0)->on("POST", "/orvi/api/course/select.do", [&](const auto&) {
            for (int i = 0; i < 1000 && !listOpen; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            answered = true;
            return reply;
        });
        auto room = present();
        room->allBan = applies ? !c.allBan : c.allBan;
        room->hasAllAudio = applies ? !c.allMute : c.allMute;
        auto list = OVMamberView::initWithFrame();
        list->setTag(OVMamberView::kViewTag);
        list->setAllChatBan(!c.allBan, !c.allMute);
        room->view()->addSubview(list);
        listOpen = true;
        ASSERT_TRUE(runUntil([&] { return answered.load(); }));
        ASSERT_TRUE(runUntil([&] {
            return room->allBan == c.allBan && room->hasAllAudio == c.allMute &&
                   (!applies || (list->isAllBan() == c.allBan && list->isAllMute() == c.allMute));
        }));
        runUntil([] { return false; }, 0.3);
        EXPECT_EQ(room->allBan, c.allBan);
        EXPECT_EQ(room->hasAllAudio, c.allMute);
        EXPECT_EQ(list->isAllBan(), applies ? c.allBan : !c.allBan);
        ASSERT_TRUE(runUntil([&] { return room->selfTempStatus != nullptr; }));
        ASSERT_TRUE(leave(room));
        list->removeFromSuperview();
    }
}

TEST_P(TeacherSetup, MenuItemsByTheHelpSwitch) {
    using M = Teacher::MenuItem;
    const M withHelp[] = {M::Setting, M::HelpView, M::Member, M::View, M::ImagePicker, M::None};
    const M withoutHelp[] = {M::Setting, M::Member, M::View, M::ImagePicker, M::None, M::None};
    for (int64_t i = -1; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Teacher::menuItem(i, true), i < 0 ? M::None : withHelp[i]);
        EXPECT_EQ(Teacher::menuItem(i, false), i < 0 ? M::None : withoutHelp[i]);
    }

    // The main view's menu reaches them.
    auto room = enterPublished();
    auto& menu = room->interactiveView()->didMenuBlock;
    ASSERT_TRUE(menu);
    OrviLiveUIManager::sharedInstance().setShowHelp(false);
    menu(1);
    EXPECT_EQ(marks("showMember"), 1u);
    menu(0);
    EXPECT_TRUE(window->viewWithTag<OVLiveSetting>(OVLiveSetting::kWindowTag));
    OrviLiveUIManager::sharedInstance().setShowHelp(true);
    menu(2);
    EXPECT_EQ(marks("showMember"), 2u);
    ASSERT_TRUE(leave(room));
}

TEST_P(TeacherSetup, MainViewBlocksReachTheLayoutHandlersWhileTheRoomLives) {
    auto room = present();
    ASSERT_TRUE(runUntil([&] { return room->selfTempStatus != nullptr; }));
    auto view = room->interactiveView();
    auto doc = OVGestureWebView::create();
    auto tile = std::make_shared<OVLiveSubView>();
    auto tap = platform::TapGestureRecognizer::create();
    auto pan = platform::PanGestureRecognizer::create();
    const auto fireAll = [&] {
        view->fileMoveEndBlock(*doc, {}, {});
        view->fileTapBlock(*doc, *tap);
        view->largeOrShrinkBlock(*doc);
        view->videoMoveEndBlock(*tile, {}, {});
        view->moveViewTapBlock(*tile);
        view->moveViewDoubleTapBlock(1, *tile, *pan);
    };
    fireAll();
    // Each gesture reaches its handler, which sends its record under its name.
    EXPECT_TRUE(runUntil([&] {
        const auto stored = service->rooms().snapshots(kRoom).value_or(Json::object());
        for (const char* name : {"docpos_", "docsmain", "videopos_0", "videomain_full"})
            if (!stored.contains(name)) return false;
        return true;
    }));
    EXPECT_TRUE(tile->moveModel());

    // Blocks that fire after the room is gone do nothing.
    ASSERT_TRUE(leave(room));
    std::weak_ptr<Teacher> weak = room;
    room.reset();
    ASSERT_TRUE(runUntil([&] { return weak.expired(); }));
    tile->setMoveModel(std::nullopt);
    fireAll();
    EXPECT_FALSE(tile->moveModel());
}

// ---- Publishing -------------------------------------------------------------------------------------

TEST_P(TeacherSetup, CameraSwitchRepublishesAndUpdatesAnOpenSettingsPanel) {
    auto room = enterPublished();
    const auto first = room->selfTempStatus;
    room->showSetting();
    auto panel = window->viewWithTag<OVLiveSetting>(OVLiveSetting::kWindowTag);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->videoSwitch()->isOn());

    // The camera switch stops the old stream (its tile goes) and publishes audio only; the open
    // panel is brought up to date.
    panel->setFunctionBtn(false);
    room->changePublishVideoStat();
    EXPECT_FALSE(room->hasPublishVideo);
    ASSERT_TRUE(runUntil([&] { return room->selfTempStatus != first && !room->isPublishing; }));
    EXPECT_EQ(room->selfTempStatus->stream_info.vid, 0) << "no camera: no video id";
    EXPECT_NE(room->selfTempStatus->stream_info.aid, 0);
    EXPECT_EQ(publishRequests(), 2u);
    EXPECT_EQ(recordsOf(621).size(), 2u);
    auto tiles = room->interactiveView()->getAllStreamView();
    ASSERT_EQ(tiles.size(), 1u) << "the old tile went";
    EXPECT_EQ(tiles[0]->stream(), room->selfTempStatus);
    EXPECT_FALSE(panel->videoSwitch()->isOn());
    EXPECT_TRUE(panel->audioSwitch()->isOn());
    EXPECT_TRUE(panel->audioSwitch()->isEnabled());

    // Closed panel: a republish shows none.
    panel->removeFromSuperview();
    const auto second = room->selfTempStatus;
    room->changePublishVideoStat();
    ASSERT_TRUE(runUntil([&] { return room->selfTempStatus != second && !room->isPublishing; }));
    EXPECT_NE(room->selfTempStatus->stream_info.vid, 0);
    EXPECT_FALSE(window->viewWithTag<OVLiveSetting>(OVLiveSetting::kWindowTag));
    ASSERT_TRUE(leave(room));
}

TEST_P(TeacherSetup, NoSecondRequestWhileOneIsInFlightOrAfterLeavingBegan) {
    auto room = enterPublished();
    ASSERT_EQ(publishRequests(), 1u);
    // The next publish is answered late: the two queued meanwhile find it in flight.
    servers->scriptNext(kStartPublish, {.delaySeconds = 0.3});
    room->changePublish();
    room->publish();
    room->publish();
    ASSERT_TRUE(runUntil([&] { return publishRequests() == 2u && !room->isPublishing; }));
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(publishRequests(), 2u);

    room->isDisable = true;
    room->publish();
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(publishRequests(), 2u);
    EXPECT_FALSE(room->isPublishing);
    ASSERT_TRUE(leave(room));
}

TEST_P(TeacherSetup, RefusedPublishRetriesEveryTwoSecondsFourTimesThenGivesUp) {
    auto room = enterPublished();
    const auto first = room->selfTempStatus;
    {
        orvi::loopback::VirtualClockScope clock;
        servers->setRefusing(0, true);
        // The stop fails when the room refuses to delete the stream's status.
        service->http(0)->on("POST", "/room/status/delete.do",
                             Reply::json({{"errorcode", 1}, {"errormsg", "refused"}}));
        room->changePublish();

        // The failed stop still takes the own tile away and is recorded.
        ASSERT_TRUE(runUntil([&] { return recordsOf(1011).size() == 1; }));
        EXPECT_EQ(recordsOf(1012).size(), 1u);
        EXPECT_FALSE(room->interactiveView()->getStreamView("42"));
        EXPECT_EQ(room->selfTempStatus, first) << "kept until a publish succeeds";

        // Failures with 3, 2, 1 and 0 retries left each try again 2 s later; the fifth gives up.
        const size_t before = publishRequests();
        for (int failure = 1; failure <= 5; ++failure) {
            SCOPED_TRACE(failure);
            ASSERT_TRUE(runUntil([&] { return recordsOf(1011).size() == size_t(failure); }));
            EXPECT_EQ(publishRequests(), before + failure - 1);
            ASSERT_FALSE(huds(*room).empty());
            EXPECT_EQ(huds(*room).back(),
                      failure < 5 ? Teacher::kRepublishText : Teacher::kPublishGaveUpText);
            EXPECT_EQ(room->rePublishTime, failure < 5 ? 3 - failure : -1);
            clock.advance(1.99);
            runUntil([] { return false; }, 0.05);
            EXPECT_EQ(publishRequests(), before + failure - 1) << "not before 2 s";
            clock.advance(0.01);
        }
        runUntil([] { return false; }, 0.3);
        EXPECT_EQ(publishRequests(), before + 4) << "five attempts in all";
        EXPECT_TRUE(huds(*room).empty()) << "each text hides after 2 s";
        EXPECT_GE(collector->attempts(), 1u) << "the log is uploaded";

        // Still out of retries: a later failure gives up at once.
        room->publish();
        ASSERT_TRUE(runUntil([&] { return recordsOf(1011).size() == 6; }));
        ASSERT_FALSE(huds(*room).empty());
        EXPECT_EQ(huds(*room).back(), Teacher::kPublishGaveUpText);
        clock.advance(2.0);
        runUntil([] { return false; }, 0.3);
        EXPECT_EQ(publishRequests(), before + 5);
    }

    // A success restores the retries.
    servers->setRefusing(0, false);
    room->publish();
    ASSERT_TRUE(runUntil([&] { return room->selfTempStatus != first; }));
    EXPECT_EQ(room->rePublishTime, Teacher::kPublishRetries);
    EXPECT_TRUE(room->interactiveView()->getStreamView("42"));
    ASSERT_TRUE(leave(room));
}

}  // namespace
