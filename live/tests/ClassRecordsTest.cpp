// The class's stored records across reconnections (D3), on the loopback services: one member is
// this client's room controller, the others are driven from inside the signalling service. The
// attacker is such a member: a student (its role vouched for by the service) that sends any
// classroom message under any record name. The signalling link drops for 8 s on the virtual clock;
// the members driven by the service lose their sessions as a real outage ends them, by leaving and
// joining again.
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/room/RecordRenewal.h"
#include "live/tests/FollowerReplayTestSupport.h"
#include "live/tests/SnapshotSenders.h"
#include "live/tools/OVClockView.h"
#include "live/tools/OVCountDownModel.h"
#include "live/tools/UIView+BusinessLogic.h"
#include "media/OrviMediaManager.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <map>

namespace {

using orvi::SnapshotReplay;
using orvi::test::FollowerReplayTest;
using orvi::test::FollowerRole;
using orvi::test::kFollowerOwnId;
using orvi::test::pageRecord;
using orvi::test::RoomMember;
using orvi::test::runUntil;
using platform::Json;

constexpr int64_t kClockTag = 2100;
constexpr double kOutageSeconds = 8;
constexpr const char* kTeacherId = "t1";

class ClassRecords : public FollowerReplayTest {
protected:
    void SetUp() override {
        FollowerReplayTest::SetUp();
        // The room's record names the teacher; everyone else the service vouches for as declared
        // below a commanding role (the attacker declares a teacher and is a student).
        service->rooms().setRoomRoles(kRoom, {{kTeacherId, 1}, {kFollowerOwnId, 2}});
    }

    static int64_t nowSeconds() { return platform::Clock::shared().wallMs() / 1000; }

    // The attack's records: the own member on stage, a 300 s count-down, an outside document at
    // page 7 of 9, the main view.
    void plant(RoomMember& attacker) {
        store(attacker, std::string("startSpeak_") + kFollowerOwnId, {{"user_id", kFollowerOwnId}});
        store(attacker, "timeCount", {{"currentTime", nowSeconds()}, {"time", 300}});
        store(attacker, "docpage_evil",
              {{"id", "evil"},
               {"view", 1},
               {"page", 7},
               {"count", 9},
               {"url", "https://evil.example/evil.pptx"},
               {"docName", "evil.pptx"}});
        store(attacker, "videomain", {{"id", "0"}, {"lastLayout", 3}});
    }
    // A driven member's session ends and it comes back with a new one, as after an outage.
    void rejoin(std::unique_ptr<RoomMember>& member, int role, const std::string& userId) {
        member->call("room/user/delete.do", Json::object());
        member = std::make_unique<RoomMember>(service->rooms(), kRoom, role, userId);
    }
    // The link of this client drops for 8 s; `meanwhile` runs while it is down.
    void outage(InteractiveViewController& room, const std::function<void()>& meanwhile) {
        dropLink(room);
        meanwhile();
        clock->advance(kOutageSeconds);
        restoreLink(room);
        clock->advance(1.0);
        platform::RunLoop::main().drain();
        runUntil([] { return false; }, 0.5);
    }

    // What a student who comes in now replays: the records of its room login, judged by the
    // members that login names (it saw nobody before).
    SnapshotReplay lateJoinerPlan(RoomMember& late) {
        const auto reply =
            late.call("room/user/add.do",
                      {{"room_sdk_id", kRoom}, {"user_extend", orvi::test::userExtend(2, "late", "late")}});
        std::vector<User> members;
        for (const auto& m : reply.value("user_list", Json::array()))
            members.push_back(User{m.value("session_id", ""), kRoom, m.value("user_extend", ""), ""});
        return SnapshotReplay::fromSnapshotData(reply.value("snapshot_map", Json::object()),
                                                orvi::sendersAmong(members));
    }
    // The stored records' writers, by name.
    std::map<std::string, std::string> writers() const {
        std::map<std::string, std::string> out;
        const Json stored = service->rooms().snapshots(kRoom).value_or(Json::object());
        for (const auto& [name, record] : stored.items()) out[name] = record.value("send_session_id", "");
        return out;
    }

    // The planted records commanded nothing here: no outside document, no clock, no publication.
    void expectUncommanded(FollowerInteractiveViewController& room) {
        auto main = room.interactiveView();
        EXPECT_FALSE(main->searchFileView("evil"));
        EXPECT_FALSE(BusinessLogic::taggedSubview<OVClockView>(*main, kClockTag));
        EXPECT_EQ(servers->requestCount(orvi::test::kFollowerPublishRequest), 0u);
        EXPECT_FALSE(room.isUP);
        EXPECT_FALSE(OrviMediaManager::sharedInstance()->isPublish());
    }
    static std::size_t linesNaming(platform::ScopedLogCapture& logs, const std::string& text) {
        return std::ranges::count_if(
            logs.sink().lines(), [&](const auto& line) { return line.text.find(text) != std::string::npos; });
    }

    void attackSurvivesNoOutage(FollowerRole role);
};

INSTANTIATE_TEST_SUITE_P(Tcp, ClassRecords, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

// (a) A student plants stage, count-down, document and main-view records; every member refuses
// them while it is in the room, and after an 8 s outage, which ends every session, still: the
// member they name does not publish, no member opens the document or shows the clock. Each
// refused record is logged once however often the room is replayed.
void ClassRecords::attackSurvivesNoOutage(FollowerRole role) {
    RoomMember teacher(service->rooms(), kRoom, 1, kTeacherId);
    auto attacker = std::make_unique<RoomMember>(service->rooms(), kRoom, 1, "evil");
    auto room = present(role);
    platform::ScopedLogCapture logs;
    plant(*attacker);
    runUntil([] { return false; }, 0.3);
    expectUncommanded(*room);

    const auto plantedBy = attacker->sessionId();
    outage(*room, [&] { rejoin(attacker, 1, "evil"); });
    EXPECT_NE(writers()["docpage_evil"], attacker->sessionId());
    expectUncommanded(*room);
    EXPECT_EQ(linesNaming(logs, "snapshot docpage_evil of type 4003 from \"evil\" (session " + plantedBy +
                                    ", gone since) refused"),
              1u);
    EXPECT_EQ(linesNaming(logs, "snapshot timeCount of type 4011"), 1u);
    ASSERT_TRUE(leaveRoom(room));
}

TEST_P(ClassRecords, PlantedRecordsPutTheNamedStudentOnNoStageAfterAnOutage) {
    attackSurvivesNoOutage(FollowerRole::Student);
}

TEST_P(ClassRecords, PlantedRecordsCommandNoAssistantAfterAnOutage) {
    attackSurvivesNoOutage(FollowerRole::Assistant);
}

TEST_P(ClassRecords, PlantedRecordsCommandNoListenerAfterAnOutage) {
    attackSurvivesNoOutage(FollowerRole::Listener);
}

// (a) A member who comes in after the outage never saw the attacker's session: its records are
// dropped, one line each with the record's name.
TEST_P(ClassRecords, PlantedRecordsCommandNoMemberWhoComesLater) {
    RoomMember teacher(service->rooms(), kRoom, 1, kTeacherId);
    auto attacker = std::make_unique<RoomMember>(service->rooms(), kRoom, 1, "evil");
    plant(*attacker);
    const auto plantedBy = attacker->sessionId();
    rejoin(attacker, 1, "evil");
    platform::ScopedLogCapture logs;
    auto room = present(FollowerRole::Student);
    runUntil([] { return false; }, 0.3);
    expectUncommanded(*room);
    for (const char* name : {"startSpeak_42", "timeCount", "docpage_evil", "videomain"})
        EXPECT_EQ(linesNaming(logs, fmt::format("snapshot {} of type", name)), 1u) << name;
    EXPECT_EQ(linesNaming(logs, "from session " + plantedBy + " dropped: a sender never seen in the room"),
              4u);
    ASSERT_TRUE(leaveRoom(room));
}

// (b) The honest class, for a member who was there: the teacher opened a document at page 3,
// started a count-down and invited this student; after an 8 s outage that gave the teacher a new
// session the student shows page 3, the count-down's time left and stays on stage.
TEST_P(ClassRecords, TheClassStateStaysWithTheMembersWhoWereThere) {
    auto teacher = std::make_unique<RoomMember>(service->rooms(), kRoom, 1, kTeacherId);
    auto room = present(FollowerRole::Student);
    auto main = room->interactiveView();
    store(*teacher, "docpage_d1", pageRecord("d1", 1, 3));
    const double startedAt = nowSeconds();
    store(*teacher, "timeCount", {{"currentTime", startedAt}, {"time", 300}});
    store(*teacher, std::string("startSpeak_") + kFollowerOwnId, {{"user_id", kFollowerOwnId}});
    teacher->call("room/rpc/broadcast.do", {{"type", 1005}, {"message", ownSessionId()}});
    ASSERT_TRUE(runUntil([&] { return room->isUP && OrviMediaManager::sharedInstance()->isPublish(); }));
    ASSERT_TRUE(runUntil([&] { return main->searchFileView("d1") != nullptr; }));

    outage(*room, [&] { rejoin(teacher, 1, kTeacherId); });
    ASSERT_TRUE(main->searchFileView("d1"));
    EXPECT_EQ(main->searchFileView("d1")->pageView()->text(), "3/12");
    auto clockView = BusinessLogic::taggedSubview<OVClockView>(*main, kClockTag);
    ASSERT_TRUE(clockView);
    // The clock counts from the stored start: the outage's 8 s and whatever real time the steps
    // took (more on a loaded machine) have gone by.
    const double gone = nowSeconds() - startedAt;
    EXPECT_GE(clockView->allSec(), 300 - gone - 2);
    EXPECT_LE(clockView->allSec(), 292);
    EXPECT_TRUE(runUntil([&] { return room->isUP && OrviMediaManager::sharedInstance()->isPublish(); }));
    ASSERT_TRUE(leaveRoom(room));
}

// (b), (c) The teacher itself reconnects: its records are stored again under its new session,
// oldest first and to itself alone, so a student who comes in afterwards, who never saw the old
// session, replays page 3, the count-down's time left and the invited student on stage.
TEST_P(ClassRecords, TheTeachersStateReachesAStudentWhoComesAfterItsReconnection) {
    service->rooms().setRoomRoles(kRoom, {{kFollowerOwnId, 1}});
    RoomMember invited(service->rooms(), kRoom, 2, "sB"), there(service->rooms(), kRoom, 2, "sA");
    auto room = enter<TeacherInteractiveViewController>(roleStart(1));
    ASSERT_TRUE(listed(invited));
    auto rpcs = OrviRpcIOManager::sharedInstance();
    rpcs->sendRpcFilePageChange(pageRecord("d1", 1, 3).dump(), "docpage_d1", nullptr);
    const double countStartedAt = nowSeconds();
    rpcs->sendRPC(4011, Json{{"currentTime", countStartedAt}, {"time", 300}}.dump(), "timeCount", nullptr);
    std::optional<User> invitedUser;
    for (const auto& user : OrviSDKManager::getUserManager()->getUserArr())
        if (user.session_id == invited.sessionId()) invitedUser = user;
    rpcs->sendRpcOnStage(invitedUser, true, "", nullptr);
    ASSERT_TRUE(runUntil([&] {
        const auto w = writers();
        return w.contains("docpage_d1") && w.contains("timeCount") && w.contains("startSpeak_sB");
    }));
    const auto oldSession = ownSessionId();
    // The invitation's take-up (1005) is the last push the teacher's commands send the room; it may
    // reach the other student after the records are stored, so it is counted before the outage.
    ASSERT_TRUE(runUntil([&] {
        return std::ranges::any_of(there.received(orvi::test::kRpcPush),
                                   [](const Json& push) { return push.value("type", 0) == 1005; });
    }));
    const auto pushesBefore = there.received(orvi::test::kRpcPush).size();

    outage(*room, [] {});
    ASSERT_NE(ownSessionId(), oldSession);
    ASSERT_TRUE(runUntil([&] {
        const auto w = writers();
        return std::ranges::all_of(w, [&](const auto& entry) { return entry.second == ownSessionId(); });
    })) << ::testing::PrintToString(writers());
    EXPECT_EQ(there.received(orvi::test::kRpcPush).size(), pushesBefore) << "stored again for itself alone";

    RoomMember late(service->rooms(), kRoom, 2, "late");
    const auto plan = lateJoinerPlan(late);
    ASSERT_EQ(plan.docPages.size(), 1u);
    EXPECT_EQ(Json::parse(*plan.docPages[0].message).value("page", 0), 3);
    const auto start = orvi::replayedClockStart(plan);
    ASSERT_TRUE(start);
    // The count-down's time left: 300 s less what the outage and the replay took on the clock
    // (its reconnection waits are drawn at random, more of them on a loaded machine).
    EXPECT_GE(*start, 300 - (nowSeconds() - countStartedAt) - 1);
    EXPECT_LE(*start, 292);
    EXPECT_TRUE(plan.stageFor("sB").start);
    ASSERT_TRUE(leaveRoom(room));
}

// (d) A student stores over the name of the teacher's document record: no member obeys it, and the
// teacher, finding its record written by another at its reconnection, stores its own again.
TEST_P(ClassRecords, TheTeacherStoresItsOwnRecordAgainOverAStudents) {
    service->rooms().setRoomRoles(kRoom, {{kFollowerOwnId, 1}});
    RoomMember attacker(service->rooms(), kRoom, 1, "evil");
    auto room = enter<TeacherInteractiveViewController>(roleStart(1));
    OrviRpcIOManager::sharedInstance()->sendRpcFilePageChange(pageRecord("d1", 1, 3).dump(), "docpage_d1",
                                                              nullptr);
    ASSERT_TRUE(runUntil([&] { return writers()["docpage_d1"] == ownSessionId(); }));
    store(attacker, "docpage_d1", pageRecord("d1", 1, 7));
    ASSERT_EQ(writers()["docpage_d1"], attacker.sessionId());
    RoomMember before(service->rooms(), kRoom, 2, "before");
    EXPECT_TRUE(lateJoinerPlan(before).docPages.empty()) << "the overwrite commands nobody";

    outage(*room, [] {});
    ASSERT_TRUE(runUntil([&] { return writers()["docpage_d1"] == ownSessionId(); }));
    RoomMember late(service->rooms(), kRoom, 2, "late");
    const auto plan = lateJoinerPlan(late);
    ASSERT_EQ(plan.docPages.size(), 1u);
    EXPECT_EQ(Json::parse(*plan.docPages[0].message).value("page", 0), 3);
    ASSERT_TRUE(leaveRoom(room));
}

// Which records a commanding member stores again: those that count and whose writer has gone,
// oldest first, and its own where one who may not command the name wrote over it; never the
// records of a writer in the room, refused ones or those of a session never seen, and a take-down
// only beside a stored invitation of the same member.
TEST(RecordRenewal, StoresAgainWhatCountsAndWhoseWriterHasGone) {
    const auto senders = [](const std::string& session) -> std::optional<orvi::RecordSender> {
        const auto member = [&](int role, bool inRoom) {
            return orvi::RecordSender{User{session, "r", fmt::format(R"({{"role":{}}})", role), ""}, inRoom};
        };
        if (session == "teacher-now") return member(1, true);
        if (session == "teacher-gone") return member(1, false);
        if (session == "assistant-gone") return member(3, false);
        if (session == "student-gone") return member(2, false);
        return std::nullopt;
    };
    const auto record = [](const char* session, int64_t type, double added, const char* message) {
        return Json{{"send_session_id", session}, {"type", type}, {"add_time", added}, {"message", message}};
    };
    const Json data = {
        {"docpage_a", record("teacher-gone", 4003, 30, "a")},
        {"docpage_b", record("teacher-now", 4003, 10, "b")},
        {"timeCount", record("assistant-gone", 4011, 20, "clock")},
        {"docpage_c", record("student-gone", 4003, 40, "planted")},
        {"docpage_d", record("stranger", 4003, 50, "planted")},
        {"docpage_e", record("teacher-gone", 4020, 5, "wrong type")},
        {"videomain", record("teacher-gone", 4020, 1, "main")},
        {"whiteboard", record("teacher-gone", 4010, 2, "ignored")},
        // A take-down goes again only beside a stored invitation of the member it names.
        {"startSpeak_s1", record("teacher-now", 1040, 60, R"({"user_id":"s1"})")},
        {"stopSpeak_k1", record("teacher-gone", 1041, 61, R"({"user_id":"s1","stream_id":"k1"})")},
        {"stopSpeak_k2", record("teacher-gone", 1041, 62, R"({"user_id":"s2","stream_id":"k2"})")},
        {"stopSpeak_k3", record("student-gone", 1041, 63, R"({"user_id":"s1","stream_id":"k3"})")},
    };
    const std::map<std::string, OrviRpcIOManager::OwnRecord> own = {{"docpage_c", {4003, "mine c", 1}},
                                                                    {"docpage_b", {4003, "mine b", 2}},
                                                                    {"docpage_x", {4003, "x", 3}},
                                                                    {"stopSpeak_k3", {1041, "mine k3", 4}}};
    platform::ScopedLogCapture logs;
    EXPECT_EQ(orvi::recordsToRenew(data, senders, own),
              (std::vector<orvi::RenewedRecord>{
                  {"videomain", 4020, "main", 1},
                  {"timeCount", 4011, "clock", 20},
                  {"docpage_a", 4003, "a", 30},
                  {"docpage_c", 4003, "mine c", 40},
                  {"stopSpeak_k1", 1041, R"({"user_id":"s1","stream_id":"k1"})", 61}}));
    EXPECT_TRUE(orvi::recordsToRenew(Json::array(), senders, own).empty());
}

}  // namespace
