// The role controllers playing the other members' streams, on the loopback services with real
// streams from driven members: which streams a sync and a later status push play (the media
// service sees the play requests, in order), what a played stream shows, the stop on a status
// delete, the 2 s retry on the virtual clock that ends once the status is gone, the shared-media
// window's stored place, and the tile place kept for a member who comes back.
#include "live/roles/AssitantInteractiveViewController.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/room/LayoutRecords.h"
#include "live/tests/LiveRoomFixture.h"
#include "media/MediaLinkDatagram.h"
#include "media/OVRTCVideoView.h"
#include "media/OrviMediaManager.h"
#include "media/V3_MediaManager.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Device.h"
#include "testing/loopback/StreamPublisher.h"
#include "ui/tests/ViewSnapshot.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

namespace ml = orvi::medialink;
using orvi::test::recordsOf;
using orvi::test::RoomMember;
using orvi::test::runUntil;
using orvi::test::StreamPublisher;
using platform::Json;

constexpr int kTeacher = 1, kStudent = 2, kAssistant = 3, kListener = 4;
// The signed-in member's user id (the room tests' session).
constexpr const char* kOwnId = "42";

// The two roles whose playing shares a behaviour.
struct RoleCase {
    const char* name;
    int role;
};
constexpr RoleCase kTeacherAndStudent[] = {{"teacher", kTeacher}, {"student", kStudent}};

// Whether a tile shows its stream's decoded picture: the test publisher's grey (its moving bar aside) at most
// points of the upper half of the tile's video area, where no name bar lies. A black area, an avatar or a
// name label do not count.
bool showsPicture(const orvi::ViewSnapshot& shot, const platform::View& root, const OVLiveSubView& tile) {
    const auto& area = tile.contentView();
    if (!area || area->isHidden()) return false;
    platform::Rect r = area->convertRectTo(area->bounds(), &root);
    const platform::Rect shown = tile.convertRectTo(tile.bounds(), &root);
    const double x0 = std::max(r.x(), shown.x()), x1 = std::min(r.x() + r.width(), shown.x() + shown.width());
    const double y0 = std::max(r.y(), shown.y());
    const double y1 = y0 + (std::min(r.y() + r.height(), shown.y() + shown.height()) - y0) / 2;
    if (x1 <= x0 || y1 <= y0) return false;
    int grey = 0, points = 0;
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 5; ++j) {
            const auto c = shot.colorAt({x0 + (x1 - x0) * (i + 0.5) / 10, y0 + (y1 - y0) * (j + 0.5) / 5});
            const double high = std::max({c.r, c.g, c.b}), low = std::min({c.r, c.g, c.b});
            ++points;
            if (high - low <= 0.06 && low >= 0.25 && high <= 0.5) ++grey;
        }
    }
    return grey * 10 >= points * 6;
}

// A role controller whose own start in the room only fills the member-state list: each test
// starts the plays itself.
template <class Role>
class Probe : public Role {
public:
    using Role::Role;
    void loginSuccess(const std::optional<Room>&) override {
        this->updateUserStatuList();
        ++logins;
    }
    int logins = 0;
};
using Teacher = Probe<TeacherInteractiveViewController>;
using Student = Probe<StudentInteractiveViewController>;
using Assistant = Probe<AssitantInteractiveViewController>;
using Listener = Probe<ListenerInteractiveViewController>;

class RolePlaying : public orvi::test::LiveRoomTest {
protected:
    void SetUp() override {
        LiveRoomTest::SetUp();
        ASSERT_TRUE(orvi::test::roomTestSession().saveRoot());
        platform::Device::current().setModelIdentifier("x86_64");
    }

    template <class Room>
    std::shared_ptr<Room> enter(int role) {
        RoomControllerStart s = roleStart(role);
        // Every student and assistant is on stage from the login (D3: the streams of members on
        // stage play); the stage itself is tested in MemberStageTest.
        s.roomModel.auto_upstage = "2";
        // The class starts in ten minutes.
        const auto now = platform::Clock::shared().wallMs() / 1000;
        s.roomModel.course_chapter_start_time = now + 600;
        s.roomModel.course_chapter_end_time = now + 4200;
        auto room = std::make_shared<Room>(s);
        screen->presentViewController(room, false);
        EXPECT_TRUE(runUntil([&] { return room->logins > 0; }));
        room->view()->layoutIfNeeded();
        return room;
    }
    // The role's controller.
    std::shared_ptr<InteractiveViewController> enterAs(int role) {
        switch (role) {
            case kTeacher:
                return enter<Teacher>(role);
            case kAssistant:
                return enter<Assistant>(role);
            case kListener:
                return enter<Listener>(role);
            default:
                return enter<Student>(role);
        }
    }
    bool leave(const std::shared_ptr<InteractiveViewController>& room) {
        bool done = false;
        room->logoutRoom([&] { done = true; });
        return runUntil([&] { return done; });
    }

    // A driven member publishing a real stream; in a room, waits until this client knows its status.
    std::unique_ptr<StreamPublisher> publish(RoomMember& member, int role, const std::string& userId,
                                             int32_t content = StreamPublisher::kCameraContent) {
        auto stream = std::make_unique<StreamPublisher>(member, *servers, kRoom, role, userId);
        EXPECT_TRUE(stream->publish(content));
        if (OrviSDKManager::getUserManager()->isLogin()) {
            EXPECT_TRUE(runUntil([&] { return known(*stream); })) << userId << " never announced";
        }
        return stream;
    }
    static bool known(const StreamPublisher& stream) {
        for (const auto& s : OrviMediaManager::sharedInstance()->getStreamArr())
            if (s->stream_info.vid == stream.vid()) return true;
        return false;
    }
    static std::shared_ptr<OrviStatus> statusOf(const StreamPublisher& stream) {
        for (const auto& s : OrviMediaManager::sharedInstance()->getStreamArr())
            if (s->stream_info.vid == stream.vid()) return s;
        return nullptr;
    }
    // The video ids of the play requests the media service received, in order.
    std::vector<int64_t> playedVideoIds() const {
        std::vector<int64_t> ids;
        for (const auto& r : servers->requests())
            if (r.type == ml::kStartPlay) ids.push_back(r.json.value("r_v_sid", int64_t{-1}));
        return ids;
    }
    bool waitForPlays(size_t count) const {
        return runUntil([&] { return servers->requestCount(ml::kStartPlay) >= count; });
    }
    // Runs the main loop for a moment of real time, so that anything the room would still send
    // has been sent.
    static void settle(double seconds = 0.5) {
        runUntil([] { return false; }, seconds);
    }
    static bool playing(const StreamPublisher& stream) {
        return OrviMediaManager::sharedInstance()->isPlay(statusOf(stream));
    }
    static bool near(const platform::Rect& a, const platform::Rect& b) {
        // Frames are scaled from a sender's whole-point main-view size.
        return std::abs(a.origin.x - b.origin.x) < 1 && std::abs(a.origin.y - b.origin.y) < 1 &&
               std::abs(a.size.width - b.size.width) < 1 && std::abs(a.size.height - b.size.height) < 1;
    }
    static const OVUserSelectStatu* entryOf(const InteractiveViewController& room,
                                            const std::string& userId) {
        for (const auto& entry : room.userStatus)
            if (entry.userId() == userId) return &entry;
        return nullptr;
    }
};

INSTANTIATE_TEST_SUITE_P(Tcp, RolePlaying, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

// ---- The teacher ------------------------------------------------------------------------------------

TEST_P(RolePlaying, TeacherSyncPlaysOtherMembersCameraStreamsInOrderUpToTheLimit) {
    RoomMember t9(service->rooms(), kRoom, kTeacher, "t9"), s2(service->rooms(), kRoom, kStudent, "s2"),
        s3(service->rooms(), kRoom, kStudent, "s3"), a4(service->rooms(), kRoom, kAssistant, "a4"),
        s5(service->rooms(), kRoom, kStudent, "s5");
    auto teacher = publish(t9, kTeacher, "t9");      // a teacher: skipped
    auto student = publish(s2, kStudent, "s2");      // played
    auto shared = publish(s3, kStudent, "s3", 3);    // not a camera: skipped
    auto assistant = publish(a4, kAssistant, "a4");  // played
    auto beyond = publish(s5, kStudent, "s5");       // over the limit
    auto room = enter<Teacher>(kTeacher);
    ASSERT_TRUE(known(*beyond));
    room->maxInteractive = 2;

    room->newSynPlayStreams();
    ASSERT_TRUE(waitForPlays(2));
    ASSERT_TRUE(runUntil([&] { return room->interactiveView()->getStreamView("a4") != nullptr; }));
    settle();
    EXPECT_EQ(playedVideoIds(), (std::vector<int64_t>{student->vid(), assistant->vid()}));
    // Real media flows from the publishers to this client: Opus (120) and H.264 (127).
    EXPECT_TRUE(runUntil([&] {
        const auto relayed = servers->relayedRtpByPayloadType();
        return relayed.contains(120) && relayed.contains(127);
    }));
    EXPECT_EQ(std::ranges::count(recordsOf(643), "5 路流"), 1);
    for (const char* id : {"s2", "a4"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(room->interactiveView()->getStreamView(id));
        ASSERT_TRUE(entryOf(*room, id));
        EXPECT_TRUE(entryOf(*room, id)->hasStream);
    }
    EXPECT_FALSE(entryOf(*room, "s5")->hasStream);

    // Another sync asks for nothing that plays: only the stream the limit left out is new.
    room->maxInteractive = 1000;
    room->newSynPlayStreams();
    ASSERT_TRUE(waitForPlays(3));
    settle();
    EXPECT_EQ(playedVideoIds().back(), beyond->vid());
    EXPECT_EQ(servers->requestCount(ml::kStartPlay), 3U);
    ASSERT_TRUE(leave(room));
}

TEST_P(RolePlaying, TeacherPlaysLaterStreamsOfAnyKindButNotItsOwnCamera) {
    RoomMember own(service->rooms(), kRoom, kTeacher, kOwnId), t9(service->rooms(), kRoom, kTeacher, "t9"),
        s2(service->rooms(), kRoom, kStudent, "s2");
    auto room = enter<Teacher>(kTeacher);

    // Its own camera stream announced back, and a status of another tag: nothing is asked for.
    auto ownCamera = publish(own, kTeacher, kOwnId);
    const auto rtmp =
        t9.call("room/status/add.do", {{"tag", "rtmp"}, {"status_extend", R"({"aid":1,"vid":2})"}});
    ASSERT_EQ(rtmp.value("errorcode", -1), 0);
    // A status that is not JSON is refused without a request either.
    ASSERT_EQ(
        t9.call("room/status/add.do", {{"tag", "stream"}, {"status_extend", "{oops"}}).value("errorcode", -1),
        0);
    settle();
    EXPECT_EQ(servers->requestCount(ml::kStartPlay), 0U);

    // Any other stream: another teacher's camera, the own shared media, a student's camera; a
    // student's shared media is not played (shared media only from a member who commands, D3).
    auto other = publish(t9, kTeacher, "t9");
    auto ownShared = publish(own, kTeacher, kOwnId, 3);
    auto studentShared = publish(s2, kStudent, "s2", 3);
    auto studentCamera = publish(s2, kStudent, "s2");
    ASSERT_TRUE(waitForPlays(3));
    settle();
    auto ids = playedVideoIds();
    std::ranges::sort(ids);
    std::vector<int64_t> expected{other->vid(), ownShared->vid(), studentCamera->vid()};
    std::ranges::sort(expected);
    EXPECT_EQ(ids, expected);
    ASSERT_TRUE(runUntil([&] { return room->interactiveView()->getStreamView("s2") != nullptr; }));
    ASSERT_TRUE(leave(room));
}

// A play stop's reply is not waited for (the stream is gone locally at once), so a server that refuses the
// stop changes nothing the room sees: the tile goes and no failure is recorded.
TEST_P(RolePlaying, TeacherStatusDeleteStopsAndRemovesTheTileAlsoWhenTheServerRefusesTheStop) {
    struct Case {
        const char* name;
        bool stopRefused;
    } cases[] = {{"stop accepted", false}, {"stop refused", true}};
    RoomMember s2(service->rooms(), kRoom, kStudent, "s2");
    auto room = enter<Teacher>(kTeacher);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = publish(s2, kStudent, "s2");
        ASSERT_TRUE(runUntil([&] { return room->interactiveView()->getStreamView("s2") != nullptr; }));
        ASSERT_TRUE(entryOf(*room, "s2")->hasStream);
        const auto stops = servers->requestCount(ml::kStopPlay);
        const auto failures = recordsOf(1011).size();
        if (c.stopRefused) servers->scriptNext(ml::kStopPlay, {.result = -1});

        ASSERT_TRUE(stream->withdraw());
        EXPECT_TRUE(runUntil([&] { return !room->interactiveView()->getStreamView("s2"); }));
        // The stop leaves the link on its worker; nothing waits for it.
        EXPECT_TRUE(runUntil([&] { return servers->requestCount(ml::kStopPlay) == stops + 1; }));
        EXPECT_FALSE(entryOf(*room, "s2")->hasStream);
        EXPECT_EQ(recordsOf(1011).size(), failures);
    }
    ASSERT_TRUE(leave(room));
}

// ---- The followers ----------------------------------------------------------------------------------

TEST_P(RolePlaying, FollowerSyncPlaysTheTeacherFirstThenTheOthersUpToTheLimit) {
    RoomMember t1(service->rooms(), kRoom, kTeacher, "t1"), t8(service->rooms(), kRoom, kTeacher, "t8"),
        own(service->rooms(), kRoom, kStudent, kOwnId), s3(service->rooms(), kRoom, kStudent, "s3"),
        s5(service->rooms(), kRoom, kStudent, "s5"), s6(service->rooms(), kRoom, kStudent, "s6"),
        s7(service->rooms(), kRoom, kStudent, "s7");
    // In the room's order: the own stream and a student before the teacher.
    auto ownCamera = publish(own, kStudent, kOwnId);
    auto first = publish(s5, kStudent, "s5");
    auto teacherVideo = publish(t1, kTeacher, "t1");
    auto secondTeacherVideo = publish(t8, kTeacher, "t8");
    auto studentShared = publish(s3, kStudent, "s3", 3);
    auto teacherShared = publish(t1, kTeacher, "t1", 3);
    auto otherKind = publish(s7, kStudent, "s7", 5);
    auto second = publish(s6, kStudent, "s6");
    auto beyond = publish(s7, kStudent, "s7");
    auto room = enter<Student>(kStudent);
    ASSERT_TRUE(known(*beyond));
    room->maxInteractive = 2;

    room->synPlayStreams();
    ASSERT_TRUE(waitForPlays(4));
    settle();
    EXPECT_EQ(playedVideoIds(),
              (std::vector<int64_t>{teacherVideo->vid(), teacherShared->vid(), first->vid(), second->vid()}));
    EXPECT_EQ(std::ranges::count(recordsOf(643), "9 路流"), 1);
    // The teacher's shared media is in a window, the other streams in tiles.
    ASSERT_TRUE(runUntil([&] { return room->interactiveView()->getStreamView("s6") != nullptr; }));
    ASSERT_EQ(room->interactiveView()->getStreamFileView().size(), 1U);
    EXPECT_EQ(room->interactiveView()->getStreamFileView().front()->status()->stream_info.vid,
              teacherShared->vid());
    EXPECT_EQ(room->interactiveView()->getStreamViewArr().size(), 3U);
    EXPECT_FALSE(room->interactiveView()->getStreamView(kOwnId));
    room->view()->layoutIfNeeded();
    const auto tile = room->interactiveView()->getStreamView("s6");
    std::shared_ptr<webrtc::OVRTCVideoView> video;
    for (const auto& sub : tile->stream()->view->subviews())
        if (auto v = std::dynamic_pointer_cast<webrtc::OVRTCVideoView>(sub)) video = v;
    ASSERT_TRUE(video) << "the engine's render view in the tile";
    ASSERT_TRUE(runUntil([&] { return video->framesRendered() >= 2; }));
    settle();  // the latest picture is the view's contents
    orvi::ViewSnapshot shot(*window, "role-playing-follower-sync");
    EXPECT_TRUE(showsPicture(shot, *window, *tile));

    // A later sync adds only what is missing.
    room->maxInteractive = 1000;
    room->synPlayStreams();
    ASSERT_TRUE(waitForPlays(5));
    settle();
    EXPECT_EQ(playedVideoIds().back(), beyond->vid());
    EXPECT_EQ(servers->requestCount(ml::kStartPlay), 5U);
    ASSERT_TRUE(leave(room));
}

TEST_P(RolePlaying, FollowerPushRules) {
    RoomMember t1(service->rooms(), kRoom, kTeacher, "t1"), own(service->rooms(), kRoom, kStudent, kOwnId),
        s3(service->rooms(), kRoom, kStudent, "s3");
    auto room = enter<Listener>(kListener);
    auto view = room->interactiveView();
    view->setInteractiveUserType(1);
    // Any status, of any tag, re-evaluates the class status: shown while the teacher does not stream.
    view->hideRoomStatusView(true);
    const auto rtmp = t1.call("room/status/add.do", {{"tag", "rtmp"}, {"status_extend", "{}"}});
    ASSERT_EQ(rtmp.value("errorcode", -1), 0);
    ASSERT_TRUE(runUntil([&] { return !view->roomStatusView()->isHidden(); }));
    struct Case {
        const char* name;
        RoomMember* by;
        int role;
        const char* userId;
        int32_t content;
        bool played;
    } cases[] = {
        {"own camera", &own, kStudent, kOwnId, 2, false},
        {"a student's shared media", &s3, kStudent, "s3", 3, false},
        {"a teacher's camera", &t1, kTeacher, "t1", 2, true},
        {"a second teacher camera", &t1, kTeacher, "t1", 2, true},
        {"a student's other content type", &s3, kStudent, "s3", 7, true},
        {"the own stream of another content type", &own, kStudent, kOwnId, 7, true},
    };
    std::vector<std::unique_ptr<StreamPublisher>> streams;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plays = servers->requestCount(ml::kStartPlay);
        streams.push_back(publish(*c.by, c.role, c.userId, c.content));
        if (c.played) {
            ASSERT_TRUE(waitForPlays(plays + 1));
            EXPECT_EQ(playedVideoIds().back(), streams.back()->vid());
        } else {
            settle();
            EXPECT_EQ(servers->requestCount(ml::kStartPlay), plays);
        }
    }
    // The teacher streams now: deleting the "rtmp" status hides the page, and plays or stops nothing.
    const auto plays = servers->requestCount(ml::kStartPlay);
    ASSERT_TRUE(t1.call("room/status/delete.do", {{"status_id", rtmp.value("status_id", "")}})
                    .value("errorcode", -1) == 0);
    ASSERT_TRUE(runUntil([&] { return view->roomStatusView()->isHidden(); }));
    settle();
    EXPECT_EQ(servers->requestCount(ml::kStartPlay), plays);
    EXPECT_EQ(servers->requestCount(ml::kStopPlay), 0U);
    ASSERT_TRUE(leave(room));
}

TEST_P(RolePlaying, FollowerDeleteStopsOnlyAPlayingStreamAndAlwaysClearsHasStream) {
    RoomMember t1(service->rooms(), kRoom, kTeacher, "t1"), s2(service->rooms(), kRoom, kStudent, "s2");
    auto room = enter<Assistant>(kAssistant);
    auto camera = publish(s2, kStudent, "s2");
    auto shared = publish(t1, kTeacher, "t1", 3);
    auto view = room->interactiveView();
    ASSERT_TRUE(runUntil([&] { return view->getStreamView("s2") && !view->getStreamFileView().empty(); }));

    // A playing camera stream: stopped, its tile gone.
    ASSERT_TRUE(camera->withdraw());
    ASSERT_TRUE(runUntil([&] { return !view->getStreamView("s2"); }));
    EXPECT_TRUE(runUntil([&] { return servers->requestCount(ml::kStopPlay) == 1U; }));
    EXPECT_FALSE(entryOf(*room, "s2")->hasStream);

    // The teacher's shared media: its window goes.
    ASSERT_TRUE(shared->withdraw());
    ASSERT_TRUE(runUntil([&] { return view->getStreamFileView().empty(); }));
    EXPECT_TRUE(runUntil([&] { return servers->requestCount(ml::kStopPlay) == 2U; }));

    // A stream that does not play (the media service refuses it): no stop, hasStream cleared.
    servers->setScript(ml::kStartPlay, {.result = -1});
    auto refused = publish(s2, kStudent, "s2");
    ASSERT_TRUE(waitForPlays(3));
    ASSERT_TRUE(runUntil([&] { return !playing(*refused); }));
    settle();
    const auto stops = servers->requestCount(ml::kStopPlay);
    for (auto& entry : room->userStatus)
        if (entry.userId() == "s2") entry.hasStream = true;
    ASSERT_TRUE(refused->withdraw());
    ASSERT_TRUE(runUntil([&] { return !entryOf(*room, "s2")->hasStream; }));
    settle();
    EXPECT_EQ(servers->requestCount(ml::kStopPlay), stops);
    ASSERT_TRUE(leave(room));
}

// ---- Both ----------------------------------------------------------------------------------------

// A failed play is asked for again every 2 s; once its status is deleted the retries end.
TEST_P(RolePlaying, RetriesEveryTwoSecondsUntilTheStatusIsDeleted) {
    RoomMember s2(service->rooms(), kRoom, kStudent, "s2");
    for (const auto& c : kTeacherAndStudent) {
        SCOPED_TRACE(c.name);
        servers->clearRecords();
        auto room = enterAs(c.role);
        servers->setScript(ml::kStartPlay, {.result = -1});
        platform::ScopedLogCapture log;
        // Every failed attempt, also one the media facade refuses without asking the media
        // service, is logged.
        auto attempts = [&] {
            size_t n = 0;
            for (const auto& line : log.sink().lines())
                if (line.text.starts_with("play of ")) ++n;
            return n;
        };
        {
            orvi::loopback::VirtualClockScope clock;
            auto stream = publish(s2, kStudent, "s2");
            ASSERT_TRUE(waitForPlays(1));
            // The failure's log line and its retry's timer come in one step on the main thread.
            ASSERT_TRUE(runUntil([&] { return attempts() >= 1 && !playing(*stream); }));
            clock.advance(1.9);
            settle(0.2);
            EXPECT_EQ(servers->requestCount(ml::kStartPlay), 1U) << "not before 2 s";
            clock.advance(0.1);
            ASSERT_TRUE(waitForPlays(2));
            ASSERT_TRUE(runUntil([&] { return attempts() >= 2 && !playing(*stream); }));

            ASSERT_TRUE(stream->withdraw());
            ASSERT_TRUE(runUntil([&] { return !known(*stream); }));
            const auto failed = attempts();
            EXPECT_EQ(failed, 2U);
            for (int i = 0; i < 3; ++i) {
                clock.advance(2.0);
                settle(0.2);
            }
            EXPECT_EQ(servers->requestCount(ml::kStartPlay), 2U);
            EXPECT_EQ(attempts(), failed) << "no attempt once the status is gone";
        }
        servers->setScript(ml::kStartPlay, {});
        ASSERT_TRUE(leave(room));
    }
}

TEST_P(RolePlaying, SharedMediaWindowPlacedAtOnceByTheAssistantASecondLaterByTheOthers) {
    struct Case {
        const char* name;
        int role;
        bool atOnce;
    } cases[] = {
        {"assistant", kAssistant, true}, {"student", kStudent, false}, {"listener", kListener, false}};
    RoomMember t1(service->rooms(), kRoom, kTeacher, "t1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto room = enterAs(c.role);
        auto view = room->interactiveView();
        const auto size = view->bounds().size;
        OVFileViewMoveModel place;
        place.ID = OVNewInteractiveView::kSharedMediaID;
        place.x = 100;
        place.y = 50;
        place.width = 400;
        place.height = 225;
        place.pWidth = static_cast<int32_t>(size.width);
        place.pHeight = static_cast<int32_t>(size.height);
        OVSnapShotModel stored;
        stored.message = orvi::layoutRecordJSON(place).dump();
        room->docPosArr = {stored};

        std::unique_ptr<StreamPublisher> shared;
        {
            orvi::loopback::VirtualClockScope clock;
            shared = publish(t1, kTeacher, "t1", 3);
            ASSERT_TRUE(runUntil([&] { return !view->getStreamFileView().empty(); }));
            const auto window = view->getStreamFileView().front();
            const platform::Rect target{100, 50, 400, 225};
            EXPECT_EQ(near(window->frame(), target), c.atOnce);
            clock.advance(0.99);
            platform::RunLoop::main().drain();
            EXPECT_EQ(near(window->frame(), target), c.atOnce);
            clock.advance(0.01);
            platform::RunLoop::main().drain();
            EXPECT_TRUE(near(window->frame(), target));
        }
        ASSERT_TRUE(shared->withdraw());
        ASSERT_TRUE(leave(room));
    }
}

// A member who dropped out and comes back, with a new stream, gets the kept tile place back.
TEST_P(RolePlaying, KeptTilePlaceRestoredWhenTheMemberPlaysAgain) {
    RoomMember s2(service->rooms(), kRoom, kStudent, "s2");
    for (const auto& c : kTeacherAndStudent) {
        SCOPED_TRACE(c.name);
        auto room = enterAs(c.role);
        auto view = room->interactiveView();
        auto earlier = publish(s2, kStudent, "s2");
        ASSERT_TRUE(runUntil([&] { return view->getStreamView("s2") != nullptr; }));
        // The tile was moved out to a free place; then the member leaves and its tile is kept.
        const auto size = view->bounds().size;
        const auto place =
            orvi::test::freeTilePlace(V3_MediaManager::getStreamKey(earlier->aid(), earlier->vid()), size);
        view->videoMove(place, false);
        room->checkOffLineUser(User{s2.sessionId(), kRoom, orvi::test::userExtend(kStudent, "s2"), ""}, 0,
                               nullptr);
        ASSERT_EQ(room->videoViewRecordArr.size(), 1U);
        ASSERT_TRUE(earlier->withdraw());
        ASSERT_TRUE(runUntil([&] { return !view->getStreamView("s2"); }));

        auto again = publish(s2, kStudent, "s2");
        ASSERT_TRUE(runUntil([&] { return view->getStreamView("s2") != nullptr; }));
        const auto tile = view->getStreamView("s2");
        EXPECT_EQ(tile->stream()->stream_info.vid, again->vid());
        EXPECT_TRUE(near(tile->frame(), {300, 120, 160, 90}));
        EXPECT_TRUE(room->videoViewRecordArr.empty());
        ASSERT_TRUE(again->withdraw());
        ASSERT_TRUE(leave(room));
    }
}

// A member back after a drop announces the publication it kept from its new session, while this
// room still plays it in the tile from before the drop: the tile follows the new status, the member
// is on stage again, and the new status's end takes the tile.
TEST_P(RolePlaying, AStreamAnnouncedAgainFromANewSessionKeepsItsTileUntilThatStatusEnds) {
    RoomMember s2(service->rooms(), kRoom, kStudent, "s2");
    for (const auto& c : kTeacherAndStudent) {
        SCOPED_TRACE(c.name);
        auto room = enterAs(c.role);
        auto view = room->interactiveView();
        auto kept = publish(s2, kStudent, "s2");
        ASSERT_TRUE(runUntil([&] { return view->getStreamView("s2") != nullptr; }));
        const auto tile = view->getStreamView("s2");
        const auto before = statusOf(*kept);
        const auto shown = tile->stream()->view;
        for (auto& entry : room->userStatus)
            if (entry.userId() == "s2") entry.hasStream = false;

        RoomMember back(service->rooms(), kRoom, kStudent, "s2");
        auto reply =
            back.call("room/status/add.do", {{"tag", "stream"}, {"status_extend", before->status_extend}});
        ASSERT_EQ(reply.value("errorcode", -1), 0) << reply.dump();
        ASSERT_TRUE(runUntil([&] { return tile->stream()->session_id == back.sessionId(); }));
        EXPECT_EQ(view->getStreamView("s2"), tile);
        EXPECT_EQ(tile->stream()->view, shown) << "the tile keeps showing the play";
        EXPECT_TRUE(entryOf(*room, "s2")->hasStream);

        for (const auto& s : OrviMediaManager::sharedInstance()->getStreamArr())
            if (s->session_id == back.sessionId())
                back.call("room/status/delete.do", {{"status_id", s->status_id}});
        ASSERT_TRUE(runUntil([&] { return !view->getStreamView("s2"); }));
        EXPECT_FALSE(tile->superview());
        ASSERT_TRUE(kept->withdraw());
        ASSERT_TRUE(leave(room));
    }
}

}  // namespace
