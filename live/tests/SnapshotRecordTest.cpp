// The stored snapshot record and the pure part of the snapshot replay: the record's key table, the
// sorting of a room login's snapshots by name and time, the stage snapshots and the count-down's
// time left — on fixtures, and once on what a room login of the loopback signalling service returns.
#include "live/board/BoardRules.h"
#include "live/board/OVSnapShotModel.h"
#include "live/board/SnapshotReplay.h"
#include "live/tests/SnapshotSenders.h"
#include "live/tools/OVCountDownModel.h"
#include "platform/core/Log.h"
#include "platform/net/Reachability.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/mm/signal/OrviSDkPluginSignal.h"
#include "sdk/v3/manager/Room.h"
#include "sdk/v3/manager/V3_ConnectManager.h"
#include "sdk/v3/manager/V3_NetManager.h"
#include "sdk/v3/manager/V3_UserManager.h"
#include "testing/Fixtures.h"
#include "testing/loopback/SignalService.h"

#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <type_traits>

namespace {

using orvi::SnapshotReplay;
using platform::Json;

// The messages of a plan's list, in list order.
std::vector<std::string> messages(const std::vector<OVSnapShotModel>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.message.value_or("(none)"));
    return out;
}

Json snapshot(double addTime, const std::string& message, int64_t type = 4020) {
    return {{"add_time", addTime},
            {"message", message},
            {"type", type},
            {"send_session_id", orvi::test::kRecordWriter}};
}

TEST(SnapshotRecordTest, KeyTableRoundTrip) {
    // A stored snapshot with every key of the record in declared order, plus a key it does not have.
    const Json stored = Json::parse(R"({"add_time":1700000000123.5,"current_index":"17","delay":1,
        "last_index":"16","message":"{\"ID\":\"d1\",\"page\":3}","receive_session_id":"",
        "send_session_id":"session-2-1","send_type":1,"type":4003,"level":0})");
    auto record = OVSnapShotModel::modelWithJSON(stored);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->add_time, 1700000000123.5);
    EXPECT_EQ(record->current_index, "17");
    EXPECT_EQ(record->delay, 1);
    EXPECT_EQ(record->last_index, "16");
    EXPECT_EQ(record->message, R"({"ID":"d1","page":3})");
    EXPECT_EQ(record->receive_session_id, "");
    EXPECT_EQ(record->send_session_id, "session-2-1");
    EXPECT_EQ(record->send_type, 1);
    EXPECT_EQ(record->type, 4003);

    Json written = record->toJSONObject();
    EXPECT_FALSE(written.contains("level"));
    Json expected = stored;
    expected.erase("level");
    EXPECT_EQ(written, expected);
    EXPECT_EQ(OVSnapShotModel::modelWithJSON(written), record);

    // Lenient reading: numbers as texts and texts as numbers; a 64-bit time stays exact.
    auto coerced = OVSnapShotModel::modelWithJSON(Json::parse(
        R"({"add_time":"1700000000999","type":"4031","delay":"0","current_index":42,"message":7})"));
    ASSERT_TRUE(coerced);
    EXPECT_EQ(coerced->add_time, 1700000000999.0);
    EXPECT_EQ(coerced->type, 4031);
    EXPECT_EQ(coerced->current_index, "42");
    EXPECT_EQ(coerced->message, "7");

    // Missing keys leave no text and 0, and are left out again when written.
    auto bare = OVSnapShotModel::modelWithJSON(Json::object());
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, OVSnapShotModel{});
    EXPECT_EQ(bare->toJSONObject(), (Json{{"add_time", 0.0}, {"delay", 0}, {"send_type", 0}, {"type", 0}}));
}

TEST(SnapshotRecordTest, WrongShapesAreRejectedOrSkipped) {
    for (const Json& value : {Json(), Json::array({1}), Json("text"), Json(12)}) {
        EXPECT_FALSE(OVSnapShotModel::modelWithJSON(value)) << value.dump();
    }
    // Fields of the wrong JSON kind are left empty; the rest of the record is read.
    auto odd = OVSnapShotModel::modelWithJSON(Json::parse(
        R"({"add_time":{"x":1},"type":[4003],"delay":null,"send_session_id":true,"message":"m"})"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->add_time, 0);
    EXPECT_EQ(odd->type, 0);
    EXPECT_EQ(odd->delay, 0);
    EXPECT_EQ(odd->message, "m");
}

TEST(SnapshotRecordTest, NamesGoToTheirListsInTestOrder) {
    using Kind = SnapshotReplay::Kind;
    const std::pair<const char*, Kind> cases[] = {
        {"docpage_d1", Kind::DocPage},
        {"docpage_", Kind::DocPage},
        {"docpos_d1", Kind::DocPos},
        {"docsmain", Kind::DocsMain},
        {"docsmainX", Kind::DocsMain},
        {"videopos_1_2", Kind::VideoPos},
        {"videopos_0", Kind::VideoPos},
        {"videomain", Kind::VideoMain},
        {"videomain_full", Kind::VideoMain},
        {"timeCount", Kind::TimeCount},
        {"startSpeak_22", Kind::StartSpeak},
        {"stopSpeak_5_6", Kind::StopSpeak},
        {"docpag", Kind::Ignored},
        {"docs", Kind::Ignored},
        {"Docpage_d1", Kind::Ignored},
        {"timecount", Kind::Ignored},
        {"video", Kind::Ignored},
        {"", Kind::Ignored},
        {"whiteboard", Kind::Ignored},
        {"startSpeak", Kind::Ignored},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(SnapshotReplay::kindOfName(name), kind) << name;
}

TEST(SnapshotRecordTest, PlanSortsByPrefixAndKeepsDictionaryOrder) {
    Json data = Json::object();
    data["videomain_full"] = snapshot(5, "full");
    data["docpos_d1"] = snapshot(6, "pos d1", 4031);
    data["mystery_1"] = snapshot(7, "ignored");
    data["videopos_1_2"] = snapshot(8, "tile 1_2");
    data["videomain"] = snapshot(9, "main");
    data["timeCount"] = snapshot(10, R"({"currentTime":1,"time":60})", 4011);
    data["docpage_A"] = snapshot(10, "A", 4003);
    data["docpage_B"] = snapshot(20, "B", 4003);
    data["docpos_d2"] = snapshot(1, "pos d2", 4031);

    auto plan = SnapshotReplay::fromSnapshotData(data, orvi::test::teacherSenders());
    EXPECT_EQ(messages(plan.docPages), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(messages(plan.docPos), (std::vector<std::string>{"pos d1", "pos d2"}));
    EXPECT_TRUE(plan.docsMain.empty());
    EXPECT_EQ(messages(plan.videoPos), (std::vector<std::string>{"tile 1_2"}));
    EXPECT_EQ(messages(plan.videoMain), (std::vector<std::string>{"full", "main"}));
    EXPECT_EQ(messages(plan.timeCount), (std::vector<std::string>{R"({"currentTime":1,"time":60})"}));
    EXPECT_TRUE(plan.startSpeak.empty() && plan.stopSpeak.empty());

    // No "docsmain": pages open newest first (B with add_time 20 before A with 10).
    EXPECT_EQ(messages(plan.pagesInOpeningOrder()), (std::vector<std::string>{"B", "A"}));
    // With a "docsmain" snapshot: the dictionary's order.
    data["docsmain"] = snapshot(3, "stack", 4031);
    plan = SnapshotReplay::fromSnapshotData(data, orvi::test::teacherSenders());
    EXPECT_EQ(messages(plan.docsMain), (std::vector<std::string>{"stack"}));
    EXPECT_EQ(messages(plan.pagesInOpeningOrder()), (std::vector<std::string>{"A", "B"}));

    // A login without snapshots replays nothing.
    EXPECT_TRUE(SnapshotReplay::fromRoom(Room{}).empty());
}

TEST(SnapshotRecordTest, BadSnapshotDataIsSkippedWithALogLine) {
    platform::ScopedLogCapture capture;
    for (const Json& data : {Json::array({snapshot(1, "x")}), Json("docpage_A"), Json(3)}) {
        EXPECT_TRUE(SnapshotReplay::fromSnapshotData(data, orvi::test::teacherSenders()).empty())
            << data.dump();
    }
    Json data = {{"docpage_A", "not an object"},
                 {"docpage_B", snapshot(2, "B", 4003)},
                 {"videomain", nullptr},
                 {"docpos_x", Json::array()},
                 {"timeCount",
                  {{"message", {{"currentTime", 1}}},
                   {"add_time", "soon"},
                   {"type", 4011},
                   {"send_session_id", "t"}}}};
    auto plan = SnapshotReplay::fromSnapshotData(data, orvi::test::teacherSenders());
    EXPECT_EQ(messages(plan.docPages), (std::vector<std::string>{"B"}));
    EXPECT_TRUE(plan.videoMain.empty());
    EXPECT_TRUE(plan.docPos.empty());
    ASSERT_EQ(plan.timeCount.size(), 1U);  // an object message is kept as its JSON text
    EXPECT_EQ(plan.timeCount[0].message, R"({"currentTime":1})");
    EXPECT_EQ(plan.timeCount[0].add_time, 0);
    EXPECT_TRUE(capture.contains("snapshot_data is not an object"));
    EXPECT_TRUE(capture.contains("snapshot docpage_A is not an object"));
}

TEST(SnapshotRecordTest, NewestFirstIsAStrictWeakOrder) {
    OVSnapShotModel a, b, nan;
    a.add_time = 10;
    b.add_time = 20;
    nan.add_time = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(orvi::isNewer(b, a));
    EXPECT_FALSE(orvi::isNewer(a, b));
    EXPECT_FALSE(orvi::isNewer(a, a));   // equal times compare equal
    EXPECT_TRUE(orvi::isNewer(a, nan));  // a time that is no number is the oldest
    EXPECT_FALSE(orvi::isNewer(nan, nan));

    // Many equal and unordered times sort without breaking the sort.
    std::mt19937 rng(7);
    std::vector<OVSnapShotModel> list;
    for (int i = 0; i < 500; ++i) {
        OVSnapShotModel s;
        s.add_time = i % 7 == 0 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(rng() % 5);
        s.message = std::to_string(i);
        list.push_back(s);
    }
    auto sorted = orvi::newestFirst(list);
    ASSERT_EQ(sorted.size(), list.size());
    for (std::size_t i = 1; i < sorted.size(); ++i) EXPECT_FALSE(orvi::isNewer(sorted[i], sorted[i - 1]));
    EXPECT_TRUE(std::isnan(sorted.back().add_time));
}

TEST(SnapshotRecordTest, CountDownRemaining) {
    const double now = 1700000000.25;
    struct Case {
        double time, secondsBack;
        std::optional<double> remaining;
    };
    const Case cases[] = {
        {60, 70, std::nullopt}, {60, 20, 40.0}, {60, 60, std::nullopt}, {60, 30.4, 29.6},
        {0, 0, std::nullopt},   {60, -5, 65.0}, {-10, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = orvi::countDownRemaining(c.time, now - c.secondsBack, now);
        ASSERT_EQ(got.has_value(), c.remaining.has_value()) << c.time << " " << c.secondsBack;
        if (got) {
            EXPECT_NEAR(*got, *c.remaining, 1e-6);
        }
    }
    // On the shared clock, with its fraction of a second.
    orvi::loopback::VirtualClockScope clock(1700000070500);
    auto remaining = orvi::countDownRemaining(60, 1700000050);
    ASSERT_TRUE(remaining);
    EXPECT_DOUBLE_EQ(*remaining, 39.5);
    clock.advance(40);
    EXPECT_FALSE(orvi::countDownRemaining(60, 1700000050));
}

TEST(SnapshotRecordTest, StageSnapshotsNameTheOwnMember) {
    Json data = Json::object();
    data["startSpeak_7"] = snapshot(1, "not json", 1040);
    data["startSpeak_21"] = snapshot(2, R"({"user_id":"21"})", 1040);
    data["startSpeak_22"] = snapshot(3, R"({"user_id":22})", 1040);  // a number compares as its text
    data["startSpeak_x"] = snapshot(4, R"({"user_id":"22","n":2})", 1040);
    data["stopSpeak_5_6"] = snapshot(5, R"({"role":2})", 1041);
    data["stopSpeak_7_8"] = snapshot(6, R"(["22"])", 1041);
    data["stopSpeak_9_9"] = snapshot(7, R"({"user_id":"22","stream_id":"9_9"})", 1041);
    auto plan = SnapshotReplay::fromSnapshotData(data, orvi::test::teacherSenders());
    ASSERT_EQ(plan.startSpeak.size(), 4U);
    ASSERT_EQ(plan.stopSpeak.size(), 3U);

    auto stage = plan.stageFor("22");
    ASSERT_TRUE(stage.start);
    EXPECT_EQ(stage.start->add_time, 3);  // the first match counts
    ASSERT_TRUE(stage.stop);
    EXPECT_EQ(stage.stop->add_time, 7);

    stage = plan.stageFor("21");
    EXPECT_TRUE(stage.start);
    EXPECT_FALSE(stage.stop);
    // Nobody is named by an own id that is empty, nor by a message without a user_id.
    stage = plan.stageFor("");
    EXPECT_FALSE(stage.start || stage.stop);
    stage = plan.stageFor("99");
    EXPECT_FALSE(stage.start || stage.stop);
}

// The snapshots a room login of the loopback signalling service delivers, written by a teacher
// driven from inside the service with RPCs that carry snapshot names, read by the SDK's own login.
class SnapshotLoginTest : public ::testing::Test {
protected:
    static constexpr const char* kRoom = "room-snap";

    void SetUp() override {
        OrviSDK::udp(false);
        OrviSDK::init("0123456789abcdef0123456789abcdef", 3);
        service = std::make_unique<orvi::loopback::SignalService>(
            orvi::loopback::SignalService::Options{.candidates = 1, .kcp = false});
        OrviSDK::setSingalServerGroupUrl(service->groupUrl());
    }
    void TearDown() override {
        if (auto connect = OrviSDKManager::getConnectManager()) connect->disconnect();
        OrviSDkPluginSignal::sharedInstance().resetForTesting();
        V3_NetManager::sharedInstance().resetForTesting();
        platform::Reachability::shared().clearInjection();
        service.reset();
        OrviSDK::resetForTesting();
    }

    // Waits (pumping the main loop) for a completion; its value, or nothing with a test failure.
    template <class T = void>
    static std::optional<typename Receipt<T>::Value> await(
        const std::type_identity_t<std::function<void(std::shared_ptr<Receipt<T>>)>>& call) {
        auto value = std::make_shared<std::optional<typename Receipt<T>::Value>>();
        auto error = std::make_shared<std::optional<std::string>>();
        auto failed = [error](const std::string& e) { *error = e; };
        if constexpr (std::is_void_v<T>) {
            call(Receipt<T>::init([value] { value->emplace(); }, failed));
        } else {
            call(Receipt<T>::init([value](const T& v) { *value = v; }, failed));
        }
        orvi::loopback::runUntil([&] { return value->has_value() || error->has_value(); }, 30);
        if (error->has_value()) ADD_FAILURE() << **error;
        if (!value->has_value() && !error->has_value()) ADD_FAILURE() << "no answer";
        return *value;
    }

    // One RPC of the teacher stored under `name`, written a millisecond after the previous one, so
    // the service's add_time grows.
    void write(const std::string& name, int type, const std::string& message) {
        write(teacher, name, type, message);
    }
    void write(const orvi::loopback::SignalRooms::Member& by, const std::string& name, int type,
               const std::string& message) {
        using namespace std::chrono;
        const auto last = lastWrite;
        while (system_clock::now() <= last + milliseconds(1)) {
        }
        lastWrite = system_clock::now();
        auto reply = service->rooms().call("room/rpc/broadcast.do", {{"session_token", by.token},
                                                                     {"type", type},
                                                                     {"message", message},
                                                                     {"delay", 0},
                                                                     {"snapshot", name}});
        ASSERT_EQ(reply.value("errorcode", -1), 0) << reply.dump();
    }

    std::unique_ptr<orvi::loopback::SignalService> service;
    orvi::loopback::SignalRooms::Member teacher;
    std::chrono::system_clock::time_point lastWrite;
};

TEST_F(SnapshotLoginTest, ReplayPlanOfARealRoomLogin) {
    teacher = service->rooms().addMember([](uint8_t, const std::string&) {});
    auto joined =
        service->rooms().call("room/user/add.do", {{"session_token", teacher.token},
                                                   {"room_sdk_id", kRoom},
                                                   {"user_extend", R"({"role":1,"user_id":"t1"})"}});
    ASSERT_EQ(joined.value("errorcode", -1), 0) << joined.dump();

    // Document B first, then A: A is the newer page, B comes first in the dictionary.
    write("docpage_B", 4003, R"({"ID":"B","page":2,"view":1})");
    write("docpage_A", 4003, R"({"ID":"A","page":5,"view":1})");
    write("docpos_A", 4031, R"({"ID":"A","x":10})");
    write("videomain", 4020, R"({"ID":"0","lastLayout":1})");
    write("videomain_full", 4020, R"({"ID":"0","lastLayout":2})");
    write("videopos_3_4", 4020, R"({"ID":"3_4","valid":true})");
    write("timeCount", 4011, R"({"currentTime":1700000000,"time":60})");
    write("startSpeak_42", 1040, R"({"user_id":"42"})");
    write("stopSpeak_3_4", 1041, R"({"user_id":"7","stream_id":"3_4"})");
    write("stopSpeak_5_6", 1041, "not json");
    write("stopSpeak_9_9", 1041, R"({"user_id":42,"stream_id":"9_9"})");
    write("whiteboard_1", 4010, "ignored");

    auto connect = OrviSDKManager::getConnectManager();
    ASSERT_TRUE(await([&](auto r) { connect->connect("user-42", "", r); }));
    auto users = OrviSDKManager::getUserManager();
    auto loggedIn = await<Room>([&](auto r) { users->login(kRoom, R"({"role":2,"user_id":"42"})", r); });
    ASSERT_TRUE(loggedIn);
    const Room room = *loggedIn;
    ASSERT_TRUE(room.snapshot_data);

    auto plan = SnapshotReplay::fromRoom(room);
    ASSERT_EQ(plan.docPages.size(), 2U);
    EXPECT_EQ(plan.docPages[0].type, 4003);
    EXPECT_EQ(plan.docPages[0].send_session_id, teacher.sessionId);
    EXPECT_LT(plan.docPages[0].add_time, plan.docPages[1].add_time);
    EXPECT_GT(plan.docPages[0].add_time, 1.6e12);  // milliseconds since 1970, exact in a double
    EXPECT_EQ(messages(plan.docPages), (std::vector<std::string>{R"({"ID":"B","page":2,"view":1})",
                                                                 R"({"ID":"A","page":5,"view":1})"}));
    EXPECT_EQ(
        messages(plan.pagesInOpeningOrder()),
        (std::vector<std::string>{R"({"ID":"A","page":5,"view":1})", R"({"ID":"B","page":2,"view":1})"}));
    EXPECT_EQ(messages(plan.docPos), (std::vector<std::string>{R"({"ID":"A","x":10})"}));
    EXPECT_EQ(messages(plan.videoMain),
              (std::vector<std::string>{R"({"ID":"0","lastLayout":1})", R"({"ID":"0","lastLayout":2})"}));
    EXPECT_EQ(messages(plan.videoPos), (std::vector<std::string>{R"({"ID":"3_4","valid":true})"}));
    EXPECT_EQ(plan.timeCount.size(), 1U);
    EXPECT_EQ(plan.startSpeak.size(), 1U);
    EXPECT_EQ(plan.stopSpeak.size(), 3U);

    auto stage = plan.stageFor("42");
    ASSERT_TRUE(stage.start);
    EXPECT_EQ(stage.start->type, 1040);
    ASSERT_TRUE(stage.stop);
    EXPECT_EQ(stage.stop->message, R"({"user_id":42,"stream_id":"9_9"})");
    EXPECT_FALSE(plan.stageFor("8").start);

    // A "docsmain" written later turns the opening order into the dictionary's order.
    write("docsmain", 4031, R"({"ID":"docs","zs":["B","A"]})");
    ASSERT_TRUE(await([&](auto r) { users->logout(r); }));
    loggedIn = await<Room>([&](auto r) { users->login(kRoom, R"({"role":2,"user_id":"42"})", r); });
    ASSERT_TRUE(loggedIn);
    plan = SnapshotReplay::fromRoom(*loggedIn);
    EXPECT_EQ(plan.docsMain.size(), 1U);
    EXPECT_EQ(messages(plan.pagesInOpeningOrder()), messages(plan.docPages));
    EXPECT_EQ(messages(plan.pagesInOpeningOrder()).front(), R"({"ID":"B","page":2,"view":1})");
}

// Records a member stores under names it may not command, and records whose type is not their
// name's, are not replayed: not the planted stage, page or clock, and nothing read from the plan
// sees them. A record of a teacher who left before this member came (a session it never saw)
// commands nothing either.
TEST_F(SnapshotLoginTest, PlantedRecordsAreNotReplayed) {
    service->rooms().setRoomRoles(kRoom, {{"t1", 1}, {"t0", 1}});
    const auto join = [&](const char* extend) {
        auto member = service->rooms().addMember([](uint8_t, const std::string&) {});
        auto joined = service->rooms().call(
            "room/user/add.do",
            {{"session_token", member.token}, {"room_sdk_id", kRoom}, {"user_extend", extend}});
        EXPECT_EQ(joined.value("errorcode", -1), 0) << joined.dump();
        return member;
    };
    teacher = join(R"({"role":1,"user_id":"t1"})");
    const auto attacker = join(R"({"role":1,"user_id":"evil","user_nickname":"Eve"})");
    const auto earlier = join(R"({"role":1,"user_id":"t0"})");
    write(earlier, "videomain", 4020, R"({"ID":"0","lastLayout":1})");
    service->rooms().call("room/user/delete.do", {{"session_token", earlier.token}});

    write(attacker, "startSpeak_42", 1040, R"({"user_id":"42"})");
    write(attacker, "docpage_x", 4003, R"({"ID":"x","page":9,"view":1})");
    write(attacker, "timeCount_x", 4011, R"({"currentTime":1700000000,"time":1e9})");
    write(attacker, "videopos_x", 4020, R"({"ID":"x","valid":true})");
    write(teacher, "docpage_A", 4003, R"({"ID":"A","page":5,"view":1})");
    write(teacher, "docpage_B", 4024, R"({"ID":"B","page":7,"view":1})");  // not a page change
    write(teacher, "startSpeak_43", 1041, R"({"user_id":"43"})");

    auto connect = OrviSDKManager::getConnectManager();
    ASSERT_TRUE(await([&](auto r) { connect->connect("user-42", "", r); }));
    auto users = OrviSDKManager::getUserManager();
    platform::ScopedLogCapture logs;
    auto loggedIn = await<Room>([&](auto r) { users->login(kRoom, R"({"role":2,"user_id":"42"})", r); });
    ASSERT_TRUE(loggedIn);
    const auto plan = SnapshotReplay::fromRoom(*loggedIn);
    EXPECT_EQ(messages(plan.docPages), (std::vector<std::string>{R"({"ID":"A","page":5,"view":1})"}));
    EXPECT_TRUE(plan.timeCount.empty());
    EXPECT_TRUE(plan.videoPos.empty());
    EXPECT_TRUE(plan.startSpeak.empty());
    EXPECT_FALSE(plan.stageFor("42").start);
    EXPECT_TRUE(plan.videoMain.empty());
    EXPECT_EQ(orvi::replayedClockStart(plan), std::nullopt);
    EXPECT_EQ(orvi::board::pageSequenceSeed(plan), 5);
    EXPECT_TRUE(logs.contains(fmt::format(
        R"(snapshot startSpeak_42 of type 1040 from "Eve" (session {}) refused)", attacker.sessionId)));
    EXPECT_TRUE(
        logs.contains("snapshot docpage_B of type 4024 from session " + teacher.sessionId + " refused"));
    EXPECT_TRUE(logs.contains(fmt::format(
        "snapshot videomain of type 4020 from session {} dropped: a sender never seen", earlier.sessionId)));
    EXPECT_FALSE(logs.contains(attacker.token));
}

}  // namespace

namespace {

// Records of writers this member cannot vouch for — no session, a session it never saw, a huge
// one, a type its name does not stand for — and 2,000 planted ones: all dropped, one log line each
// (the names and sessions cut short), and not again when the room is replayed again in the visit.
TEST(SnapshotRecordTest, RecordsOfUnknownWritersAreDroppedAndLoggedOnce) {
    const std::string huge(100000, 'x');
    Json data = {
        {"docpage_a", {{"type", 4003}, {"message", "a"}}},
        {"docpage_b", {{"type", 4003}, {"message", "b"}, {"send_session_id", "ghost"}}},
        {"docpage_c", {{"type", 4003}, {"message", "c"}, {"send_session_id", huge}}},
        {"docpage_d", {{"type", 4020}, {"message", "d"}, {"send_session_id", "t"}}},
        {"docpage_" + huge, {{"type", 4003}, {"message", "e"}, {"send_session_id", "ghost"}}},
    };
    for (int i = 0; i < 2000; ++i)
        data[fmt::format("docpos_{}", i)] = {
            {"type", 4031}, {"message", "planted"}, {"send_session_id", fmt::format("ghost-{}", i)}};
    const auto onlyT = orvi::sendersAmong({User{"t", "r", R"({"role":1})", ""}});
    SnapshotReplay::forgetReported();
    platform::ScopedLogCapture logs;
    EXPECT_TRUE(SnapshotReplay::fromSnapshotData(data, onlyT).empty());
    const auto lines = logs.sink().lines();
    EXPECT_EQ(lines.size(), 2005U);
    for (const auto& line : lines) EXPECT_LT(line.text.size(), 300U) << line.text.substr(0, 300);
    EXPECT_TRUE(logs.contains("snapshot docpage_a of type 4003 from session  dropped: a sender never seen"));
    EXPECT_TRUE(logs.contains("snapshot docpage_d of type 4020 from session t refused: not its name's type"));
    EXPECT_TRUE(logs.contains("from session xxxx"));
    EXPECT_TRUE(logs.contains("… (100000 bytes)"));

    EXPECT_TRUE(SnapshotReplay::fromSnapshotData(data, onlyT).empty());
    EXPECT_EQ(logs.sink().lines().size(), 2005U) << "logged once per visit";
    SnapshotReplay::forgetReported();
    SnapshotReplay::fromSnapshotData(data, onlyT);
    EXPECT_EQ(logs.sink().lines().size(), 4010U) << "and again in the next";
}

}  // namespace
