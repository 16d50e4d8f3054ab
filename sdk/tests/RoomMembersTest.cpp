// Room members and statuses over the loopback service, over TCP and over KCP: the room login
// (members, statuses and snapshots without callbacks), the pushes that change them, the look-up
// behind a change push, the automatic login after a reconnection, and the gates.
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/SdkTimings.h"
#include "sdk/v3/manager/ChatManagerDelegate.h"
#include "sdk/v3/manager/PkgManagerDelegate.h"
#include "sdk/v3/manager/RpcManagerDelegate.h"
#include "sdk/v3/manager/V3_StatusManager.h"
#include "testing/Fixtures.h"
#include "testing/loopback/RoomLogin.h"

#include <gtest/gtest.h>

namespace {

using orvi::loopback::SignalTransport;
using orvi::test::Outcome;
using orvi::test::reporting;
using orvi::test::RoomMember;
using orvi::test::RoomTest;
using orvi::test::userExtend;
using platform::Json;

struct MembersHeard : UserDelegate, StatusDelegate {
    std::vector<std::string> events;
    std::optional<Room> reconnected;
    void onUserIn(const User& u) override { events.push_back("in " + u.session_id); }
    void onUserOut(const User& u) override { events.push_back("out " + u.session_id); }
    void onUserDisconnect(const User& u) override { events.push_back("disconnect " + u.session_id); }
    void onUserChanged(const std::optional<User>& old, const User& u) override {
        events.push_back("changed " + u.session_id + " " + (old ? old->user_extend : "-") + " -> " +
                         u.user_extend);
    }
    void onUserNumChanged(const Num& n) override { events.push_back("num " + std::to_string(n.value)); }
    void onSelfDisconnect() override { events.push_back("self disconnect"); }
    void onSelfConnect(const Room& room) override {
        reconnected = room;
        events.push_back("self connect");
    }
    void onStatusAdd(const Status& s) override { events.push_back("status add " + s.status_id); }
    void onStatusChanged(const std::optional<Status>&, const Status& s) override {
        events.push_back("status changed " + s.status_id);
    }
    void onStatusDelete(const Status& s) override {
        events.push_back("status delete " + s.status_id + " " + s.session_id);
    }
    bool has(const std::string& e) const {
        return std::find(events.begin(), events.end(), e) != events.end();
    }
};

std::vector<std::string> sessionIds(const std::vector<User>& users) {
    std::vector<std::string> out;
    for (const auto& u : users) out.push_back(u.session_id);
    return out;
}

class RoomMembers : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        users->addDelegate(heard);
        OrviSDKManager::getStatusManager()->addDelegate(heard);
        statuses = OrviSDKManager::getStatusManager();
    }
    std::shared_ptr<MembersHeard> heard = std::make_shared<MembersHeard>();
    std::shared_ptr<StatusManagerDelegate> statuses;
};

TEST_P(RoomMembers, LoginFillsMembersStatusesAndSnapshotsWithoutCallbacks) {
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    auto added = teacher.call("room/status/add.do", {{"tag", "stream"}, {"status_extend", "{\"aid\":1}"}});
    ASSERT_EQ(added["errorcode"], 0);
    for (const char* layout : {"first", "second"}) {
        teacher.call("room/rpc/broadcast.do",
                     {{"type", 4020}, {"message", layout}, {"delay", 0}, {"snapshot", "videomain"}});
    }
    teacher.call("room/rpc/broadcast.do",
                 {{"type", 4031}, {"message", "docs"}, {"delay", 0}, {"snapshot", "docsmain"}});

    ASSERT_TRUE(connect());
    // D2: a session token inside the user extension never reaches the service's copy.
    Json extend = Json::parse(userExtend(2, "me"));
    extend["session_token"] = "leaked";
    Outcome<Room> out;
    users->login(kRoom, extend.dump(), out.receipt());
    ASSERT_TRUE(out.wait()) << *out.error;
    auto room = *out.value;

    ASSERT_TRUE(room.snapshot_data);
    EXPECT_EQ((*room.snapshot_data)["videomain"]["message"], "second");  // the latest under the name
    EXPECT_EQ((*room.snapshot_data)["videomain"]["type"], 4020);
    EXPECT_EQ((*room.snapshot_data)["docsmain"]["message"], "docs");
    EXPECT_EQ(sessionIds(users->getUserArr()),
              (std::vector<std::string>{teacher.sessionId(), ownSessionId()}));
    auto streams = statuses->getStatusArr("stream");
    ASSERT_TRUE(streams);
    ASSERT_EQ(streams->size(), 1U);
    EXPECT_EQ((*streams)[0], (Status{added["status_id"], "stream", "{\"aid\":1}", teacher.sessionId()}));
    EXPECT_TRUE(users->isLogin());
    EXPECT_EQ(users->loginRoomSdkId(), kRoom);
    auto self = users->getSelfUserSync();
    ASSERT_TRUE(self);
    EXPECT_EQ(self->session_id, ownSessionId());
    EXPECT_FALSE(JsonUtils::getDictionaryByJsonString(self->user_extend)->contains("session_token"));
    auto sent = service->http(0)->requestsTo("/room/user/add.do").back().json().value();
    EXPECT_EQ(sent["session_token"], connectManager->getSession()->session_token);
    EXPECT_EQ(sent["room_sdk_id"], kRoom);

    orvi::test::runUntil([] { return false; }, 0.1);
    for (const auto& e : heard->events) {
        EXPECT_TRUE(e.rfind("num ", 0) == 0) << "the login told a listener: " << e;
    }
}

TEST_P(RoomMembers, PushesChangeMembersAndStatuses) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(login());
    RoomMember student(service->rooms(), kRoom, 2, "s2");
    ASSERT_TRUE(orvi::test::runUntil([&] { return heard->has("in " + student.sessionId()); }));
    EXPECT_TRUE(orvi::test::runUntil([&] { return heard->has("num 2"); }));

    const std::string before = userExtend(2, "s2", "s2");
    const std::string after = userExtend(2, "s2", "renamed");
    student.call("room/user/update.do", {{"user_extend", after}});
    ASSERT_TRUE(orvi::test::runUntil(
        [&] { return heard->has("changed " + student.sessionId() + " " + before + " -> " + after); }));

    auto first = student.call("room/status/add.do", {{"tag", "stream"}, {"status_extend", "a"}});
    auto second = student.call("room/status/add.do", {{"tag", "rtmp"}, {"status_extend", "b"}});
    const std::string id1 = first["status_id"], id2 = second["status_id"];
    ASSERT_TRUE(orvi::test::runUntil([&] { return heard->has("status add " + id2); }));
    student.call("room/status/delete.do", {{"status_id", id1}});
    ASSERT_TRUE(
        orvi::test::runUntil([&] { return heard->has("status delete " + id1 + " " + student.sessionId()); }));
    EXPECT_FALSE(statuses->getStatusArr("stream"));

    // Leaving takes the member's remaining statuses, without a status callback.
    student.call("room/user/delete.do", Json::object());
    ASSERT_TRUE(orvi::test::runUntil([&] { return heard->has("out " + student.sessionId()); }));
    EXPECT_FALSE(statuses->getStatusArr("rtmp"));
    EXPECT_FALSE(heard->has("status delete " + id2 + " " + student.sessionId()));
    EXPECT_EQ(sessionIds(users->getUserArr()), (std::vector<std::string>{ownSessionId()}));

    // A member whose connection closes is reported as disconnected.
    RoomMember dropped(service->rooms(), kRoom, 2, "s3");
    ASSERT_TRUE(orvi::test::runUntil([&] { return heard->has("in " + dropped.sessionId()); }));
    service->rooms().closeSession(dropped.sessionId());
    ASSERT_TRUE(orvi::test::runUntil([&] { return heard->has("disconnect " + dropped.sessionId()); }));
}

TEST_P(RoomMembers, OwnStatusAddAnswersItsIdAndDeleteAnswersNothing) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(login());
    auto* http = service->http(0);
    Outcome<std::string> added;
    statuses->pushStatus("stream", R"({"vid":3})", added.receipt());
    ASSERT_TRUE(added.wait()) << *added.error;
    const auto* id = &*added.value;
    ASSERT_TRUE(id);
    EXPECT_FALSE(id->empty());
    auto body = http->requestsTo("/room/status/add.do").back().json().value();
    EXPECT_EQ(body["tag"], "stream");
    EXPECT_EQ(body["status_extend"], R"({"vid":3})");
    ASSERT_TRUE(orvi::test::runUntil([&] { return heard->has("status add " + *id); }));

    Outcome deleted;
    statuses->deleteStatus(*id, deleted.receipt());
    ASSERT_TRUE(deleted.wait()) << *deleted.error;
    EXPECT_TRUE(deleted.value);  // with nothing: its receipt is a Receipt<>
    EXPECT_EQ(http->requestsTo("/room/status/delete.do").back().json().value()["status_id"], *id);
    ASSERT_TRUE(
        orvi::test::runUntil([&] { return heard->has("status delete " + *id + " " + ownSessionId()); }));

    // An id the service does not know is its error, not a success (D12).
    Outcome unknown;
    statuses->deleteStatus(*id, unknown.receipt());
    EXPECT_FALSE(unknown.wait());
    EXPECT_FALSE(unknown.value);
}

TEST_P(RoomMembers, ChangePushForAnUnlistedMemberFetchesItFirst) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(login());
    RoomMember student(service->rooms(), kRoom, 2, "s2");
    ASSERT_TRUE(orvi::test::runUntil([&] { return heard->has("in " + student.sessionId()); }));
    // The client alone forgets the member (the service still has it).
    service->signal(0)->push(ownConnection()->id, 101, Json{{"session_id", student.sessionId()}});
    ASSERT_TRUE(orvi::test::runUntil([&] { return heard->has("out " + student.sessionId()); }));
    heard->events.clear();

    const std::string after = userExtend(2, "s2", "renamed");
    student.call("room/user/update.do", {{"user_extend", after}});
    ASSERT_TRUE(orvi::test::runUntil([&] { return !heard->events.empty(); }));
    EXPECT_EQ(heard->events,
              (std::vector<std::string>{"changed " + student.sessionId() + " " + after + " -> " + after}));
    EXPECT_EQ(sessionIds(users->getUserArr()),
              (std::vector<std::string>{ownSessionId(), student.sessionId()}));
    EXPECT_EQ(service->http(0)->requestsTo("/room/user/select.do").size(), 1U);
}

TEST_P(RoomMembers, ReloginAfterReconnectionCarriesTheRefreshedUserExtend) {
    ASSERT_TRUE(connect());
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    ASSERT_TRUE(login(2, "me"));
    const std::string refreshed = userExtend(2, "me", "refreshed");
    Outcome update;
    users->update(refreshed, update.receipt());
    ASSERT_TRUE(update.wait()) << *update.error;
    ASSERT_TRUE(orvi::test::runUntil([&] { return users->loginUserExtend() == refreshed; }));
    const std::string oldSession = ownSessionId();

    // The service loses the client's connection (its server restarts on the same ports).
    service->killSignal(0);
    ASSERT_TRUE(orvi::test::runUntil([&] { return heard->has("self disconnect"); }));
    EXPECT_FALSE(users->isLogin());
    EXPECT_TRUE(users->getUserArr().empty());
    service->restartSignal(0);
    ASSERT_TRUE(orvi::test::runUntil([&] { return heard->reconnected.has_value(); }));

    const std::string newSession = ownSessionId();
    EXPECT_NE(newSession, oldSession);
    EXPECT_TRUE(users->isLogin());
    EXPECT_EQ(service->rooms().members(kRoom), (std::vector<std::string>{teacher.sessionId(), newSession}));
    auto logins = service->http(0)->requestsTo("/room/user/add.do");
    EXPECT_EQ(logins.back().json().value()["user_extend"], refreshed);
    EXPECT_EQ(sessionIds(users->getUserArr()), (std::vector<std::string>{teacher.sessionId(), newSession}));
    EXPECT_FALSE(heard->has("in " + teacher.sessionId()));  // refilled by the login, no callbacks
}

// A member who leaves its room while the link is down (the room's leave runs on) stays out when the
// link returns: no automatic login puts it back, and entering the room again is one login.
TEST_P(RoomMembers, LeavingDuringAnOutageKeepsTheMemberOutWhenTheLinkReturns) {
    ASSERT_TRUE(connect());
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    ASSERT_TRUE(login(2, "me"));
    const std::string oldSession = ownSessionId();

    service->killSignal(0);
    ASSERT_TRUE(orvi::test::runUntil([&] { return heard->has("self disconnect"); }));
    Outcome left;
    users->logout(left.receipt());
    EXPECT_FALSE(left.wait());
    ASSERT_TRUE(left.error.has_value());
    EXPECT_TRUE(left.errorMessage().ends_with("没登录房间")) << *left.error;  // nothing could be sent
    EXPECT_FALSE(users->loginRoomSdkId().has_value());
    const auto loginsBefore = service->http(0)->requestsTo("/room/user/add.do").size();

    service->restartSignal(0);
    ASSERT_TRUE(
        orvi::test::runUntil([&] { return connectManager->isConnect() && ownSessionId() != oldSession; }));
    // The member enters the room again by itself; that login is the only one.
    ASSERT_TRUE(login(2, "me"));
    EXPECT_EQ(service->http(0)->requestsTo("/room/user/add.do").size() - loginsBefore, 1U);
    EXPECT_FALSE(heard->has("self connect"));
    EXPECT_EQ(service->rooms().members(kRoom),
              (std::vector<std::string>{teacher.sessionId(), ownSessionId()}));
}

// An outage of every candidate that catches reconnection attempts, as the demo's: the sockets fall
// silent and close while the client keeps trying, then come back. Over TCP the first subscribe after
// the return is refused while its connection stays open (the service lost the session between its
// package 82 and the subscribe, as a socket side restarting under a client does), and the first
// automatic room login after it is refused as well. The member must be back in its room.
TEST_P(RoomMembers, MemberReturnsToItsRoomAfterAnOutageThatCaughtItsAttempts) {
    auto timings = orvi::SdkTimings::current();
    timings.serverRefetchSeconds = 0.05;
    timings.reloginRetrySeconds = 0.05;
    orvi::SdkTimings::set(timings);
    service = std::make_unique<orvi::loopback::SignalService>(orvi::loopback::SignalService::Options{});
    OrviSDK::setSingalServerGroupUrl(service->groupUrl());
    ASSERT_TRUE(connect());
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    ASSERT_TRUE(login(2, "me"));
    const std::string oldSession = ownSessionId();
    auto count = [&](const char* path) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < service->count(); ++i) n += service->http(i)->requestsTo(path).size();
        return n;
    };

    for (std::size_t i = 0; i < service->count(); ++i) service->signal(i)->setSilent(true);
    for (std::size_t i = 0; i < service->count(); ++i) service->killSignal(i);
    if (!udp()) {
        // A TCP link drops at once; attempts go on (their connects refused) while the sockets are down.
        ASSERT_TRUE(orvi::test::runUntil([&] { return heard->has("self disconnect"); }));
        ASSERT_TRUE(orvi::test::runUntil([&] { return connectManager->isConnecting(); }));
    }
    // The KCP link is found lost by its watchdog and comes back over TCP (the switching rule).
    for (std::size_t i = 0; i < service->count(); ++i) service->refuseSubscribes(i, 1);
    service->rooms().answerNextCall("room/user/add.do", {{"errorcode", 1}, {"errormsg", "unknown session"}});
    const auto subscribesBefore = count("/session/subscribe.do");
    const auto loginsBefore = count("/room/user/add.do");
    for (std::size_t i = 0; i < service->count(); ++i) service->restartSignal(i);

    ASSERT_TRUE(orvi::test::runUntil([&] { return heard->reconnected.has_value(); }));
    const std::string newSession = ownSessionId();
    EXPECT_NE(newSession, oldSession);
    EXPECT_TRUE(users->isLogin());
    EXPECT_EQ(service->rooms().members(kRoom), (std::vector<std::string>{teacher.sessionId(), newSession}));
    EXPECT_GE(count("/session/subscribe.do") - subscribesBefore, 2U);  // the refused one, then another
    EXPECT_GE(count("/room/user/add.do") - loginsBefore, 2U);          // the same for the room login
}

TEST_P(RoomMembers, LoginWaitsForAConnectionBeingMade) {
    Outcome connected;
    Outcome<Room> loggedIn;
    connectManager->connect("user-me", "", connected.receipt());
    ASSERT_TRUE(
        orvi::test::runUntil([&] { return connectManager->isConnecting() || connectManager->isConnect(); }));
    users->login(kRoom, userExtend(2, "me"), loggedIn.receipt());
    ASSERT_TRUE(loggedIn.wait()) << *loggedIn.error;
    EXPECT_TRUE(users->isLogin());
}

INSTANTIATE_TEST_SUITE_P(Transports, RoomMembers,
                         ::testing::Values(SignalTransport::Tcp, SignalTransport::Kcp),
                         [](const auto& info) { return info.param == SignalTransport::Tcp ? "Tcp" : "Kcp"; });

// Refusals before the room login, and replies the login filters (over TCP).
class RoomGates : public RoomTest {};

TEST_P(RoomGates, RefusedCallsReportTheirReasons) {
    Outcome<Room> beforeConnect;
    users->login(kRoom, userExtend(2, "me"), beforeConnect.receipt());
    ASSERT_FALSE(beforeConnect.wait());
    EXPECT_EQ(beforeConnect.errorCode(), -51);
    EXPECT_NE(beforeConnect.errorMessage().find("没有建立连接"), std::string::npos);

    auto rpcs = OrviSDKManager::getRpcManager();
    Outcome unicastOffline;
    rpcs->sendUnicastRpc("m", 1004, 0, "x", unicastOffline.receipt());
    ASSERT_FALSE(unicastOffline.wait());
    EXPECT_NE(unicastOffline.errorMessage().find("没有建立连接"), std::string::npos);

    ASSERT_TRUE(connect());
    auto chat = OrviSDKManager::getChatManager();
    auto pkgs = OrviSDKManager::getPkgManager();
    auto status = OrviSDKManager::getStatusManager();
    struct Case {
        const char* name;
        std::function<void(std::shared_ptr<Receipt<>>)> call;
        const char* reason;
    };
    const Case cases[] = {
        {"getUser without id", [&](auto r) { users->getUser(std::nullopt, reporting<User>(r)); },
         "SessionId为nil"},
        {"getUser", [&](auto r) { users->getUser("x", reporting<User>(r)); }, "没登录房间"},
        {"getMoreUsers", [&](auto r) { users->getMoreUsers(reporting<int64_t>(r)); }, "没登录房间"},
        {"update", [&](auto r) { users->update("{}", r); }, "没登录房间"},
        {"logout", [&](auto r) { users->logout(r); }, "没登录房间"},
        {"chat", [&](auto r) { chat->sendBroadcastChat("hi", r); }, "没登录房间"},
        {"chat unicast", [&](auto r) { chat->sendUnicastChat("hi", "x", r); }, "没登录房间"},
        {"rpc broadcast", [&](auto r) { rpcs->sendBroadcastRpc("m", 1004, 0, r); }, "没登录房间"},
        {"rpc socket broadcast", [&](auto r) { rpcs->sendBroadcastRpcWithSocket("m", 4010, 0, r); },
         "没登录房间"},
        {"snapshot delete", [&](auto r) { rpcs->deleteSnapshot("videomain", r); }, "没登录房间"},
        {"pkg broadcast", [&](auto r) { pkgs->sendBroadcastPkg("b", r); }, "没登录房间"},
        {"pkg socket broadcast", [&](auto r) { pkgs->sendBroadcastPkgWithSocket("b", std::nullopt, r); },
         "没登录房间"},
        {"status add", [&](auto r) { status->pushStatus("stream", "{}", reporting<std::string>(r)); },
         "没登录房间"},
    };
    for (const auto& c : cases) {
        Outcome out;
        c.call(out.receipt());
        ASSERT_FALSE(out.wait()) << c.name;
        EXPECT_EQ(out.errorCode(), -51) << c.name;
        EXPECT_NE(out.errorMessage().find(c.reason), std::string::npos) << c.name << ": " << *out.error;
    }
    // The status delete refuses with a plain text.
    Outcome deleteStatus;
    status->deleteStatus("1", deleteStatus.receipt());
    ASSERT_FALSE(deleteStatus.wait());
    EXPECT_EQ(*deleteStatus.error, "V3_StatusManager：请先登录房间");

    ASSERT_TRUE(login());
    Outcome noName;
    Outcome<User> unknown;
    rpcs->deleteSnapshot(std::nullopt, noName.receipt());
    ASSERT_FALSE(noName.wait());
    EXPECT_NE(noName.errorMessage().find("快照标记不能为空"), std::string::npos);
    // An unknown session id: the service's own error text, unchanged.
    users->getUser("session-nobody", unknown.receipt());
    ASSERT_FALSE(unknown.wait());
    EXPECT_EQ(JsonUtils::getDictionaryByJsonString(*unknown.error).value()["errorcode"], 4);
    Outcome<int64_t> more;
    users->getMoreUsers(more.receipt());
    ASSERT_TRUE(more.wait());
    EXPECT_EQ(*more.value, 0);  // every member is listed already
}

TEST_P(RoomGates, LoginTakesOnlyObjectsFromItsLists) {
    ASSERT_TRUE(connect());
    service->http(0)->on("POST", "/room/user/add.do",
                         orvi::loopback::Reply::json(Json::parse(R"({"errorcode":0,
        "user_list":[null,3,{},"x",{"session_id":"a1"},{"session_id":"a2"}],
        "status_map":{"stream":[{"status_id":"1","session_id":"a1"},5,{"tag":"stream","status_id":"2","session_id":"a2"}],
                      "odd":"not a list"},
        "snapshot_map":[1]})")));
    auto room = login();
    ASSERT_TRUE(room);
    EXPECT_FALSE(room->snapshot_data);
    EXPECT_EQ(sessionIds(users->getUserArr()), (std::vector<std::string>{"a1", "a2"}));
    auto streams = OrviSDKManager::getStatusManager()->getStatusArr("stream");
    ASSERT_TRUE(streams);
    ASSERT_EQ(streams->size(), 1U);  // the untagged one cannot be filed
    EXPECT_EQ((*streams)[0].status_id, "2");

    // A reply that is not an object at all still logs in, with nothing taken from it.
    users->cancelLoginStatus();
    service->http(0)->on("POST", "/room/user/add.do", orvi::loopback::Reply::text("[]", "application/json"));
    ASSERT_TRUE(login());
    EXPECT_TRUE(users->getUserArr().empty());
    // An error reply reaches the completion unchanged and leaves the client out of the room.
    users->cancelLoginStatus();
    service->http(0)->on("POST", "/room/user/add.do",
                         orvi::loopback::Reply::json({{"errorcode", 7}, {"errormsg", "full"}}));
    Outcome<Room> refused;
    users->login(kRoom, "{}", refused.receipt());
    ASSERT_FALSE(refused.wait());
    EXPECT_EQ(*refused.error, R"({"errorcode":7,"errormsg":"full"})");
    EXPECT_FALSE(users->isLogin());
}

INSTANTIATE_TEST_SUITE_P(Tcp, RoomGates, ::testing::Values(SignalTransport::Tcp));

}  // namespace
