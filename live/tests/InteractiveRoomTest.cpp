// The room controller every role derives from, presented on the loopback services with the real
// SDK and media facade: the landscape room view and its 16:9 rule, the class-status page that
// follows the teacher's stream, the signal icon, the member-state list, departed members and the
// stage count, the in-room tools, and the leave that stops every played stream and frees the room.
#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/tools/UIImage+Util.h"
#include "live/room/InteractiveViewController.h"
#include "live/room/OVLiveSetting.h"
#include "live/tests/LiveRoomFixture.h"
#include "live/tools/URLQuery.h"
#include "media/OrviMediaManager.h"
#include "media/StatusInfoBean.h"
#include "platform/av/Player.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Device.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/web/WebViewTesting.h"
#include "sdk/JsonUtils.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"
#include "ui/popups/OVAlertView.h"
#include "ui/tests/ViewSnapshot.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using orvi::loopback::Reply;
using orvi::test::recordsOf;
using orvi::test::RoomMember;
using platform::Json;

// A room wired as the role controllers wire it: the main view's user type, the member list and
// the class status after the room login, and the class status on every stream status.
class ClassRoom : public InteractiveViewController {
public:
    // The user type is passed apart from the start values, whose role stays 2 for both types in
    // these tests. The parameter and the member share a name: the initialiser writes the member,
    // and the base class is built before it.
    ClassRoom(const RoomControllerStart& start, int64_t userType)
        : InteractiveViewController(start), userType(userType) {}
    // The base class runs first, because the main view that receives the user type is fetched
    // right after it.
    void viewDidLoad() override {
        InteractiveViewController::viewDidLoad();
        interactiveView()->setInteractiveUserType(userType);
    }
    // enter() polls the counter raised here. The member list and the class status are rebuilt in
    // the same call, so a test that goes on after the login finds userStatus filled and the status
    // page decided.
    void loginSuccess(const std::optional<Room>&) override {
        ++logins;
        updateUserStatuList();
        checkStartTime();
    }
    // A status with another tag leaves the class status alone. For a stream the whole decision is
    // taken again by checkStartTime() instead of being patched, and onStatusDelete() does the
    // same, so adding and deleting need no separate rules here.
    void onStatusAdd(const Status& status) override {
        if (status.tag == "stream") checkStartTime();
    }
    void onStatusDelete(const Status& status) override {
        if (status.tag == "stream") checkStartTime();
    }
    const int64_t userType;
    // Zero until the first login. It counts instead of being a flag, but the wait in enter() asks
    // no more than that it is above zero.
    int logins = 0;
};

// These two are user types for the main view, not the role numbers that members carry in their
// extension. There the teacher is 1 and students are 2, so a value of 1 means different people in
// enter() and in announce().
constexpr int64_t kFollowerRole = 1;
constexpr int64_t kTeacherRole = 0;

// The cast comes before the division, so the fraction survives: 1500 ms give 1.5. Callers that
// build class times cast the result back to whole seconds and so lose up to one second.
double nowSeconds() {
    return static_cast<double>(platform::Clock::shared().wallMs()) / 1000.0;
}

// The value of a query key in an address, decoded; "<absent>" without it.
std::string query(const std::string& url, const std::string& key) {
    // Without a question mark find() returns npos, and adding 1 wraps to 0, so the whole text is
    // parsed. A key that is there with no value gives an empty string, which is different from
    // "<absent>"; the test of the hidden status page depends on that difference.
    auto pairs = orvi::parseQuery(url.substr(url.find('?') + 1));
    if (!pairs) return "<absent>";
    auto it = pairs.value().find(key);
    return it == pairs.value().end() ? "<absent>" : it->second;
}

// The usual path through this fixture: RoomMember objects join the loopback service, enter()
// presents a ClassRoom and waits for its login, announce() puts a member's stream on the service
// and returns the status as this client knows it, playAndShow() starts it and adds a tile, and
// leave() logs out. Announcing alone neither plays a stream nor shows it, and several tests rely
// on that gap.
class InteractiveRoom : public orvi::test::LiveRoomTest {
protected:
    // The saved session is what the room logs in with; its user is the "42" that the tests meet as
    // the own member. The device model is set again for each test, since one of them changes it
    // and the layout depends on it.
    void SetUp() override {
        LiveRoomTest::SetUp();
        ASSERT_TRUE(orvi::test::roomTestSession().saveRoot());
        platform::Device::current().setModelIdentifier("x86_64");
    }

    // A class that starts in ten minutes and lasts an hour.
    static RoomControllerStart start() {
        // Both alias fields hold the same text, so the checks for A7 in the room label and in the
        // page address pass whichever of the two is read. The times count from a clock cut to
        // whole seconds: start at 600, end at 4200, which is 3600 seconds of class.
        RoomControllerStart s;
        s.role = 2;
        s.roomModel.room_id = kRoom;
        s.roomModel.room_name = "Physics";
        s.roomModel.room_alias = "A7";
        s.roomModel.course_chapter_alias = "A7";
        s.roomModel.course_chapter_id = 301;
        const auto now = static_cast<int64_t>(nowSeconds());
        s.roomModel.course_chapter_start_time = now + 600;
        s.roomModel.course_chapter_end_time = now + 4200;
        return s;
    }
    // The default argument is evaluated at each call, so the ten minutes to the start count from
    // that call and not from the start of the test. The wait is an EXPECT because a function that
    // returns a value cannot use ASSERT; after a failed login the caller still gets the room. The
    // layout pass at the end settles the frames that tests read.
    std::shared_ptr<ClassRoom> enter(int64_t userType = kFollowerRole,
                                     const RoomControllerStart& s = start()) {
        auto room = std::make_shared<ClassRoom>(s, userType);
        screen->presentViewController(room, false);
        EXPECT_TRUE(orvi::test::runUntil([&] { return room->logins > 0; }));
        room->view()->layoutIfNeeded();
        return room;
    }
    // Returns whether the logout callback came before the wait ran out. Callers assert on it, so a
    // room that hangs while leaving fails in its own test and does not disturb the next one.
    bool leave(const std::shared_ptr<ClassRoom>& room) {
        bool done = false;
        room->logoutRoom([&] { done = true; });
        return orvi::test::runUntil([&] { return done; });
    }

    // A member's stream status as the room announces it; waits until this client knows it.
    std::shared_ptr<OrviStatus> announce(RoomMember& by, int role, const std::string& userId, int64_t aid,
                                         int64_t vid, const Json& privilege = Json::object()) {
        // The aid and vid pair is how the stream is found again below, so a test needs a fresh
        // pair for each stream it announces. The other values are the same for every stream
        // announced here.
        StatusInfoBean info;
        info.aid = aid;
        info.vid = vid;
        info.video_type = 3;
        info.width = 320;
        info.height = 180;
        info.max_bitrate = 500;
        info.max_framerate = 10;
        info.video_codec_code = 1;
        info.audio_codec_code = 2;
        Json member = {{"user_id", userId}, {"role", role}, {"user_nickname", userId}};
        if (!privilege.empty()) member["privilege"] = privilege;
        // The member is JSON text inside the JSON of the extension, and the extension is sent as
        // text in turn. Both dump() calls are needed: user_extend is a string field, not a nested
        // object.
        const Json extend = {{"stream_info", JsonUtils::toJson(info)}, {"user_extend", member.dump()}};
        auto reply = by.call("room/status/add.do", {{"tag", "stream"}, {"status_extend", extend.dump()}});
        EXPECT_EQ(reply.value("errorcode", -1), 0) << reply.dump();
        std::shared_ptr<OrviStatus> found;
        // The reply only says that the service took the status; the client learns of it by a push.
        // The wait therefore asks the media manager's list for the pair, and a timeout records a
        // failure and returns null.
        EXPECT_TRUE(orvi::test::runUntil([&] {
            for (const auto& s : OrviMediaManager::sharedInstance()->getStreamArr())
                if (s->stream_info.aid == aid && s->stream_info.vid == vid) found = s;
            return found != nullptr;
        }));
        return found;
    }
    // Plays the status and gives it a tile, as a role does with a stream that starts.
    static void playAndShow(const std::shared_ptr<ClassRoom>& room,
                            const std::shared_ptr<OrviStatus>& status) {
        // The tile is added after the play has been confirmed. If it fails, ASSERT leaves this
        // helper without a tile, but the calling test runs on, because a fatal assertion returns
        // from its own function only.
        orvi::test::Outcome<std::shared_ptr<OrviStatus>> played;
        OrviMediaManager::sharedInstance()->playStream(status, played.receipt());
        ASSERT_TRUE(played.wait()) << played.error.value_or("");
        room->interactiveView()->addStream(status);
    }
    static User userOf(const RoomMember& member, int role, const std::string& userId,
                       const Json& privilege = Json::object()) {
        // Builds the member by hand as the room's hooks would receive it. The session id comes
        // from the real connection while the user id is free text, so two sessions of one user, or
        // a user nobody knows, can be made for the same checks.
        Json extend = {{"user_id", userId}, {"role", role}, {"user_nickname", userId}};
        if (!privilege.empty()) extend["privilege"] = privilege;
        return User{member.sessionId(), kRoom, extend.dump(), ""};
    }
    static bool statusPageShown(const std::shared_ptr<ClassRoom>& room) {
        return !room->interactiveView()->roomStatusView()->isHidden();
    }
    static std::string statusPageUrl(const std::shared_ptr<ClassRoom>& room) {
        // The last load is the page now in the view. The empty string stands for a view that has
        // loaded nothing, which the teacher's test checks for.
        auto loads = scripted(room->interactiveView()->roomStatusView()->webView())->loads();
        return loads.empty() ? "" : loads.back();
    }
};

// Gives the TEST_P cases of this fixture their one transport. ClassStatusPage below is a plain
// TEST, because it calls a static function and needs no service.
INSTANTIATE_TEST_SUITE_P(Tcp, InteractiveRoom, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

// ---- Room view ------------------------------------------------------------------------------------

TEST_P(InteractiveRoom, LandscapeRoomViewByTheModelsShape) {
    // The main view keeps 16:9 by one of two sides. Filling the height, a view 375 high gets a
    // width of 375 * 16 / 9 = 666.67; filling the width, a view 667 wide gets a height of 667 *
    // 0.5625 = 375.19, slightly more than 375. Whichever side leads, the view stays centred.
    struct Case {
        const char* machine;
        bool fillsHeight;
    } cases[] = {{"x86_64", true}, {"iPhone11,8", true}, {"iPhone10,1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        // Must come before enter(), which lays the room out before it returns.
        platform::Device::current().setModelIdentifier(c.machine);
        auto room = enter();
        EXPECT_EQ(platform::Application::shared().statusBarOrientation(),
                  platform::InterfaceOrientation::LandscapeRight);
        const auto bounds = room->view()->bounds();
        // The frame checks below mean something only in landscape, so a view that has not turned
        // yet stops the test here.
        ASSERT_GT(bounds.size.width, bounds.size.height);
        const auto frame = room->interactiveView()->frame();
        if (c.fillsHeight) {
            EXPECT_DOUBLE_EQ(frame.size.height, bounds.size.height);
            EXPECT_NEAR(frame.size.width, bounds.size.height * 16 / 9, 1e-6);
        } else {
            EXPECT_DOUBLE_EQ(frame.size.width, bounds.size.width);
            EXPECT_NEAR(frame.size.height, bounds.size.width * 0.5625, 1e-6);
        }
        EXPECT_NEAR(frame.origin.x + frame.size.width / 2, bounds.size.width / 2, 1e-6);
        EXPECT_NEAR(frame.origin.y + frame.size.height / 2, bounds.size.height / 2, 1e-6);
        // The background fills the view behind the main view; the trophy waits hidden inside it.
        EXPECT_EQ(room->backgroundImageView()->frame(), bounds);
        // The first subview is drawn first and so lies behind its siblings. Were the background
        // added later, it would cover the main view.
        EXPECT_EQ(room->view()->subviews().front(), room->backgroundImageView());
        EXPECT_TRUE(room->backgroundImageView()->image());
        EXPECT_EQ(room->imgView()->superview(), room->interactiveView());
        EXPECT_TRUE(room->imgView()->isHidden());
        EXPECT_TRUE(room->imgView()->image());
        EXPECT_EQ(room->interactiveView()->roomIdView()->label()->text(), "Physics ID:A7");
        // The whiteboard page of this room is loading.
        const auto& board = room->interactiveView()->tempWhiteBoardUrl();
        ASSERT_TRUE(board);
        EXPECT_NE(board->find(std::string("room_id=") + kRoom), std::string::npos) << *board;

        // Leaving inside the loop gives the next model a fresh controller, and shows that the
        // forced landscape is undone by the leave.
        ASSERT_TRUE(leave(room));
        EXPECT_EQ(platform::Application::shared().statusBarOrientation(),
                  platform::InterfaceOrientation::Portrait);
    }
    // Built but not presented: these answers come from the controller itself, without a login or a
    // running room.
    ClassRoom answers(start(), kFollowerRole);
    EXPECT_EQ(answers.supportedInterfaceOrientations(), 8u);
    EXPECT_EQ(answers.preferredInterfaceOrientationForPresentation(),
              platform::InterfaceOrientation::LandscapeRight);
    EXPECT_FALSE(answers.shouldAutorotate());
    EXPECT_TRUE(answers.prefersStatusBarHidden());
    EXPECT_EQ(answers.preferredStatusBarStyle(), platform::StatusBarStyle::LightContent);
    EXPECT_EQ(answers.maxInteractive, 1000);
}

// ---- Class status ---------------------------------------------------------------------------------

TEST(ClassStatusPage, CodeAndTimeByTheClassStatus) {
    // The code follows the place of now between the two times: 0 before the start, 1 from start to
    // end, 2 after the end, 3 with no end set. The last row has the same times as the first, yet
    // gives no code and a hidden page, so the teacher's stream outranks the clock. The time is
    // start minus now, hence -300 for a class that began five minutes ago.
    struct Case {
        const char* name;
        double startsIn, endsIn;  // seconds from now; an end of 0 means none
        bool teacherStreaming;
        std::optional<std::string> sta;
        double time;  // the time text, read as a number
    } cases[] = {
        {"ten minutes before the start", 600, 4200, false, "0", 600},
        {"running", -300, 3000, false, "1", -300},
        {"ended", -7200, -3600, false, "2", -7200},
        {"no end time", 600, 0, false, "3", 0},
        {"the teacher streams", 600, 4200, true, std::nullopt, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OVRoomModel room;
        const auto now = static_cast<int64_t>(nowSeconds());
        room.course_chapter_start_time = now + static_cast<int64_t>(c.startsIn);
        // Zero is passed on as it is instead of being added to now; otherwise the row without an
        // end would become a class that ends this second.
        room.course_chapter_end_time = c.endsIn == 0 ? 0 : now + static_cast<int64_t>(c.endsIn);
        const auto page = InteractiveViewController::classStatusPage(room, c.teacherStreaming);
        EXPECT_EQ(page.hidden, c.teacherStreaming);
        EXPECT_EQ(page.sta, c.sta);
        // Whole seconds of the start against a clock in milliseconds: one second of slack.
        EXPECT_NEAR(std::stod(page.time), c.time, 1.0) << page.time;
    }
}

TEST_P(InteractiveRoom, FollowersStatusPageHidesWhileTheTeacherStreams) {
    auto room = enter();
    // The page shows already after the login, because loginSuccess() calls checkStartTime() and no
    // teacher streams yet.
    ASSERT_TRUE(statusPageShown(room));
    auto url = statusPageUrl(room);
    EXPECT_EQ(query(url, "sta"), "0");
    // Seconds to the start when the page was set (the login takes its time on a busy machine).
    const double time = std::stod(query(url, "time"));
    // The distance can only shrink from the 600 seconds set by start(), so 600 is a firm upper
    // bound. The lower bound allows twenty seconds for the login.
    EXPECT_LE(time, 600);
    EXPECT_GE(time, 580);
    EXPECT_EQ(query(url, "alias"), "A7");
    EXPECT_EQ(query(url, "course_id"), "301");
    EXPECT_EQ(query(url, "login_id"), "42");

    // A student's stream changes nothing; the teacher's hides the page.
    RoomMember student(service->rooms(), kRoom, 2, "s2");
    announce(student, 2, "s2", 11, 12);
    EXPECT_TRUE(statusPageShown(room));
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    announce(teacher, 1, "t1", 21, 22);
    // announce() waits for the media manager's list and not for the page, so the change of the
    // page needs a wait of its own.
    ASSERT_TRUE(orvi::test::runUntil([&] { return !statusPageShown(room); }));
    // The hidden page was loaded with the key present and its value empty. That is how a class
    // status without a code appears in the address; a missing key would read "<absent>".
    EXPECT_EQ(query(statusPageUrl(room), "sta"), "");

    // Its deletion shows the page again.
    std::string statusId;
    // The service hands out the status id, so it is read back from the client's list. Role 1 picks
    // the teacher's stream, since the student's is still announced.
    for (const auto& s : OrviMediaManager::sharedInstance()->getStreamArr())
        if (s->user_extend.role == 1) statusId = s->status_id;
    teacher.call("room/status/delete.do", {{"status_id", statusId}});
    ASSERT_TRUE(orvi::test::runUntil([&] { return statusPageShown(room); }));
    EXPECT_EQ(query(statusPageUrl(room), "sta"), "0");

    // The page covers the whole main view.
    const auto cover = room->interactiveView()->roomStatusView()->frame();
    EXPECT_NEAR(cover.size.width, room->interactiveView()->bounds().size.width, 1e-6);
    EXPECT_NEAR(cover.size.height, room->interactiveView()->bounds().size.height, 1e-6);
    orvi::ViewSnapshot shot(*window, "interactive-room-follower-status-page");
    ASSERT_TRUE(leave(room));
}

TEST_P(InteractiveRoom, TheTeachersPageNeverShows) {
    // Only the user type differs from a follower's entry, so the hidden page must come from that.
    // The empty address shows that the page was not even loaded, not merely covered.
    auto room = enter(kTeacherRole);
    EXPECT_FALSE(statusPageShown(room));
    EXPECT_TRUE(statusPageUrl(room).empty());
    ASSERT_TRUE(leave(room));
}

TEST_P(InteractiveRoom, RoomStatusRequestAndTheWaysOut) {
    auto* http = service->http(0);
    // Points the API base at the loopback server, so the request of the room can be answered there
    // and its body read back below.
    platform::Settings::shared().set("app", "apiBaseProduction", http->baseUrl());
    http->on(
        "POST", "/orvi/api/course/select.do",
        Reply::json({{"errorcode", 0}, {"courseproperty", Json::array()}, {"userproperty", Json::array()}}));
    auto room = enter();
    std::optional<Json> reply;
    room->fetchRoomStatus([&](std::optional<Json> r, std::optional<platform::NetError>) { reply = r; });
    ASSERT_TRUE(orvi::test::runUntil([&] { return reply.has_value(); }));
    EXPECT_TRUE(reply->contains("courseproperty"));
    // The request names the room id as course_id, and the login id is that of the saved session.
    EXPECT_EQ(http->requestsTo("/orvi/api/course/select.do").back().json(),
              Json({{"course_id", kRoom}, {"login_id", "42"}}));

    // The leave button asks first; cancel keeps the room.
    auto alert = [&]() -> std::shared_ptr<OVAlertView> {
        // The question about leaving is looked for on the window, whereas the help and photo
        // alerts in later tests sit in the room's own view. A search in the wrong one finds
        // nothing.
        for (const auto& v : window->subviews())
            if (auto a = std::dynamic_pointer_cast<OVAlertView>(v); a && a->superview()) return a;
        return nullptr;
    };
    room->interactiveView()->outRoomBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->content()->text(), "确定退出课堂吗?");
    alert()->cancelAction();
    // The condition cannot come true, so this just runs the main loop for 0.2 seconds. It gives a
    // wrong dismissal time to happen before the check that the room is still presented. Other
    // tests use the same pause to show that something stays.
    orvi::test::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(screen->presentedViewController(), room);
    // backLastView() raises the same question as the leave button, so the answer goes through the
    // same alert.
    room->backLastView();
    alert()->doneAction();
    ASSERT_TRUE(orvi::test::runUntil([&] { return !screen->presentedViewController(); }));

    // The status page's recording button leaves, then asks for the class's recordings.
    std::optional<std::string> recordsOfRoom;
    // Registered before the second entry so that the notification cannot be missed. The block
    // writes to a local variable by reference, so the observer has to be removed before the test
    // ends. An object of another type leaves the value unset.
    auto observer = platform::NotificationCenter::defaultCenter().addObserverForName(
        "NotificationRecordList", {}, nullptr, [&](const platform::Notification& n) {
            if (auto record = n.object.as<OVRoomModel>()) recordsOfRoom = record->room_id;
        });
    room = enter();
    // The page the room loaded posts once it is there.
    auto statusPage = room->interactiveView()->roomStatusView()->webView();
    platform::RunLoop::main().drain();
    scripted(statusPage)->simulateLoadFinished();
    ASSERT_TRUE(statusPage->url());
    ASSERT_TRUE(scripted(statusPage)->simulateScriptMessage("orvi", "dianjihuifang"));
    ASSERT_TRUE(orvi::test::runUntil([&] { return recordsOfRoom.has_value(); }));
    EXPECT_EQ(recordsOfRoom, kRoom);
    // Checked as soon as the notification has been seen, with no further wait: the room must be
    // dismissed by the time the recordings are asked for.
    EXPECT_FALSE(screen->presentedViewController());
    platform::NotificationCenter::defaultCenter().removeObserver(observer);
}

// ---- Signal ---------------------------------------------------------------------------------------

TEST_P(InteractiveRoom, PingBatchesSetTheSignalIcon) {
    auto room = enter();
    auto shows = [&](const char* icon) {
        // The images are compared by their PNG bytes, because two loads of one icon need not be
        // the same object. With no image at all the answer is false.
        auto shown = room->interactiveView()->roomIdView()->netWorkStatImage()->image();
        return shown && shown->pngData() == Util::setImageName(icon)->pngData();
    };
    // Each row is ten samples, one full batch. Three samples of exactly 1000 still give the best
    // icon, so the limit itself is not slow. Two above it, 1200 and 1500, give the middle icon,
    // and two of -1 together with one 1500 give the worst.
    struct Case {
        std::vector<float> pings;
        const char* icon;
    } cases[] = {
        {{1000, 1000, 1000, 20, 20, 20, 20, 20, 20, 20}, "信号优"},
        {{1200, 1500, 20, 20, 20, 20, 20, 20, 20, 20}, "信号良"},
        {{-1, -1, 1500, 20, 20, 20, 20, 20, 20, 20}, "信号差"},
    };
    // A sample from the room's own ping would shift where a batch ends, and the icon read after
    // the tenth sample would belong to a different set of ten.
    room->stopPing();  // only the batches below
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon);
        for (float ms : c.pings) room->addPingSample(ms);
        EXPECT_TRUE(shows(c.icon));
    }
    ASSERT_TRUE(leave(room));
}

// ---- Member-state list ------------------------------------------------------------------------------

TEST_P(InteractiveRoom, MemberStateListRules) {
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    RoomMember student(service->rooms(), kRoom, 2, "s2");
    RoomMember again(service->rooms(), kRoom, 2, "s2");  // the same member on a second session
    RoomMember listener(service->rooms(), kRoom, 4, "l4");
    // Entered after the other members, which is why the own user 42 comes last in the list
    // expected below.
    auto room = enter();
    auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& e : room->userStatus) out.push_back(e.userId());
        return out;
    };
    // No listener, one entry for the doubled member, the own member included.
    EXPECT_EQ(ids(), (std::vector<std::string>{"t1", "s2", "42"}));

    // A raised hand stays through a rebuild, and a rebuild adds nobody twice.
    room->userStatus[1].isHansUp = true;
    room->updateUserStatuList();
    EXPECT_EQ(ids(), (std::vector<std::string>{"t1", "s2", "42"}));
    EXPECT_TRUE(room->userStatus[1].isHansUp);

    // Adding does not look for an existing entry; a listener is never added.
    room->addUserStatue(userOf(student, 2, "s2"));
    room->addUserStatue(userOf(listener, 4, "l4"));
    EXPECT_EQ(ids(), (std::vector<std::string>{"t1", "s2", "42", "s2"}));
    // While the member is in the room in another session, a removal keeps the entry, for that one.
    room->removeUserStatus(userOf(student, 2, "s2"));
    EXPECT_EQ(ids(), (std::vector<std::string>{"t1", "s2", "42", "s2"}));
    // The kept entry changes to the session that remains. Left on the old session, it would
    // describe a connection that is being removed.
    EXPECT_EQ(room->userStatus[1].user.session_id, again.sessionId());
    // The removal depends on who is still in the room by the SDK's user list, so the second
    // session has to be gone from that list first, not just have asked to leave.
    again.call("room/user/delete.do", Json::object());
    ASSERT_TRUE(orvi::test::runUntil([&] {
        return std::ranges::none_of(OrviSDKManager::getUserManager()->getUserArr(),
                                    [&](const User& u) { return u.session_id == again.sessionId(); });
    }));
    room->removeUserStatus(userOf(student, 2, "s2"));
    // One removal takes one entry: the first s2, at index 1, goes, and the copy added above moves
    // to index 2. The checks from here on use index 2 for that member.
    EXPECT_EQ(ids(), (std::vector<std::string>{"t1", "42", "s2"}));

    // The tile's mute icon follows person_mute, on for 1 only.
    auto status = announce(student, 2, "s2", 31, 32);
    room->interactiveView()->addStream(status);
    auto tile = room->interactiveView()->getStreamView("s2");
    ASSERT_TRUE(tile);
    // The value 2 shows that the icon compares with 1 and does not treat any non-zero number as
    // mute. The list ends on 1 so that the privilege checks further down find the member muted.
    for (const auto& [mute, icon] :
         std::vector<std::pair<Json, bool>>{{1, true}, {0, false}, {2, false}, {1, true}}) {
        SCOPED_TRACE(mute.dump());
        room->updateUserInfo(userOf(student, 2, "s2", {{"person_mute", mute}}));
        EXPECT_EQ(tile->voiceStat(), icon);
    }
    EXPECT_EQ(room->userStatus[2].privilege().person_mute, 1);

    // A member whose extension does not read matches no entry; adding still appends it (role 0).
    const User unreadable{"x", kRoom, "not json", ""};
    room->updateUserInfo(unreadable);
    room->removeUserStatus(unreadable);
    EXPECT_EQ(ids(), (std::vector<std::string>{"t1", "42", "s2"}));
    room->addUserStatue(unreadable);
    EXPECT_EQ(ids(), (std::vector<std::string>{"t1", "42", "s2", ""}));
    // Taken off directly, because removeUserStatus() has just been shown to match no entry for
    // this member.
    room->userStatus.pop_back();

    // Stage flags, and a copy for a member without an entry changes nothing.
    room->updateUserStatusWithOnStageWithStatus(*status);
    EXPECT_TRUE(room->userStatus[2].hasStream);
    room->updateUserStatusWithDownStageWithUser(userOf(student, 2, "s2"));
    EXPECT_FALSE(room->userStatus[2].hasStream);
    OVUserSelectStatu stranger;
    // The role is one the list accepts, so nothing but the unknown user id can keep this copy out.
    stranger.user = userOf(listener, 2, "nobody");
    stranger.hasStream = true;
    const auto before = room->updateMemberListHeadStreamView();
    room->updateUserStatusWithStat(stranger);
    EXPECT_EQ(room->updateMemberListHeadStreamView().size(), before.size());
    EXPECT_FALSE(room->userStatus[2].hasStream);
    EXPECT_FALSE(room->updateMemberListHeadStreamView()[2].enabled) << "person_mute 1 is not enabled";
    ASSERT_TRUE(leave(room));
}

// ---- Departed members, stage count, hidden video --------------------------------------------------

TEST_P(InteractiveRoom, DepartedMembersAndTheStageCount) {
    auto room = enter();
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    RoomMember played(service->rooms(), kRoom, 2, "s2");
    RoomMember idle(service->rooms(), kRoom, 2, "s3");
    RoomMember third(service->rooms(), kRoom, 2, "s4");
    auto teacherStream = announce(teacher, 1, "t1", 41, 42);
    auto playedStream = announce(played, 2, "s2", 43, 44);
    auto idleStream = announce(idle, 2, "s3", 45, 46);
    announce(third, 2, "s4", 47, 48);
    // The count is of announced streams of students. The teacher's is left out, and none of the
    // three has been played or given a tile yet.
    EXPECT_EQ(room->checkRemoteStudentStreamNum(), 3);

    playAndShow(room, teacherStream);
    playAndShow(room, playedStream);
    room->interactiveView()->addStream(idleStream);  // on screen, not played
    // A shared-media window of the teacher, playing.
    auto media = announce(teacher, 1, "t1", 49, 50);
    // Played without playAndShow(), because shared media belongs in a document window and a tile
    // for it would confuse the checks of the teacher's tile.
    orvi::test::Outcome<std::shared_ptr<OrviStatus>> mediaPlayed;
    OrviMediaManager::sharedInstance()->playStream(media, mediaPlayed.receipt());
    ASSERT_TRUE(mediaPlayed.wait());
    // This local hides the fixture's window of the same name for the rest of the test. It is
    // entered by hand both in the array and in the view tree, and the teacher's departure has to
    // clear both.
    auto window = OVGestureWebView::create();
    window->setStatus(media);
    room->interactiveView()->streamFileViewArr().push_back(window);
    room->interactiveView()->addSubview(window);

    auto playedTile = room->interactiveView()->getStreamView("s2");
    auto idleTile = room->interactiveView()->getStreamView("s3");
    ASSERT_TRUE(playedTile && idleTile);
    // The starting state has to be certain: with the avatar already showing, the later wait for it
    // would succeed at once and prove nothing.
    ASSERT_TRUE(playedTile->headImg()->isHidden()) << "video shown";

    // Hidden video follows the member's privilege as the SDK has it now, not as the stream had it.
    Json hidden = {{"user_id", "s2"}, {"role", 2}, {"privilege", {{"person_video_hide", 1}}}};
    played.call("room/user/update.do", {{"user_extend", hidden.dump()}});
    // Compares the whole extension text, so the wait ends when the SDK holds this very update.
    // personVideoHideSnapShot() run earlier would still read the old privilege.
    ASSERT_TRUE(orvi::test::runUntil([&] {
        for (const auto& u : OrviSDKManager::getUserManager()->getUserArr())
            if (u.session_id == played.sessionId()) return u.user_extend == hidden.dump();
        return false;
    }));
    room->personVideoHideSnapShot();
    ASSERT_TRUE(orvi::test::runUntil([&] { return !playedTile->headImg()->isHidden(); }))
        << "the avatar instead";
    // The idle student has no hidden-video privilege, so the sweep must leave his tile as it is.
    EXPECT_TRUE(idleTile->headImg()->isHidden());

    // A student whose stream plays drops out twice: one record, the latest tile; his tile goes.
    int notices = 0;
    room->checkOffLineUser(userOf(played, 2, "s2"), 15, [&] { ++notices; });
    room->checkOffLineUser(userOf(played, 2, "s2"), 15, [&] { ++notices; });
    // The callback has run once per call by the time the calls return, although the tile goes
    // later and has to be waited for. The record array does not grow with the second call.
    EXPECT_EQ(notices, 2);
    ASSERT_TRUE(orvi::test::runUntil([&] { return !room->interactiveView()->getStreamView("s2"); }));
    EXPECT_FALSE(OrviMediaManager::sharedInstance()->isPlay(playedStream));
    ASSERT_EQ(room->videoViewRecordArr.size(), 1u);
    EXPECT_EQ(room->videoViewRecordArr[0], playedTile);
    // The lookup is static and works on the array it is given. It still finds the tile after the
    // tile has left the screen, since the record holds it.
    EXPECT_EQ(InteractiveViewController::getOffLineUserStreamView(userOf(played, 2, "s2"),
                                                                  room->videoViewRecordArr),
              playedTile);

    // A student whose stream is not played: recorded, his tile stays.
    room->checkOffLineUser(userOf(idle, 2, "s3"), 15, nullptr);
    EXPECT_EQ(room->videoViewRecordArr.size(), 2u);
    orvi::test::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(idleTile->superview(), room->interactiveView());

    // The teacher leaves while his shared media plays: his tile and the window go.
    room->checkOffLineUser(userOf(teacher, 1, "t1"), 15, nullptr);
    // Both streams of the teacher come from one session, so one departure must take the tile and
    // the shared window. Their removals are waited for together because their order is not fixed
    // by this test.
    ASSERT_TRUE(orvi::test::runUntil([&] {
        return !room->interactiveView()->getStreamView("t1") &&
               room->interactiveView()->streamFileViewArr().empty();
    }));
    EXPECT_FALSE(window->superview());
    EXPECT_FALSE(OrviMediaManager::sharedInstance()->isPlay(media));
    ASSERT_TRUE(leave(room));
}

// The teacher's account in the room twice (signed in on a second device): the newer session's
// tile shows and covers the first; whichever session goes takes only its own stream and tile, and
// the one that stays shows and plays on. The room's leave stops a covered stream too.
TEST_P(InteractiveRoom, ASessionThatGoesTakesOnlyItsOwnTile) {
    auto room = enter();
    auto view = room->interactiveView();
    // A plain pointer taken from the shared instance, used for brief questions about playing; it
    // owns nothing.
    auto* facade = OrviMediaManager::sharedInstance().get();
    RoomMember first(service->rooms(), kRoom, 1, "t1");
    RoomMember second(service->rooms(), kRoom, 1, "t1");
    auto firstStream = announce(first, 1, "t1", 61, 62);
    playAndShow(room, firstStream);
    auto firstTile = view->getStreamView("t1");
    auto secondStream = announce(second, 1, "t1", 63, 64);
    playAndShow(room, secondStream);
    auto secondTile = view->getStreamView("t1");
    ASSERT_TRUE(firstTile && secondTile && firstTile != secondTile);
    // Covering takes the first tile out of the view tree and keeps it in a separate list while its
    // stream plays on. A lookup by user id gives the newer tile, so the older one can be reached
    // through that list alone.
    EXPECT_EQ(view->coveredStreamViews(), InteractiveViewController::Tiles{firstTile});
    EXPECT_FALSE(firstTile->superview());
    EXPECT_TRUE(facade->isPlay(firstStream));

    // The second session goes: its stream stops, the first's tile shows again and plays on.
    int notices = 0;
    // Both sessions carry the user id t1; the session id inside the User is what tells them apart.
    // Matching by user id would stop the stream that should play on.
    room->checkOffLineUser(userOf(second, 1, "t1"), 15, [&] { ++notices; });
    ASSERT_TRUE(orvi::test::runUntil([&] { return view->getStreamView("t1") == firstTile; }));
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(facade->isPlay(secondStream));
    EXPECT_TRUE(facade->isPlay(firstStream));
    EXPECT_EQ(firstTile->superview(), view);
    EXPECT_FALSE(secondTile->superview());
    EXPECT_TRUE(view->coveredStreamViews().empty());
    // A stream's status deleted goes the same way: only the tile of its session.
    view->removeStream(secondStream);
    EXPECT_EQ(view->getStreamView("t1"), firstTile);

    // Covered the other way round, the first session goes: the shown tile of the second stays.
    auto third = announce(second, 1, "t1", 65, 66);
    playAndShow(room, third);
    auto thirdTile = view->getStreamView("t1");
    room->checkOffLineUser(userOf(first, 1, "t1"), 15, nullptr);
    ASSERT_TRUE(orvi::test::runUntil([&] { return !facade->isPlay(firstStream); }));
    // Time for a wrong removal to show: the first stream has stopped, but the tile on screen
    // belongs to the other session and must survive.
    orvi::test::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(view->getStreamView("t1"), thirdTile);
    EXPECT_EQ(thirdTile->superview(), view);
    EXPECT_TRUE(view->coveredStreamViews().empty());
    EXPECT_TRUE(facade->isPlay(third));

    // A covered stream is stopped when the room is left.
    auto fourth = announce(first, 1, "t1", 67, 68);
    playAndShow(room, fourth);
    ASSERT_EQ(view->coveredStreamViews().size(), 1u);
    ASSERT_TRUE(leave(room));
    EXPECT_FALSE(facade->isPlay(third));
    EXPECT_FALSE(facade->isPlay(fourth));
}

// ---- Snapshot stores and layout replay -------------------------------------------------------------

OVSnapShotModel stored(const std::string& message) {
    // A stored record with nothing but its message set, which is enough for the replays and sweeps
    // below.
    OVSnapShotModel s;
    s.message = message;
    return s;
}

// A copy of a status for a stream the room does not announce, owned by `userId`.
std::shared_ptr<OrviStatus> unannounced(const std::shared_ptr<OrviStatus>& like, const std::string& userId,
                                        int64_t aid) {
    // A real copy, so changing it leaves the announced status alone. The view is cleared because
    // the copy must not share the one of the original, and the new aid and vid (201 gives 202)
    // match no stream in the media manager's list.
    auto status = std::make_shared<OrviStatus>(*like);
    status->view = nullptr;
    status->user_extend.user_id = userId;
    status->stream_info.aid = aid;
    status->stream_info.vid = aid + 1;
    return status;
}

// Tiles are compared as pointers, so this asks for the very same tile and not for one of the same
// user.
bool contains(const InteractiveViewController::Tiles& set, const InteractiveViewController::Tile& tile) {
    return std::ranges::find(set, tile) != set.end();
}

TEST_P(InteractiveRoom, StoredVideoLayoutAppliedPerStreamThenWholeArrangement) {
    auto room = enter();
    RoomMember a(service->rooms(), kRoom, 2, "s2");
    RoomMember b(service->rooms(), kRoom, 2, "s3");
    auto view = room->interactiveView();
    view->addStream(announce(a, 2, "s2", 91, 92));
    view->addStream(announce(b, 2, "s3", 93, 94));
    auto free = view->getStreamView("s2");
    auto full = view->getStreamView("s3");
    ASSERT_TRUE(free && full);
    // The id joins aid and vid, so "91_92" names the stream announced for s2. The copy made from
    // it names "99_100", which no stream here has.
    const Json move = {{"id", "91_92"}, {"type", 1},      {"x", 100},       {"y", 50},      {"width", 160},
                       {"height", 90},  {"pWidth", 1600}, {"pHeight", 900}, {"valid", true}};
    Json elsewhere = move;
    elsewhere["id"] = "99_100";
    // Two damaged records come first: one is not JSON, the other is JSON but not an object. The
    // good record after them must still be applied, so a bad one is skipped and does not end the
    // replay.
    room->videoFrameArr = {stored("{not json"), stored("[1,2]"), stored(move.dump()),
                           stored(elsewhere.dump())};
    // The whole strip along the top, then the full-screen set.
    const Json strip = {{"id", "0"}, {"type", 0}};
    // The zs value is a JSON array written as text inside the record, so it is parsed a second
    // time. It names the s3 stream by its aid and vid.
    const Json fullSet = {{"id", "0"}, {"type", 5}, {"zs", R"([{"id":"93_94","z":0}])"}};
    room->videomainFrameArr = {stored(strip.dump()), stored(fullSet.dump())};

    room->recoverVideoSnapShot(false);
    // The free placement came first (the tile carries it), the strip record after it took the tile back.
    ASSERT_TRUE(free->moveModel());
    EXPECT_EQ(free->moveModel()->ID, "91_92");
    // Being back in the original strip and absent from the moved tiles is the trace of the second
    // step. Had the strip record run first, the tile would have ended as a moved one.
    EXPECT_TRUE(contains(view->originStreamViewArr(), free));
    EXPECT_FALSE(contains(view->getMoveStreamViewZS(), free));
    EXPECT_EQ(view->getFullScreenStreamViewZS(), InteractiveViewController::Tiles{full});
    EXPECT_EQ(room->videoFrameArr.size(), 4u) << "records without a stream stay stored";

    // A full-screen record keeps the teacher's own full-screen tiles; a follower's go.
    room->videoFrameArr.clear();
    // The record lists the s3 stream alone, so what happens to the s2 tile depends on the flag.
    // Each pass puts that tile on full screen again first, so the follower's pass does not depend
    // on what the teacher's pass left.
    room->videomainFrameArr = {stored(fullSet.dump())};
    for (bool teacher : {true, false}) {
        SCOPED_TRACE(teacher);
        view->addStreamViewToFullScreenStreamViewArr(free);
        room->recoverVideoSnapShot(teacher);
        EXPECT_EQ(contains(view->getFullScreenStreamViewZS(), free), teacher);
        EXPECT_TRUE(contains(view->getFullScreenStreamViewZS(), full));
    }
    ASSERT_TRUE(leave(room));
}

TEST_P(InteractiveRoom, TileSweepRemovesWhatHasNoStreamButTheOwnTileAndLaterWindows) {
    auto room = enter();
    auto view = room->interactiveView();
    auto facade = OrviMediaManager::sharedInstance();
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    RoomMember live(service->rooms(), kRoom, 2, "s2");
    RoomMember gone(service->rooms(), kRoom, 2, "s3");
    auto liveStream = announce(live, 2, "s2", 101, 102);
    view->addStream(liveStream);
    auto goneStream = announce(gone, 2, "s3", 103, 104);
    playAndShow(room, goneStream);
    auto media = announce(teacher, 1, "t1", 105, 106);
    orvi::test::Outcome<std::shared_ptr<OrviStatus>> mediaPlayed;
    facade->playStream(media, mediaPlayed.receipt());
    ASSERT_TRUE(mediaPlayed.wait());
    // The own tile (user 42 of the session) and a stranger's tile, neither announced, never played.
    view->addStream(unannounced(liveStream, "42", 201));
    view->addStream(unannounced(liveStream, "s9", 203));
    // Two shared-media windows whose streams are gone: the first played.
    std::vector<std::shared_ptr<OVGestureWebView>> windows;
    // The two windows differ in one point: the first holds the media that was really played, the
    // second a copy that was never announced. Their order matters for the last checks.
    for (const auto& status : {media, unannounced(media, "t1", 205)}) {
        auto w = OVGestureWebView::create();
        w->setStatus(status);
        view->streamFileViewArr().push_back(w);
        view->addSubview(w);
        windows.push_back(w);
    }
    // Each status is deleted by the member that announced it: the s3 stream by its student, the
    // others by the teacher. The stream of s2 stays on purpose, because a sweep that finds no
    // stream at all waits and then gives up, as the next test shows.
    for (const auto& status : facade->getStreamArr())
        if (status->user_extend.user_id != "s2")
            (status->user_extend.user_id == "s3" ? gone : teacher)
                .call("room/status/delete.do", {{"status_id", status->status_id}});
    ASSERT_TRUE(orvi::test::runUntil([&] { return facade->getStreamArr().size() == 1; }));

    room->snapshotClearVideo();
    ASSERT_TRUE(
        orvi::test::runUntil([&] { return !view->getStreamView("s3") && !view->getStreamView("s9"); }));
    // A separate wait from the tiles above, as the window's removal may finish at another moment.
    ASSERT_TRUE(orvi::test::runUntil([&] { return view->streamFileViewArr().size() == 1; }));
    EXPECT_FALSE(facade->isPlay(goneStream));
    EXPECT_FALSE(facade->isPlay(media));
    EXPECT_TRUE(view->getStreamView("s2"));
    EXPECT_TRUE(view->getStreamView("42")) << "the own tile is never swept";
    EXPECT_EQ(view->streamFileViewArr().front(), windows[1]) << "only the first window is looked at";
    EXPECT_FALSE(windows[0]->superview());
    ASSERT_TRUE(leave(room));
}

TEST_P(InteractiveRoom, TileSweepWaitsThreeReadsForStreams) {
    auto room = enter();
    auto view = room->interactiveView();
    auto facade = OrviMediaManager::sharedInstance();
    RoomMember live(service->rooms(), kRoom, 2, "s2");
    // The s9 tile has no stream and serves as the marker: when it goes, a sweep has run to its
    // end. The real stream was needed only as the pattern for the copy and is cleared next.
    view->addStream(unannounced(announce(live, 2, "s2", 111, 112), "s9", 211));
    const auto clearStreams = [&] {
        for (const auto& status : facade->getStreamArr())
            live.call("room/status/delete.do", {{"status_id", status->status_id}});
        return orvi::test::runUntil([&] { return facade->getStreamArr().empty(); });
    };
    ASSERT_TRUE(clearStreams());
    // Waits until the sweep's task sleeps on the virtual clock before the clock moves.
    const auto settle = [] {
        ASSERT_TRUE(orvi::test::runUntil([] { return platform::Clock::shared().sleepingThreads() == 1; }));
    };
    const auto queueDrained = [&] {
        // The flag is shared and not a local taken by reference, because the task could still run
        // after a wait that timed out. It gets its turn once the sweep lets go of the queue, so it
        // shows that the sweep has ended.
        auto ran = std::make_shared<std::atomic<bool>>(false);
        room->addTaskToQueue([ran] { *ran = true; });
        return orvi::test::runUntil([&] { return ran->load(); });
    };
    {
        // The virtual clock is limited to this block, so the leave at the end runs on ordinary
        // time again.
        orvi::loopback::VirtualClockScope clock;
        // No stream for three seconds: the sweep gives up and does nothing, even once one comes.
        room->snapshotClearVideo();
        // Three rounds of sleeping and waking: the task looks, finds no stream and sleeps one
        // second, three times. Moving the clock by 3.0 at once would not show that it sleeps again
        // each time.
        for (int second = 0; second < 3; ++second) {
            settle();
            clock.advance(1.0);
        }
        ASSERT_TRUE(queueDrained()) << "the queue is free after three seconds";
        // The stream comes after the sweep has ended. Two more virtual seconds must not wake
        // anything, so the marker tile stays.
        announce(live, 2, "s2", 111, 112);
        clock.advance(2.0);
        platform::RunLoop::main().drain();
        EXPECT_TRUE(view->getStreamView("s9"));

        // A stream that comes before the third read lets the sweep go on.
        ASSERT_TRUE(clearStreams());
        // One second passes without a stream; the stream is announced while the task sleeps for
        // the second time, and the third look, after two seconds, finds it and the marker goes.
        room->snapshotClearVideo();
        settle();
        clock.advance(1.0);
        settle();
        announce(live, 2, "s2", 111, 112);
        clock.advance(1.0);
        EXPECT_TRUE(orvi::test::runUntil([&] { return !view->getStreamView("s9"); }));
    }
    ASSERT_TRUE(leave(room));
}

TEST_P(InteractiveRoom, WindowSweepClosesWindowsNoStoredRecordNames) {
    auto room = enter();
    auto view = room->interactiveView();
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    auto media = announce(teacher, 1, "t1", 121, 122);
    struct Case {
        const char* name;
        std::optional<std::string> id;  // the page record's id; no record at all without a name
        bool stays;
    } cases[] = {{"page record", "d1", true},
                 {"window record", "d2", true},
                 {"stacking record only", "d3", true},
                 {"named by none", "d4", false},
                 {"record without id", std::nullopt, false},
                 {"shared media", std::nullopt, true},
                 {"nothing at all", std::nullopt, false}};
    std::vector<std::shared_ptr<OVGestureWebView>> windows;
    for (const auto& c : cases) {
        auto w = OVGestureWebView::create();
        // The name decides how the window is built: with a stream status, with no content, or
        // otherwise with a page record. Renaming one of these two rows therefore changes what it
        // tests.
        if (std::string(c.name) == "shared media") {
            w->setStatus(media);
        } else if (std::string(c.name) != "nothing at all") {
            OVHtmlPptModel record;
            record.ID = c.id;
            w->setPptModel(record);
        }
        view->fileViewArr().push_back(w);
        view->addSubview(w);
        windows.push_back(w);
    }
    // Three stores are searched and each names one window: pages d1, positions d2, stacking d3.
    // The "[]" and "7" entries are valid JSON without an id and must be passed over; d4 is in none
    // of the stores.
    room->docPagesArr = {stored(R"({"id":"d1","page":2})"), stored("[]")};
    room->docPosArr = {stored(R"({"id":"d2","action":0})"), stored("7")};
    room->docsmainArr = {stored(R"({"id":"d3","action":1})")};

    {
        orvi::loopback::VirtualClockScope clock;
        room->snapshotClearFile();
        // The closing takes place after a delay, so the clock moves by exactly that constant. On
        // ordinary time the checks would have to wait for it.
        clock.advance(OVNewInteractiveView::kRemoveFileDelay);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Both places are checked, since a window dropped from the array but left in the view
        // would still be seen by the user.
        EXPECT_EQ(std::ranges::find(view->fileViewArr(), windows[i]) != view->fileViewArr().end(),
                  cases[i].stays);
        EXPECT_EQ(windows[i]->superview() != nullptr, cases[i].stays);
    }
    ASSERT_TRUE(leave(room));
}

// ---- In-room tools ----------------------------------------------------------------------------------

TEST_P(InteractiveRoom, SettingsPanelCameraLockAndMicrophone) {
    auto room = enter();
    // Set before the panel opens, because the panel takes its switch positions from the room when
    // it is shown.
    room->hasPublishVideo = false;
    room->showSetting();
    auto panel = window->viewWithTag<OVLiveSetting>(OVLiveSetting::kWindowTag);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->videoSwitch()->isOn());
    EXPECT_TRUE(panel->audioSwitch()->isOn());
    EXPECT_EQ(panel->camareSwitch()->selectedSegmentIndex(), 0);
    EXPECT_FALSE(panel->audioSwitch()->isEnabled()) << "nothing is published";

    {
        orvi::loopback::VirtualClockScope clock;
        // The camera control is disabled for one second after a switch.
        auto camera = panel->camareSwitch();
        // Setting the index in code does not call the handler, so the action is called by hand on
        // the next line, as a tap would do. Index 1 is the camera that is not the front one.
        camera->setSelectedSegmentIndex(1);
        panel->camareChangeAction(*camera);
        EXPECT_FALSE(room->isFrontCamera);
        EXPECT_FALSE(camera->isEnabled());
        // The two steps bracket the limit: still disabled at 0.99 seconds, enabled at 0.99 + 0.01
        // = 1.0.
        clock.advance(0.99);
        EXPECT_FALSE(camera->isEnabled());
        clock.advance(0.01);
        EXPECT_TRUE(camera->isEnabled());
    }

    // The microphone switch toggles the own microphone; the teacher's mute applies only while
    // publishing.
    panel->audioSwitch()->setOn(false);
    panel->audioChangeAction(*panel->audioSwitch());
    EXPECT_FALSE(room->hasSelfPublishMic);
    room->changePublishAudioStat();
    EXPECT_TRUE(room->hasSelfPublishMic);
    room->changePublishAudioStatWithStat(false);
    EXPECT_TRUE(room->hasPublishAudio) << "not publishing: unchanged";

    orvi::ViewSnapshot shot(*window, "interactive-room-settings-panel");
    EXPECT_TRUE(shot.showsContent(*panel->videoTitle()));
    ASSERT_TRUE(leave(room));
}

TEST_P(InteractiveRoom, ChatEntryUnderBansAndARefusedSend) {
    struct Case {
        const char* name;
        int64_t userType;
        bool allBan, oneBan;
        const char* hud;  // nullptr: the bar opens
    } cases[] = {
        {"follower, room banned", kFollowerRole, true, false, "课堂已开启全体禁言"},
        {"follower, banned alone", kFollowerRole, false, true, "你已被禁言!"},
        {"teacher, both bans", kTeacherRole, true, true, nullptr},
        {"follower, free", kFollowerRole, false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto room = enter(c.userType);
        room->allBan = c.allBan;
        room->oneBan = c.oneBan;
        room->interactiveView()->chatView()->textFileBtn()->sendActionsForControlEvents(
            platform::ControlEventTouchUpInside);
        // Stays empty when no message is shown, which is what the rows without a text expect. With
        // several messages the last one found would count.
        std::string shown;
        for (const auto& hud : platform::ProgressHUD::HUDsForView(*room->view())) shown = hud->labelText();
        EXPECT_EQ(shown, c.hud ? c.hud : "");
        EXPECT_EQ(room->textInputChatView != nullptr, c.hud == nullptr);
        // The bar is closed before the leave so that it does not stay open into the next row.
        if (room->textInputChatView) room->textInputChatView->close();
        ASSERT_TRUE(leave(room));
    }

    // A send the room refuses is written as 1006.
    auto room = enter();
    // Prepared before the message is sent, because it answers the next call of that name and no
    // other. The refusal text is then looked for in the log record, which is written after the
    // reply and so needs a wait.
    service->rooms().answerNextCall("room/chat/broadcast.do",
                                    {{"errorcode", 2}, {"errormsg", "not in a room"}});
    room->showChatView();
    ASSERT_TRUE(room->textInputChatView);
    room->textInputChatView->textField()->setText("hello");
    room->textInputChatView->textFieldShouldReturn(*room->textInputChatView->textField());
    ASSERT_TRUE(orvi::test::runUntil([] { return !recordsOf(1006).empty(); }));
    EXPECT_NE(recordsOf(1006)[0].find("not in a room"), std::string::npos);
    ASSERT_TRUE(leave(room));
}

TEST_P(InteractiveRoom, HelpDialsTheConfiguredNumber) {
    auto room = enter();
    for (const char* configured : {"", "010-5555-0101"}) {
        SCOPED_TRACE(configured);
        // The empty row leaves the setting untouched, so the room falls back to its built-in
        // number. It must stay first: once the setting is written, the default would not be used
        // again.
        if (*configured) platform::Settings::shared().set("live", "helpTelephone", configured);
        const std::string phone = *configured ? configured : InteractiveViewController::kDefaultHelpTelephone;
        room->showHelpView();
        std::shared_ptr<OVAlertView> alert;
        // The loop keeps the last match, so if the alert of the earlier pass were still among the
        // subviews, the newer one would be used.
        for (const auto& v : room->view()->subviews())
            if (auto a = std::dynamic_pointer_cast<OVAlertView>(v)) alert = a;
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->content()->text(),
                  "亲，上课遇到问题\n请拨打电话: " + phone + "\n我们将竭诚为您服务！");
        alert->doneAction();
        ASSERT_FALSE(platform::Application::shared().openedURLs().empty());
        EXPECT_EQ(platform::Application::shared().openedURLs().back(), "tel://" + phone);
    }
    ASSERT_TRUE(leave(room));
}

TEST_P(InteractiveRoom, UploadedImageReachesTheWhiteboardOnlyAsAnHttpAddress) {
    auto room = enter();
    auto* http = service->http(0);
    platform::Settings::shared().set("app", "apiBaseProduction", http->baseUrl());
    // Cuts the server's base address and the slash after it from the upload address and puts one
    // slash back, which gives the path the loopback server matches. It is worked out after the
    // base has been set, since the upload address is built from it.
    const std::string uploadPath =
        "/" + OVApiRoomInManager::sharedInstance().uploadURL().substr(http->baseUrl().size() + 1);
    // The address goes into the script as a JSON string: the single quote stays as it is and the
    // double quote gets a backslash, so it cannot end the string early. Another scheme, bytes that
    // are not UTF-8 and a failed upload all give no script.
    struct Case {
        const char* name;
        Reply reply;
        std::optional<std::string> script;
    } cases[] = {
        {"an https address", Reply::text("https://img.example/a.png"),
         R"(javascript:orviAddImg("https://img.example/a.png"))"},
        {"not http(s)", Reply::text("ftp://img.example/a.png"), std::nullopt},
        {"a quote in it", Reply::text("https://img.example/a'b\".png"),
         R"(javascript:orviAddImg("https://img.example/a'b\".png"))"},
        {"not UTF-8", Reply::text("https://img.example/\xff\xfe.png"), std::nullopt},
        {"a failure", Reply::withStatus(500), std::nullopt},
    };
    auto board = room->interactiveView()->whiteBoardWebView();
    auto image = platform::Image::filled(platform::Color::rgba(0.2, 0.4, 0.6, 1), {8, 8});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        http->on("POST", uploadPath, c.reply);
        // Scripts and requests pile up over the rows, so the checks compare with the counts taken
        // before each upload.
        const auto before = scripted(board)->evaluatedScripts().size();
        const auto requests = http->requestsTo(uploadPath).size();
        room->uploadImage(*image);
        // The progress display is up as soon as uploadImage() returns, and its going is the sign
        // that the upload has ended. It must go in the failing rows too, or the wait below would
        // time out.
        EXPECT_EQ(platform::ProgressHUD::HUDsForView(*room->view()).size(), 1u);
        ASSERT_TRUE(
            orvi::test::runUntil([&] { return platform::ProgressHUD::HUDsForView(*room->view()).empty(); }));
        ASSERT_EQ(http->requestsTo(uploadPath).size(), requests + 1);
        const auto sent = http->requestsTo(uploadPath).back();
        const auto* file = sent.part("file");
        ASSERT_TRUE(file);
        EXPECT_EQ(file->content.substr(0, 3), "\xff\xd8\xff") << "JPEG data";
        const auto scripts = scripted(board)->evaluatedScripts();
        if (c.script) {
            ASSERT_EQ(scripts.size(), before + 1);
            EXPECT_EQ(scripts.back(), *c.script);
        } else {
            EXPECT_EQ(scripts.size(), before);
        }
    }
    ASSERT_TRUE(leave(room));
}

TEST_P(InteractiveRoom, PhotoPermissionAskedOnce) {
    for (auto answer :
         {platform::PhotoAuthorizationStatus::Denied, platform::PhotoAuthorizationStatus::Authorized}) {
        const bool granted = answer == platform::PhotoAuthorizationStatus::Authorized;
        SCOPED_TRACE(granted ? "granted" : "refused");
        // Put back for each answer, because the first pass leaves a decision behind and the room
        // would then not ask again.
        platform::PhotoLibrary::setAuthorizationStatus(platform::PhotoAuthorizationStatus::NotDetermined);
        platform::PhotoLibrary::setAuthorizationAnswer(answer);
        auto room = enter();
        room->showImagePicker();
        auto alert = [&]() -> std::shared_ptr<OVAlertView> {
            for (const auto& v : room->view()->subviews())
                if (auto a = std::dynamic_pointer_cast<OVAlertView>(v)) return a;
            return nullptr;
        };
        // Waits for either outcome, and the next line tells which one came. Waiting for the
        // expected one alone would turn a wrong result into a bare timeout.
        ASSERT_TRUE(orvi::test::runUntil([&] { return room->presentedViewController() || alert(); }));
        EXPECT_EQ(room->presentedViewController() != nullptr, granted);
        if (!granted) {
            EXPECT_EQ(alert()->content()->text(), "请允许照片访问权限");
        }
        // The picker is presented on top of the room, so it is dismissed first, without animation,
        // to let the leave proceed.
        if (room->presentedViewController()) room->dismissViewController(false);
        ASSERT_TRUE(leave(room));
    }
}

TEST_P(InteractiveRoom, VolumeBarsAndTheTrophySound) {
    auto room = enter();
    RoomMember student(service->rooms(), kRoom, 2, "s2");
    auto status = announce(student, 2, "s2", 61, 62);
    room->interactiveView()->addStream(status);
    auto tile = room->interactiveView()->getStreamView("s2");
    ASSERT_TRUE(tile);
    auto facade = OrviMediaManager::sharedInstance();
    // Feeds one volume sample through the media manager's callback, found by the aid and vid
    // announced above, and returns the bar after the main queue has run. The bar shows the value
    // divided by ten, so 7 gives 0.7 and 10 fills it; a muted tile shows 0 for the same 7.
    auto level = [&](bool muted, uint32_t value) {
        tile->setMuteStat(muted);
        facade->outAveRemoteVolumeBlock(
            Stream{
                .hasVideo = true, .hasAudio = true, .contentType = 2, .aid = 61, .vid = 62, .view = nullptr},
            value);
        platform::RunLoop::main().drain();
        return tile->progressView()->progress();
    };
    EXPECT_NEAR(level(false, 7), 0.7, 1e-6);
    EXPECT_EQ(level(true, 7), 0.0);
    EXPECT_NEAR(level(false, 10), 1.0, 1e-6);

    // The own stream: nothing while the own microphone is off.
    auto own = std::make_shared<OrviStatus>(*status);
    room->hasSelfPublishMic = false;
    // The tile is unmuted here, so a bar at zero comes from the own microphone being off and not
    // from the tile's mute state.
    tile->setMuteStat(false);
    facade->outAveLocalVolumeBlock(own, 7);
    platform::RunLoop::main().drain();
    EXPECT_EQ(tile->progressView()->progress(), 0.0);

    orvi::loopback::VirtualClockScope clock;
    room->playCupSound();
    ASSERT_TRUE(room->cupPlayer());
    EXPECT_GT(room->cupPlayer()->rate(), 0.0);
    // The player lives for three seconds: 2.9 leaves it in place, and the last 0.1 releases it.
    clock.advance(2.9);
    EXPECT_TRUE(room->cupPlayer());
    clock.advance(0.1);
    EXPECT_FALSE(room->cupPlayer());
}

TEST_P(InteractiveRoom, StoppingAllFromTheMainThreadDoesNotHang) {
    auto room = enter();
    RoomMember student(service->rooms(), kRoom, 2, "s2");
    auto status = announce(student, 2, "s2", 81, 82);
    playAndShow(room, status);
    // The stops answer on the main queue, so the call hands itself to a pool thread and returns.
    room->stopLocalAllVideo();
    // The call returns before the stops are done, so the tile's going is awaited; the main loop
    // has to run for the stops to be answered at all.
    ASSERT_TRUE(orvi::test::runUntil([&] { return !room->interactiveView()->getStreamView("s2"); }));
    EXPECT_FALSE(OrviMediaManager::sharedInstance()->isPlay(status));
    ASSERT_TRUE(leave(room));
}

// ---- Leaving ------------------------------------------------------------------------------------------

TEST_P(InteractiveRoom, LeavingStopsEachPlayedStreamInTurnAndFreesTheRoom) {
    // Weak references let the test see that the objects are freed without keeping them alive. The
    // script controller is held strongly instead, so its handler can still be asked about after
    // the web view is gone.
    std::weak_ptr<ClassRoom> weakRoom;
    std::weak_ptr<OVNewInteractiveView> weakView;
    std::weak_ptr<platform::WebView> weakBoard;
    std::weak_ptr<OVLiveSubView> weakTile;
    std::shared_ptr<platform::UserContentController> boardScripts;
    RoomMember a(service->rooms(), kRoom, 1, "t1");
    RoomMember b(service->rooms(), kRoom, 2, "s2");
    RoomMember c(service->rooms(), kRoom, 2, "s3");
    // The notification block runs on the leave's queue while the test thread reads the list
    // afterwards, so both take the lock.
    std::mutex mu;
    std::vector<bool> goneAtClose;
    auto observer = platform::NotificationCenter::defaultCenter().addObserverForName(
        "closedRoom", {}, nullptr, [&](const platform::Notification&) {
            // Posted on the leave's queue after the stop step and its barrier.
            std::lock_guard lock(mu);
            // The room is reached through the weak pointer; a strong capture in the observer would
            // itself keep the controller alive and spoil the check at the end.
            if (auto room = weakRoom.lock())
                for (const char* id : {"t1", "s2"})
                    goneAtClose.push_back(!room->interactiveView()->getStreamView(id));
        });
    {
        auto room = enter();
        weakRoom = room;
        weakView = room->interactiveView();
        weakBoard = room->interactiveView()->whiteBoardWebView();
        boardScripts = room->interactiveView()->whiteBoardWebView()->configuration()->userContentController;
        ASSERT_TRUE(boardScripts->hasHandler("orvi"));
        auto first = announce(a, 1, "t1", 71, 72);
        auto second = announce(b, 2, "s2", 73, 74);
        auto idle = announce(c, 2, "s3", 75, 76);
        playAndShow(room, first);
        playAndShow(room, second);
        // Shown but not played. Leaving stops what plays, so this tile is the control that must
        // still be there afterwards.
        room->interactiveView()->addStream(idle);
        weakTile = room->interactiveView()->getStreamView("t1");
        auto facade = OrviMediaManager::sharedInstance();

        // One stop at a time: never two streams stopped while both their tiles are still there.
        bool done = false;
        // Holds the largest number of streams seen stopped with their tile still shown. Two tiles
        // with one stream playing count 1, which is allowed; two tiles with none playing count 2
        // and fail. The inner min() keeps the unsigned subtraction from wrapping when more streams
        // play than tiles remain, as with one tile and two playing.
        size_t worst = 0;
        room->logoutRoom([&] { done = true; });
        ASSERT_TRUE(orvi::test::runUntil([&] {
            size_t tiles = 0;
            for (const auto& s : {first, second})
                tiles += room->interactiveView()->getStreamView(s->user_extend.user_id) != nullptr;
            const size_t playing = facade->isPlay(first) + facade->isPlay(second);
            worst = std::max(worst, tiles - std::min(tiles, playing));
            return done;
        }));
        EXPECT_LE(worst, 1u);
        EXPECT_TRUE(facade->playingStreams().empty()) << "the media session plays nothing";
        EXPECT_TRUE(room->interactiveView()->getStreamView("s3")) << "not played: left in place";
        const auto traces = recordsOf(643);
        EXPECT_TRUE(std::ranges::any_of(
            traces, [](const auto& t) { return t.find("stopLocalAllVideo") != std::string::npos; }));
    }
    // Removed before the results are read, so no later notification can add to the list.
    platform::NotificationCenter::defaultCenter().removeObserver(observer);
    {
        std::lock_guard lock(mu);
        EXPECT_EQ(goneAtClose, (std::vector<bool>{true, true}));
    }
    // The block above has ended and given up its strong references, so a controller that stays
    // alive from here is held by something else. The wait allows for work still queued from the
    // leave.
    ASSERT_TRUE(orvi::test::runUntil([&] { return weakRoom.expired(); }))
        << "something still holds the controller";
    // The dismissal may hold the controller's view a moment longer.
    EXPECT_TRUE(orvi::test::runUntil(
        [&] { return weakView.expired() && weakBoard.expired() && weakTile.expired(); }));
    // The handler must have been taken off by the leave; the web view's own destruction does not
    // explain it, because this controller outlived the view.
    EXPECT_FALSE(boardScripts->hasHandler("orvi"));
}

}  // namespace
