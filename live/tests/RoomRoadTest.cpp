// The road of a room controller over the loopback services with the real SDK and media facade:
// set-up order, permissions, the signalling connection and room login with every failure and
// its alerts, the user extension as the service received it, and the one road out — publishing
// stopped before the room logout, "closedRoom", dismissal, completion — with the session events.
#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/session/RootClass.h"
#include "live/room/OVBaseLiveViewController.h"
#include "live/room/OrviLiveUIManager.h"
#include "live/tests/LiveRoomFixture.h"
#include "media/MediaLinkDatagram.h"
#include "media/MediaTimings.h"
#include "media/OrviMediaManager.h"
#include "media/OrviMediaTool.h"
#include "media/V3_MediaManager.h"
#include "platform/av/CaptureAccess.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/Reachability.h"
#include "platform/net/Settings.h"
#include "platform/storage/Sandbox.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/SdkTimings.h"
#include "testing/Fixtures.h"
#include "testing/loopback/LogCollector.h"
#include "testing/loopback/MediaService.h"
#include "testing/loopback/RoomLogin.h"
#include "ui/popups/OVAlertView.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace {

using orvi::loopback::LogCollector;
using orvi::loopback::MediaService;
using orvi::loopback::Reply;
using platform::CaptureAccess;
using platform::CaptureAuthorizationStatus;
using platform::CaptureMediaType;
using platform::Json;

// Goes into the URL entry built by start(true). Its text is distinctive, so a plain substring
// search of a log file or a collector record shows whether the token got there.
constexpr const char* kRoadUrlToken = "url-secret-token-9";

using orvi::test::documentPath;

// Reads the file whole through its stream buffer. A file that cannot be opened reads as empty
// text.
std::string fileText(const std::string& name) {
    std::ifstream in(documentPath(name));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The records of "General.log": (type, msg).
std::vector<std::pair<int, std::string>> records() {
    // Each line of the log is one JSON object. The file is read afresh on every call, so a
    // runUntil predicate built on this sees records written while it polls. The result keeps the
    // file's order, which lets a test ask for the newest record with back() or compare positions.
    std::vector<std::pair<int, std::string>> out;
    std::ifstream in(documentPath("General.log"));
    for (std::string line; std::getline(in, line);) {
        auto r = Json::parse(line);
        out.emplace_back(r["type"].get<int>(), r["msg"].get<std::string>());
    }
    return out;
}

std::vector<int> types() {
    std::vector<int> out;
    for (const auto& [type, msg] : records()) out.push_back(type);
    return out;
}

// Zero when the log has no record of that type yet, so the tests can poll it until a failure or a
// lost session has been logged.
size_t countOf(int type) {
    auto all = types();
    return static_cast<size_t>(std::count(all.begin(), all.end(), type));
}

// A room whose login success records the result and, when asked, publishes on the task queue.
class TestRoom : public OVBaseLiveViewController {
public:
    using OVBaseLiveViewController::OVBaseLiveViewController;
    // Counts the login before anything else, which is what loggedIn() waits for. Unless
    // publishOnLogin is set the method ends there, so most tests run a room that never publishes.
    void loginSuccess(const std::optional<Room>& room) override {
        ++logins;
        lastRoom = room;
        if (!publishOnLogin) return;
        // The queued task, the block on the main queue and the receipt all capture this weak
        // pointer, so none of them keeps the controller alive after the test and the screen let go
        // of it.
        std::weak_ptr<TestRoom> weak = std::static_pointer_cast<TestRoom>(shared_from_this());
        addTaskToQueue([weak] {
            platform::dispatchMain([weak] {
                auto self = weak.lock();
                // The room may be left, or gone, between queueing the task and running this block.
                // isDisable is true after a leave, and publishing then would start a stream behind
                // the leave's stop.
                if (!self || self->isDisable) return;
                OrviMediaManager::sharedInstance()->publishStreamWith(
                    self->roomModel.room_id.value_or(""), Receipt<std::shared_ptr<OrviStatus>>::init(
                                                              [weak](const std::shared_ptr<OrviStatus>&) {
                                                                  // Set on success alone. The failure callback drops
                                                                  // its error, so a failed publish shows up as a test
                                                                  // timing out while it waits for published.
                                                                  if (auto s = weak.lock())
                                                                      s->published = true;
                                                              },
                                                              [](const std::string&) {}));
            });
        });
    }
    int logins = 0;
    std::optional<Room> lastRoom;
    bool publishOnLogin = false;
    bool published = false;
};

// Drives one room from entry to exit: enter() presents a TestRoom, loggedIn() waits for its login,
// leave() calls logoutRoom and waits for the completion. Notifications and completions are
// gathered by note() into one list, so a test can compare their order as a whole.
class RoomRoad : public orvi::test::LiveRoomTest {
protected:
    void SetUp() override {
        LiveRoomTest::SetUp();
        auto session = orvi::test::roomTestSession();
        // This avatar is expected back in the user extension of the normal entry. The extension of
        // the URL entry is expected without an avatar, since that user is not the stored one.
        session.user->userAvatar = "http://127.0.0.1/ann.png";
        ASSERT_TRUE(session.saveRoot());
        // "closedRoom" may be posted on a thread of the leave.
        observer = platform::NotificationCenter::defaultCenter().addObserverForName(
            "", {}, nullptr, [this](const platform::Notification& n) {
                // Other notifications are ignored, so the event lists can be compared exactly. A
                // text object is appended after a colon: a root change carrying "LoginController"
                // is noted as "changeRootViewController:LoginController".
                if (n.name == "closedRoom" || n.name == "NotificationOnSessionOff" ||
                    n.name == "changeRootViewController")
                    note(n.name + (n.object.text() ? ":" + *n.object.text() : ""));
            });
    }
    // The observer's block captures this fixture, so it is removed before the base class tears
    // down. Left registered, a later notification would call into a destroyed object.
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(observer);
        LiveRoomTest::TearDown();
    }

    // Both entries share the role and the room. The URL entry adds tempRoomModel, whose login id
    // "L-77" differs from the stored session's "42", so the extension the service received tells
    // which identity was used.
    static RoomControllerStart start(bool urlEntry = false) {
        RoomControllerStart s;
        s.role = 2;
        s.roomModel.room_id = kRoom;
        s.roomModel.room_name = "Physics";
        if (urlEntry) {
            OVURLRoomInfoModel url;
            url.room_id = kRoom;
            url.login_id = "L-77";
            url.role = "2";
            // Percent-encoded UTF-8, as it would stand in a URL: E8 80 81 is 老 and E5 B8 88 is 师.
            // The extension is expected to carry the decoded "老师".
            url.user_nickname = "%E8%80%81%E5%B8%88";
            url.token = kRoadUrlToken;
            s.tempRoomModel = url;
        }
        return s;
    }
    // The set-up runs inside the presentation, but the connection and login come later. A test can
    // therefore still change the room, for instance publishOnLogin, between this call and
    // loggedIn().
    std::shared_ptr<TestRoom> enter(const RoomControllerStart& s = start()) {
        auto room = std::make_shared<TestRoom>(s);
        screen->presentViewController(room, false);
        return room;
    }
    // The counter is never reset, so for a room that has logged in once this returns true straight
    // away. It cannot be used to wait for a second login of the same room.
    bool loggedIn(const std::shared_ptr<TestRoom>& room) {
        return orvi::test::runUntil([&] { return room->logins > 0; });
    }
    // The alert showing in the room view, if any.
    static std::shared_ptr<OVAlertView> alert(const std::shared_ptr<TestRoom>& room) {
        // Looks at direct subviews of the room view and requires a superview, so an alert that has
        // been closed no longer counts.
        for (const auto& v : room->view()->subviews())
            if (auto a = std::dynamic_pointer_cast<OVAlertView>(v); a && a->superview()) return a;
        return nullptr;
    }
    static std::string alertText(const std::shared_ptr<TestRoom>& room) {
        auto a = alert(room);
        return a ? a->content()->text() : "";
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        // Comparing rfind at position 0 with 0 is a prefix test. Requests outside "/room/" are
        // left out, which keeps expected lists down to the room calls in the order the service
        // recorded them.
        for (const auto& r : service->http(0)->requests())
            if (r.path.rfind("/room/", 0) == 0) out.push_back(r.path);
        return out;
    }
    size_t requestsTo(const std::string& path) const { return service->http(0)->requestsTo(path).size(); }
    // Leaves and waits for the completion.
    bool leave(const std::shared_ptr<TestRoom>& room) {
        // The completion adds its own event before it ends the wait, so the list shows whether
        // "closedRoom" came before it. The result is false when the completion does not arrive
        // within the bound of runUntil.
        bool done = false;
        room->logoutRoom([&] {
            note("completion");
            done = true;
        });
        return orvi::test::runUntil([&] { return done; });
    }

    void note(const std::string& event) {
        // The observer may run on a thread of the leave while the test thread polls events(), so
        // both go through this lock.
        std::lock_guard lock(eventsMu);
        events_.push_back(event);
    }
    std::vector<std::string> events() {
        // Returns a copy made under the lock, so the caller can compare it while further events
        // are being noted.
        std::lock_guard lock(eventsMu);
        return events_;
    }

    platform::NotificationCenter::Token observer{};
    std::mutex eventsMu;
    std::vector<std::string> events_;
};

INSTANTIATE_TEST_SUITE_P(Tcp, RoomRoad, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

TEST_P(RoomRoad, SetUpThenConnectsAndLogsInWithTheUserExtensionOfTheEntry) {
    struct Case {
        const char* name;
        bool urlEntry;
        bool linkUp;  // a link is up before the entry
        Json expected;
    };
    const Json privilege = {{"person_mute", 0}, {"person_authorization", 0}, {"person_cup", 0}, {"speak", 0}};
    // Taken from the manager rather than written out, so the expected extension follows whatever
    // channel the build reports, or an empty text when there is none.
    const std::string channel = OVApiRoomInManager::sharedInstance().userChannel().value_or("");
    const Case cases[] = {
        {"normal entry",
         false,
         false,
         {{"sdk", 4},
          {"role", 2},
          {"user_id", "42"},
          {"user_nickname", "Ann"},
          {"user_avatar", "http://127.0.0.1/ann.png"},
          {"login_id", "42"},
          {"room_name", "Physics"},
          {"privilege", privilege},
          {"version_code", ""},
          {"os", ""},
          {"device", ""},
          {"channel", channel}}},
        {"URL entry over a live link",
         true,
         true,
         {{"sdk", 4},
          {"role", 2},
          {"user_id", "L-77"},
          {"user_nickname", "老师"},
          {"login_id", "L-77"},
          {"room_name", "Physics"},
          {"privilege", privilege},
          {"version_code", ""},
          {"os", ""},
          {"device", ""},
          {"channel", channel}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second case needs a link that is already up. connect() is called only if the link is
        // down at this point.
        if (c.linkUp && !connectManager->isConnect()) {
            ASSERT_TRUE(connect());
        }
        // A snapshot from before the entry. Its ids are matched against the server's later list to
        // show that the old link was closed rather than reused.
        const auto before = service->signal(0)->connections();
        auto room = enter(start(c.urlEntry));
        // The set-up ran inside the presentation; the connection waits for the permission checks.
        EXPECT_FALSE(connectManager->isConnecting());
        EXPECT_EQ(OrviLiveUIManager::sharedInstance().roomInfoJson(), kRoom);
        ASSERT_TRUE(room->mediaTool());
        EXPECT_TRUE(room->mediaTool()->stayAliveTimer());
        EXPECT_TRUE(room->isPinging());
        // Records come in file order, so back() is the newest one. Checking it before the login
        // pins 625, with the room id as its message, as the last record the set-up writes.
        auto setUp = types();
        ASSERT_FALSE(setUp.empty());
        EXPECT_EQ(setUp.front(), 500);
        EXPECT_EQ(setUp.back(), 625);
        EXPECT_EQ(records().back().second, R"({"id":"room-1"})");

        ASSERT_TRUE(loggedIn(room));
        EXPECT_TRUE(room->lastRoom);
        // user_extend is a JSON text inside the JSON body, so it is parsed a second time.
        // Comparing the parsed values checks the content and not the layout of the text.
        auto sent = service->http(0)->requestsTo("/room/user/add.do").back().json().value();
        EXPECT_EQ(Json::parse(sent["user_extend"].get<std::string>()), c.expected);
        if (c.linkUp) {
            // The earlier link was dropped and a new one made for the URL's login id.
            EXPECT_FALSE(before.empty());
            // An old connection may have dropped out of the server's list or may still be listed.
            // If it is listed, it must no longer be open.
            for (const auto& old : before) {
                for (const auto& now : service->signal(0)->connections())
                    if (now.id == old.id) {
                        EXPECT_FALSE(now.open);
                    }
            }
        }
        EXPECT_TRUE(platform::ProgressHUD::HUDsForView(*room->view()).empty());
        ASSERT_TRUE(leave(room));
        // The counterpart of the checks made after the set-up: the stay-alive timer and the
        // pinging that ran during the visit must have ended by the time the leave completes.
        EXPECT_FALSE(room->mediaTool()->stayAliveTimer());
        EXPECT_FALSE(room->isPinging());
        service->http(0)->clearRequests();
    }
}

TEST_P(RoomRoad, TheUrlTokenReachesNoLogRecord) {
    collector->setMode(LogCollector::Mode::Accept);
    // The road's records, an engine alarm and a lost session name the URL entry's user; none
    // carries the URL's token, in the files or at the collector.
    auto room = enter(start(true));
    ASSERT_TRUE(loggedIn(room));
    // Called directly, without a real engine fault or a cut link, to bring out the records these
    // two callbacks write while the URL entry's user is in the room.
    room->onError(-3, 77, "engine alarm");
    room->onSessionDisconnected();
    ASSERT_TRUE(leave(room));
    // The predicate never becomes true, so this keeps the run loop going for the whole bound. It
    // gives records still on their way time to reach the files and the collector before the
    // search.
    orvi::test::runUntil([] { return false; }, 0.2);
    for (const char* f : {"General.log", "sdkLog.log"})
        EXPECT_EQ(fileText(f).find(kRoadUrlToken), std::string::npos) << f;
    // With no records the loop below would pass without having looked at anything, so at least one
    // must have arrived.
    ASSERT_FALSE(collector->records().empty());
    for (const auto& r : collector->records()) EXPECT_EQ(r.dump().find(kRoadUrlToken), std::string::npos);
}

TEST_P(RoomRoad, MicrophoneDeniedMakesNoConnection) {
    CaptureAccess::setAuthorizationStatus(CaptureMediaType::Audio, CaptureAuthorizationStatus::Denied);
    auto room = enter();
    ASSERT_TRUE(orvi::test::runUntil([] { return platform::AlertController::presentedAlert() != nullptr; }));
    EXPECT_EQ(platform::AlertController::presentedAlert()->alertTitle(), "麦克风 访问受限");
    // Waiting out the bound gives a connection attempt time to show. Checked right after the
    // alert, the absence of one would prove little.
    orvi::test::runUntil([] { return false; }, 0.2);
    EXPECT_FALSE(connectManager->isConnect());
    EXPECT_FALSE(connectManager->isConnecting());
    // The server's own view: not even a connection that was opened and closed again is listed.
    EXPECT_TRUE(service->signal(0)->connections().empty());
    EXPECT_EQ(room->logins, 0);

    // Leaving with nothing published and no room login open sends nothing.
    ASSERT_TRUE(leave(room));
    EXPECT_TRUE(paths().empty());
    EXPECT_EQ(events(), (std::vector<std::string>{"closedRoom", "completion"}));
    EXPECT_FALSE(screen->presentedViewController());
}

TEST_P(RoomRoad, AnEarlierRoomLoginIsLeftFirst) {
    for (bool logoutFails : {false, true}) {
        SCOPED_TRACE(logoutFails ? "its logout fails" : "its logout succeeds");
        ASSERT_TRUE(connect());
        orvi::test::Outcome<Room> earlier;
        // Logs in through the user manager, without a controller. The room entered next thus finds
        // a room login it did not make itself.
        users->login("earlier-room", orvi::test::userExtend(2, "42"), earlier.receipt());
        ASSERT_TRUE(earlier.wait());
        if (logoutFails)
            service->http(0)->on("POST", "/room/user/delete.do",
                                 Reply::json({{"errorcode", -51}, {"errormsg", "refused"}}));
        // Drops the earlier room's own add request. Otherwise paths() would begin with it and the
        // exact comparisons below would fail.
        service->http(0)->clearRequests();
        auto room = enter();
        if (!logoutFails) {
            ASSERT_TRUE(loggedIn(room));
            EXPECT_EQ(paths(), (std::vector<std::string>{"/room/user/delete.do", "/room/user/add.do"}));
            ASSERT_TRUE(leave(room));
            // Ends this pass with the link down, so the connect() at the top of the next pass
            // starts from the same state as the first.
            connectManager->disconnect();
            continue;
        }
        // A refused logout of the earlier room is logged as 1004 and ends the entry there: no add
        // request follows, no alert is shown and no login is reported.
        ASSERT_TRUE(orvi::test::runUntil([&] { return countOf(1004) == 1; }));
        orvi::test::runUntil([] { return false; }, 0.2);
        EXPECT_EQ(paths(), std::vector<std::string>{"/room/user/delete.do"});
        EXPECT_FALSE(alert(room));
        EXPECT_EQ(room->logins, 0);
    }
}

TEST_P(RoomRoad, ConnectFailureAlertsRetriesAndLeaves) {
    orvi::SdkTimings timings = orvi::SdkTimings::current();
    // Shortened so that each failed attempt ends quickly. The test goes through two of them, the
    // first entry and the retry.
    timings.connectBoundSeconds = 0.3;
    orvi::SdkTimings::set(timings);
    OrviSDK::init("0123456789abcdef0123456789abcdef", 3);
    OrviSDK::setSingalServerGroupUrl("http://127.0.0.1:1/group");
    // Fetched again after init, so that the fixture's pointer names the manager the SDK hands out
    // now.
    connectManager = std::dynamic_pointer_cast<V3_ConnectManager>(OrviSDKManager::getConnectManager());

    auto room = enter();
    ASSERT_TRUE(orvi::test::runUntil([&] { return alert(room) != nullptr; }));
    EXPECT_EQ(alertText(room), "连接信令失败");
    EXPECT_EQ(countOf(1001), 1u);
    // "重试" closes the alert and starts again: a new failure, a new alert.
    alert(room)->doneAction();
    // Both conditions are needed. The count alone can reach 2 before the new alert is on screen,
    // and an alert alone could still be the one from the first failure.
    ASSERT_TRUE(orvi::test::runUntil([&] { return countOf(1001) == 2 && alert(room) != nullptr; }));
    // "退出课堂": the toast in the window, then the leave.
    alert(room)->cancelAction();
    ASSERT_TRUE(orvi::test::runUntil([&] { return !screen->presentedViewController(); }));
    bool toast = false;
    // Searched in the window, because the toast has to outlive the room view, which has been
    // dismissed by now.
    for (auto& hud : platform::ProgressHUD::HUDsForView(*window))
        toast = toast || hud->labelText() == "连接信令失败，请重试";
    EXPECT_TRUE(toast);
    EXPECT_EQ(countOf(626), 1u);
    EXPECT_TRUE(paths().empty());
}

TEST_P(RoomRoad, UrlEntryConnectFailureSignsOutToTheSignInRoot) {
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "with a stored session" : "without a stored session");
        {
            // Both passes share one fixture, so the events of the first would otherwise satisfy
            // the wait in the second.
            std::lock_guard lock(eventsMu);
            events_.clear();
        }
        // Removes the session SetUp saved. The sign-out has to reach the sign-in root without a
        // stored user as well.
        if (!stored) RootClass::deleteRoot();
        orvi::SdkTimings timings = orvi::SdkTimings::current();
        timings.connectBoundSeconds = 0.3;
        orvi::SdkTimings::set(timings);
        OrviSDK::init("0123456789abcdef0123456789abcdef", 3);
        OrviSDK::setSingalServerGroupUrl("http://127.0.0.1:1/group");
        platform::Settings::shared().set("app", "apiBaseProduction", "http://127.0.0.1:1");

        std::filesystem::remove(documentPath("General.log"));
        auto room = enter(start(true));
        ASSERT_TRUE(orvi::test::runUntil([&] { return alert(room) != nullptr; }));
        // This text begins with 链, while the normal entry's alert begins with 连. They are two
        // separate messages, so changing one does not change the other.
        EXPECT_EQ(alertText(room), "链接信令失败");
        EXPECT_EQ(countOf(1001), 0u);  // no record on this failure
        alert(room)->cancelAction();
        ASSERT_TRUE(orvi::test::runUntil([&] { return !events().empty(); }));
        // The whole list is compared, so "closedRoom" must not have been posted by this point: the
        // URL entry goes to the sign-in root, and the room itself is left by the call below.
        EXPECT_EQ(events(), std::vector<std::string>{"changeRootViewController:LoginController"});
        EXPECT_FALSE(OrviSDKManager::getConnectManager()->isConnect());
        // A null completion is accepted. The wait that follows lets the dismissal finish, so that
        // the next pass presents its room on a free screen.
        room->logoutRoom(nullptr);
        orvi::test::runUntil([&] { return !screen->presentedViewController(); });
    }
}

TEST_P(RoomRoad, RoomLoginFailureAlertsAndRetries) {
    std::atomic<int> attempts{0};
    auto& rooms = service->rooms();
    service->http(0)->on("POST", "/room/user/add.do", [&](const orvi::loopback::RecordedRequest& r) {
        // The post-increment yields the old value: the first request sees 0 and is refused, the
        // second sees 1 and goes on to the real room logic. The counter is atomic because the
        // handler does not run on the test's thread.
        if (attempts++ == 0) return Reply::json({{"errorcode", -51}, {"errormsg", "refused"}});
        return Reply::json(rooms.call("room/user/add.do", r.json().value_or(Json::object())));
    });
    auto room = enter();
    ASSERT_TRUE(orvi::test::runUntil([&] { return alert(room) != nullptr; }));
    EXPECT_EQ(alertText(room), "登录课堂失败");
    EXPECT_EQ(countOf(1001), 1u);
    alert(room)->doneAction();  // "重新登录"
    ASSERT_TRUE(loggedIn(room));
    EXPECT_EQ(attempts.load(), 2);
    EXPECT_TRUE(orvi::test::runUntil([&] { return !alert(room); }));
}

TEST_P(RoomRoad, LeaveStopsPublishingBeforeTheRoomLogoutThenDismisses) {
    // What the servers had seen of the stop when the room logout arrived (written on the server's
    // thread; the reply reaches the test through a socket, which the race detector cannot follow).
    std::atomic<size_t> statusDeletes = 0, mediaStops = 0;
    auto& rooms = service->rooms();
    auto* http = service->http(0);
    service->http(0)->on("POST", "/room/user/delete.do", [&](const orvi::loopback::RecordedRequest& r) {
        // Both counts are read while the logout request is being handled. One status delete and
        // one media stop at this moment prove that the stop reached both servers first; counting
        // after the leave would not show the order.
        statusDeletes = http->requestsTo("/room/status/delete.do").size();
        mediaStops = servers->requestCount(orvi::medialink::kStopPublish);
        return Reply::json(rooms.call("room/user/delete.do", r.json().value_or(Json::object())));
    });
    auto room = enter();
    // Early enough although the room is already presented: the login is reported while loggedIn()
    // runs the loop, and loginSuccess reads the flag then.
    room->publishOnLogin = true;
    ASSERT_TRUE(loggedIn(room));
    ASSERT_TRUE(orvi::test::runUntil([&] { return room->published; }));
    auto view = OrviMediaManager::sharedInstance()->getPublishStatus()->view;
    auto tile = std::make_shared<platform::View>();
    auto holder = std::make_shared<platform::View>();
    // The render view sits two levels below a direct child of the room view: room view, tile,
    // holder, render view. The leave must climb from the render view to the tile and remove that,
    // not just detach the innermost view.
    room->view()->addSubview(tile);
    tile->addSubview(holder);
    holder->addSubview(view);

    ASSERT_TRUE(leave(room));
    EXPECT_TRUE(room->isDisable);
    EXPECT_EQ(statusDeletes.load(), 1u);
    EXPECT_EQ(mediaStops.load(), 1u);
    EXPECT_EQ(requestsTo("/room/user/delete.do"), 1u);
    EXPECT_EQ(events(), (std::vector<std::string>{"closedRoom", "completion"}));
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_FALSE(tile->superview()) << "the tile that held the render view goes";
    EXPECT_FALSE(view->superview());
    const auto all = types();
    // Gives the position of the first record of a type, or the end position when there is none.
    // The comparison therefore fails if 625 was never logged.
    auto at = [&](int type) { return std::find(all.begin(), all.end(), type) - all.begin(); };
    EXPECT_LT(at(625), at(626));
    // 1012 is the record the tests with a silent step find once the bound has ended a leave. A
    // leave whose steps answer must not write it.
    EXPECT_EQ(countOf(1012), 0u);

    // A second leave does nothing; later tasks never run.
    bool ran = false;
    room->addTaskToQueue([&] { ran = true; });
    // The completion of a second leave is never called. Had it run, "second" would have been a
    // third event.
    room->logoutRoom([&] { note("second"); });
    orvi::test::runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(ran);
    EXPECT_EQ(countOf(626), 1u);
    EXPECT_EQ(requestsTo("/room/user/delete.do"), 1u);
    EXPECT_EQ(events().size(), 2u);
}

TEST_P(RoomRoad, SessionEvents) {
    auto room = enter();
    ASSERT_TRUE(loggedIn(room));
    auto own = ownConnection();
    ASSERT_TRUE(own);
    // A pushed session-off leaves like the leave button, then tells the application once.
    service->signal(0)->push(own->id, 98, std::string_view("{}"));
    ASSERT_TRUE(orvi::test::runUntil(
        [&] { return !events().empty() && events().back() == "NotificationOnSessionOff"; }));
    // No "completion" here, because the leave was started by the push and not by the leave()
    // helper, which is what notes that event.
    EXPECT_EQ(events(), (std::vector<std::string>{"closedRoom", "NotificationOnSessionOff"}));
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(countOf(626), 1u);
    // Pushes after leaving reach nobody.
    room->onSessionOff();
    room->onSessionDisconnected();
    orvi::test::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(events().size(), 2u);
    EXPECT_EQ(countOf(1017), 0u);
}

TEST_P(RoomRoad, ALostSessionIsOnlyLogged) {
    auto room = enter();
    ASSERT_TRUE(loggedIn(room));
    auto own = ownConnection();
    ASSERT_TRUE(own);
    service->signal(0)->closeConnection(own->id);
    ASSERT_TRUE(orvi::test::runUntil([&] { return countOf(1017) >= 1; }));
    EXPECT_EQ(records().back().second, "onSessionDisconnected");
    EXPECT_TRUE(screen->presentedViewController());
}

// A member who leaves while its link is down stays out of the room when the link returns: coming
// back in is the member's own single login, not a rejoin of the room it left.
TEST_P(RoomRoad, ALeaveDuringAnOutageIsNotUndoneWhenTheLinkReturns) {
    auto room = enter();
    ASSERT_TRUE(loggedIn(room));
    service->killSignal(0);
    // Waits until the client itself has noticed the outage. Leaving earlier would test an ordinary
    // leave over a link still thought to be up.
    ASSERT_TRUE(orvi::test::runUntil([&] { return !users->isLogin(); }));
    ASSERT_TRUE(leave(room));
    EXPECT_EQ(events(), (std::vector<std::string>{"closedRoom", "completion"}));
    EXPECT_FALSE(users->loginRoomSdkId().has_value()) << "the SDK would rejoin the room left";

    // A baseline, as the first visit has already sent one add request. After the link returns the
    // count may grow by exactly one; a rejoin of the old room would make it two.
    const auto logins = requestsTo("/room/user/add.do");
    service->restartSignal(0);
    ASSERT_TRUE(orvi::test::runUntil([&] { return connectManager->isConnect(); }));
    auto again = enter();
    ASSERT_TRUE(loggedIn(again));
    EXPECT_EQ(requestsTo("/room/user/add.do") - logins, 1u);
    ASSERT_TRUE(leave(again));
}

}  // namespace

namespace {

// Counts the entries of a directory. Listing the process's own descriptors opens one more for the
// listing itself, but that one is in the count before and the count after, so the comparison still
// holds.
size_t entries(const char* dir) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// Threads the global pool keeps once started: its base threads and its supervisor.
size_t residentPoolThreads() {
    // The core count is held between 2 and 8, plus one supervisor: 16 cores give 9 and a single
    // core gives 3. hardware_concurrency may return 0 when the number is unknown, which also gives
    // 3.
    return static_cast<size_t>(std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 8)) + 1;
}

TEST_P(RoomRoad, LeavingReleasesEverythingTheRoomHeld) {
    ASSERT_TRUE(connect());  // the link is up before the entry and stays up after it
    orvi::test::runUntil([] { return false; }, 0.2);
    // A first visit opens the connections the HTTP client keeps for later requests (to the
    // signalling service and the collector; both ends live in this process).
    {
        auto first = enter();
        ASSERT_TRUE(loggedIn(first));
        ASSERT_TRUE(leave(first));
    }
    orvi::test::runUntil([] { return false; }, 0.2);
    // Taken after the first visit, so connections kept open for reuse belong to the baseline and
    // are not mistaken for something the second visit left behind.
    const size_t fdsBefore = entries("/proc/self/fd");
    const size_t threadsBefore = entries("/proc/self/task");

    std::weak_ptr<TestRoom> weak;
    {
        auto room = enter();
        weak = room;
        ASSERT_TRUE(loggedIn(room));
        // Makes sure the sampler has really produced something before the leave. Otherwise its
        // clean end would be checked on a sampler that never ran.
        ASSERT_TRUE(orvi::test::runUntil([&] { return !room->pingSamples().empty(); }));
        ASSERT_TRUE(leave(room));
    }
    // The test's own strong pointer went with the block above, so from here on a live controller
    // means that a timer, a queued task or a callback still holds it.
    ASSERT_TRUE(orvi::test::runUntil([&] { return weak.expired(); }))
        << "something still holds the controller";
    EXPECT_FALSE(platform::Application::shared().isIdleTimerDisabled());
    EXPECT_TRUE(connectManager->isConnect());
    EXPECT_TRUE(orvi::test::runUntil([&] { return entries("/proc/self/fd") <= fdsBefore; }, 5))
        << entries("/proc/self/fd") << " descriptors, " << fdsBefore << " before the entry";
    // Pool threads may have started during the visit and stay on, so they are allowed for: with a
    // baseline of 20 and 8 cores, up to 29 pass. The wait gives ending threads time to go.
    EXPECT_TRUE(orvi::test::runUntil(
        [&] { return entries("/proc/self/task") <= threadsBefore + residentPoolThreads(); }, 10))
        << entries("/proc/self/task") << " threads, " << threadsBefore << " before the entry";

    // The signalling link's watchdog reads the same clock: stop it before time jumps.
    connectManager->disconnect();

    {
        orvi::loopback::VirtualClockScope clock;
        const auto before = types();
        // Sixty steps of one second rather than one jump, so that a repeating timer left behind
        // would get its turns and write records that change the list.
        for (int i = 0; i < 60; ++i) clock.advance(1.0);
        EXPECT_EQ(types(), before) << "a timer or sampler of the room still runs";
    }
}

TEST_P(RoomRoad, AFacadeThatNeverAnswersIsEndedByTheBound) {
    auto room = enter();
    ASSERT_TRUE(loggedIn(room));
    // Two published streams: the facade's stop finds no single one and answers nothing.
    auto facade = OrviMediaManager::sharedInstance();
    for (int i = 0; i < 2; ++i) {
        orvi::test::Outcome<std::shared_ptr<OrviStatus>> published;
        facade->publishStreamWith(kRoom, published.receipt());
        ASSERT_TRUE(published.wait()) << published.error.value_or("");
    }
    // Installed after the login and the publishing, which ran on real time. From here the leave's
    // bound passes only when the test advances the clock, so the wait below cannot trigger it.
    orvi::loopback::VirtualClockScope clock;
    bool done = false;
    room->logoutRoom([&] { done = true; });
    orvi::test::runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(done);
    EXPECT_EQ(requestsTo("/room/user/delete.do"), 0u) << "the logout waits for the stop";
    clock.advance(orvi::RoomTimings::current().leaveStepBoundSeconds);
    ASSERT_TRUE(orvi::test::runUntil([&] { return done; }));
    // The logout's call goes out as the bound ends the leave, which does not wait for it to arrive.
    EXPECT_TRUE(orvi::test::runUntil([&] { return requestsTo("/room/user/delete.do") == 1u; }));
    EXPECT_EQ(countOf(1012), 1u);
}

TEST_P(RoomRoad, StepsThatNeverAnswerShareTheLeavesOneDeadline) {
    auto room = enter();
    ASSERT_TRUE(loggedIn(room));
    auto facade = OrviMediaManager::sharedInstance();
    for (int i = 0; i < 2; ++i) {  // the stop of publishing answers nothing (see above)
        orvi::test::Outcome<std::shared_ptr<OrviStatus>> published;
        facade->publishStreamWith(kRoom, published.receipt());
        ASSERT_TRUE(published.wait()) << published.error.value_or("");
    }
    Reply silent = Reply::json({{"errorcode", 0}});
    // The reply would report success, but it comes far later than the test waits. To the leave,
    // the logout is a step that does not answer.
    silent.delaySeconds = 60;  // the room logout answers nothing either (cut short when the service stops)
    service->http(0)->on("*", "/room/user/delete.do", silent);
    orvi::loopback::VirtualClockScope clock;
    bool done = false;
    room->logoutRoom([&] { done = true; });
    orvi::test::runUntil([] { return false; }, 0.3);
    // One single advance has to end the leave although two steps are silent. If the logout started
    // a bound of its own after the stop timed out, it would still be waiting and done would stay
    // false.
    clock.advance(orvi::RoomTimings::current().leaveStepBoundSeconds);
    ASSERT_TRUE(orvi::test::runUntil([&] { return done; }));
    EXPECT_EQ(countOf(1012), 1u);
    // Ended by the leave's deadline, not by the HTTP client giving up on the logout later.
    std::vector<std::string> logoutErrors;
    // Collects the messages of the 1004 records. There must be exactly one, and its text tells the
    // leave's deadline apart from a failure reported by the HTTP client.
    for (const auto& [type, msg] : records())
        if (type == 1004) logoutErrors.push_back(msg);
    ASSERT_EQ(logoutErrors.size(), 1u);
    EXPECT_NE(logoutErrors[0].find("room logout timed out"), std::string::npos)
        << logoutErrors[0] << ": each step waited a bound of its own";
}

}  // namespace

namespace {

TEST(RoomNetworkStatus, ReachabilityFlagsMapToTheRoomsStatuses) {
    using Flags = platform::ReachabilityFlags;
    // In the last case the network is reachable but a connection would first have to be set up.
    // The room treats that as not reachable, so the reachable flag alone does not decide the
    // status.
    const std::pair<Flags, int32_t> cases[] = {
        {Flags::none(), OVBaseLiveViewController::kNotReachable},
        {Flags::wifi(), OVBaseLiveViewController::kWifi},
        {Flags::wwan(), OVBaseLiveViewController::kCellular},
        {Flags{.reachable = true, .connectionRequired = true}, OVBaseLiveViewController::kNotReachable},
    };
    for (const auto& [flags, status] : cases)
        EXPECT_EQ(OVBaseLiveViewController::networkStatus(flags), status);
}

}  // namespace
