// Chat, RPCs with snapshots, packages and the classroom dispatcher over the loopback service: what
// goes on the wire, who receives it, the refusals of oversized socket bodies, RPC 1033, and D3 as
// a member sees it.
#include "platform/core/Log.h"
#include "sdk/OVApiManager.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/ChatManagerDelegate.h"
#include "sdk/v3/manager/OrviPkgIOManager.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "sdk/v3/manager/V3_PkgManager.h"
#include "sdk/v3/manager/V3_RpcManager.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"
#include "testing/loopback/RoomLogin.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using orvi::loopback::SignalTransport;
using orvi::test::Outcome;
using orvi::test::RoomMember;
using orvi::test::RoomTest;
using platform::Json;

// One listener serves several managers and keeps what it hears in arrival order. Each object
// stamps its own name into its own order list, so a listener that is called twice for one RPC
// shows a repeated entry. No package callback is overridden here; the package test brings its own
// listener.
struct MessagesHeard : ChatDelegate, RpcDelegate, PkgDelegate {
    std::vector<Chat> chats;
    std::vector<Rpc> rpcs;
    std::vector<std::string> order;  // which listener heard each RPC
    std::string name = "A";
    void onChatReceive(const Chat& c) override { chats.push_back(c); }
    void onRpcReceive(const Rpc& r) override {
        rpcs.push_back(r);
        order.push_back(name);
    }
};

class RoomMessages : public RoomTest {
protected:
    // The base fixture has to be set up before the managers are fetched. The listener is
    // registered for chats and RPCs but not for packages, so a package never changes the counts
    // the tests wait for.
    void SetUp() override {
        RoomTest::SetUp();
        chat = OrviSDKManager::getChatManager();
        rpc = OrviSDKManager::getRpcManager();
        pkg = OrviSDKManager::getPkgManager();
        chat->addDelegate(heard);
        rpc->addDelegate(heard);
    }
    // Reads back the bodies recorded by the first HTTP server, in recorded order. A body that does
    // not parse still yields a default Json, so the size of the result equals the number of
    // requests made to that path.
    std::vector<Json> requestsTo(const char* path) {
        std::vector<Json> out;
        for (const auto& r : service->http(0)->requestsTo(path)) out.push_back(r.json().value_or(Json()));
        return out;
    }
    // GoogleTest builds a new fixture object for each test, so this listener starts empty and the
    // tests can compare its sizes with absolute numbers.
    std::shared_ptr<MessagesHeard> heard = std::make_shared<MessagesHeard>();
    std::shared_ptr<ChatManagerDelegate> chat;
    std::shared_ptr<RpcManagerDelegate> rpc;
    std::shared_ptr<PkgManagerDelegate> pkg;
};

TEST_P(RoomMessages, ChatReachesTheRoomOrOneMember) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(login());
    RoomMember other(service->rooms(), kRoom, 2, "s2");
    Outcome sent;
    chat->sendBroadcastChat("hello 你好", sent.receipt());
    ASSERT_TRUE(sent.wait()) << *sent.error;
    // The receipt and the pushed message are separate events. A successful send does not mean that
    // the push has come back, so the test waits for it on its own.
    ASSERT_TRUE(orvi::test::runUntil([&] { return heard->chats.size() == 1; }));
    EXPECT_EQ(heard->chats[0].message, "hello 你好");
    EXPECT_EQ(heard->chats[0].send_session_id, ownSessionId());  // the service pushes it back
    EXPECT_TRUE(other.waitFor(102, 1));

    Outcome direct;
    chat->sendUnicastChat("just you", other.sessionId(), direct.receipt());
    ASSERT_TRUE(direct.wait());
    // The counts for a member add up over the test: the broadcast was its first 102 and the direct
    // chat is its second, which is why the next line reads index 1.
    ASSERT_TRUE(other.waitFor(102, 2));
    EXPECT_EQ(other.received(102)[1]["receive_session_id"], other.sessionId());
    // Two equal pushes are both kept and both heard.
    for (int i = 0; i < 2; ++i)
        other.call("room/chat/unicast.do", {{"message", "twice"}, {"to_session_id", ownSessionId()}});
    // Three is the broadcast that came back plus the two equal unicasts. The chat sent to the
    // other member alone is not echoed to its sender, otherwise there would be four.
    ASSERT_TRUE(orvi::test::runUntil([&] { return heard->chats.size() == 3; }));
    EXPECT_EQ(chat->getChatArr().size(), 3U);
    EXPECT_EQ(heard->chats[1].message, heard->chats[2].message);
    EXPECT_EQ(heard->chats[1].send_session_id, heard->chats[2].send_session_id);
}

TEST_P(RoomMessages, RpcsOverHttpAndSocketWithSnapshots) {
    ASSERT_TRUE(connect());
    RoomMember other(service->rooms(), kRoom, 1, "t1");
    // Before the room login a unicast goes through the session path.
    Outcome early;
    rpc->sendUnicastRpc("ping", 1009, 3, other.sessionId(), early.receipt());
    ASSERT_TRUE(early.wait()) << *early.error;
    EXPECT_EQ(requestsTo("/session/rpc/unicast.do").size(), 1U);
    ASSERT_TRUE(other.waitFor(104, 1));
    EXPECT_EQ(other.received(104)[0]["delay"], 3);

    ASSERT_TRUE(login());
    Outcome plain, named;
    // Both sends start before either is waited for, so the service may record them in either
    // order. The snapshot name is the optional argument between message and type, and the first
    // call uses the overload without it.
    rpc->sendBroadcastRpc("layout-1", 4020, 0, plain.receipt());
    rpc->sendBroadcastRpc("layout-2", std::string("videomain"), 4020, 0, named.receipt());
    ASSERT_TRUE(plain.wait() && named.wait());
    auto bodies = requestsTo("/room/rpc/broadcast.do");
    ASSERT_EQ(bodies.size(), 2U);
    if (bodies[0]["message"] != "layout-1") std::swap(bodies[0], bodies[1]);  // sent side by side
    EXPECT_FALSE(bodies[0].contains("snapshot"));                             // not even an empty one
    EXPECT_EQ(bodies[0]["type"], 4020);                                       // numbers, not texts
    EXPECT_EQ(bodies[1]["snapshot"], "videomain");
    // The early ping is not among these two, because it went to the other member alone.
    ASSERT_TRUE(
        orvi::test::runUntil([&] { return heard->rpcs.size() == 2; }));  // broadcasts reach the sender too
    // The service files a snapshot under its name and keeps the message with it. Only the second
    // broadcast carried a name, so only that one can be looked up here and deleted below.
    EXPECT_EQ(service->rooms().snapshots(kRoom).value()["videomain"]["message"], "layout-2");

    Outcome deleted;
    rpc->deleteSnapshot(std::string("videomain"), deleted.receipt());
    ASSERT_TRUE(deleted.wait());
    EXPECT_FALSE(service->rooms().snapshots(kRoom).value().contains("videomain"));

    // Over the socket: 83 to the room (the sender included), 84 to one member.
    Outcome socketBroadcast, socketUnicast;
    rpc->sendBroadcastRpcWithSocket("strokes", 4010, 0, socketBroadcast.receipt());
    rpc->sendUnicastRpcWithSocket("only you", 1004, 0, other.sessionId(), socketUnicast.receipt());
    ASSERT_TRUE(socketBroadcast.wait() && socketUnicast.wait());
    ASSERT_TRUE(orvi::test::runUntil([&] { return heard->rpcs.size() == 3; }));
    EXPECT_EQ(heard->rpcs[2].message, "strokes");
    // The five are the early ping, layout-1, layout-2, strokes and the socket unicast. The unicast
    // was sent last, so it is expected at the back of the list.
    ASSERT_TRUE(other.waitFor(104, 5));
    EXPECT_EQ(other.received(104).back()["message"], "only you");
    // The manager keeps what was received, not what was sent: two layouts and the strokes count,
    // while the two unicasts to the other member do not.
    EXPECT_EQ(rpc->getRpcArr().size(), 3U);
}

TEST_P(RoomMessages, OversizedSocketBodiesReportAnErrorAndSendNothing) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(login());
    // The limit is bracketed rather than hit exactly: 1100 characters are refused here and 900
    // pass at the end of the test. A change to the limit or to the fields wrapped around the
    // message must keep it between the two.
    const std::string big(1100, 'x');
    // The counts are taken after the login, so the checks below measure only what this test adds.
    const auto before83 = service->signal(0)->receivedCount(83),
               before85 = service->signal(0)->receivedCount(85);
    Outcome rpcOut, pkgOut, unicastOut;
    rpc->sendBroadcastRpcWithSocket(big, 4010, 0, rpcOut.receipt());
    pkg->sendBroadcastPkgWithSocket(big, std::nullopt, pkgOut.receipt());
    pkg->sendUnicastPkgWithSocket(big, "x", unicastOut.receipt());
    // A refusal still has to complete the receipt. wait() answers false when the error side was
    // called, and the same code and text are expected from the RPC, the package broadcast and the
    // package unicast.
    for (auto* out : {&rpcOut, &pkgOut, &unicastOut}) {
        ASSERT_FALSE(out->wait());
        EXPECT_EQ(out->errorCode(), -51);
        EXPECT_NE(out->errorMessage().find("消息体过长"), std::string::npos);
    }
    // A body just under the limit still goes.
    Outcome fits;
    rpc->sendBroadcastRpcWithSocket(std::string(900, 'y'), 4010, 0, fits.receipt());
    ASSERT_TRUE(fits.wait());
    // The receipt can succeed before the service has read the frame, so the test waits on the
    // service's own count. A rise of exactly one also means that the refused RPC of the same type
    // was not sent.
    ASSERT_TRUE(
        service->signal(0)->waitUntil([&] { return service->signal(0)->receivedCount(83) == before83 + 1; }));
    // Checked once the later RPC frame has been counted: a package frame sent earlier over the
    // same link would have arrived by then.
    EXPECT_EQ(service->signal(0)->receivedCount(85), before85);
}

// A push over the package limit does not take the class down: the client refuses to send a call
// whose push would pass it, and a member's link that meets one (60,000 quotes escaped to some
// 120 KB) skips it and stays up for what follows.
TEST_P(RoomMessages, OversizedPushesNeitherLeaveNorDropTheLink) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(login());
    RoomMember attacker(service->rooms(), kRoom, 2, "evil");
    // The raw text is well under the limit and passes it only through escaping: each quote becomes
    // two bytes, so 60,000 quotes take 120,000 bytes against a limit of 100,000. A check on the
    // plain message length would let it through. The RPC below is too long even unescaped.
    const std::string quotes(60000, '"');
    Outcome chatOut, rpcOut;
    chat->sendBroadcastChat(quotes, chatOut.receipt());
    rpc->sendBroadcastRpc(std::string(150000, 'r'), std::nullopt, 4024, 0, rpcOut.receipt());
    for (auto* out : {&chatOut, &rpcOut}) {
        ASSERT_FALSE(out->wait());
        EXPECT_NE(out->errorMessage().find("消息过长"), std::string::npos) << out->errorMessage();
    }
    // The chat was refused on the client before any HTTP request was made, so the service has
    // nothing on record for this path.
    EXPECT_TRUE(requestsTo("/room/chat/broadcast.do").empty());

    const auto sessionBefore = ownSessionId();
    // The capture has to be in place before the oversized push is made, or the line about the
    // skipped push would be missed.
    platform::ScopedLogCapture logs;
    attacker.call("room/chat/broadcast.do", {{"message", quotes}});
    // Waiting for something not to arrive needs a later event to wait for. This short chat is that
    // event: once it is heard as the first and only chat, the long one before it was skipped and
    // the link still delivers.
    attacker.call("room/chat/broadcast.do", {{"message", "after"}});
    ASSERT_TRUE(orvi::test::runUntil([&] { return heard->chats.size() == 1; }));
    EXPECT_EQ(heard->chats[0].message, "after");
    EXPECT_EQ(ownSessionId(), sessionBefore) << "the link stayed";
    EXPECT_TRUE(logs.contains("over the 100000-byte limit skipped"));
}

TEST_P(RoomMessages, Rpc1033IsConsumedAndOddBodiesDoNotHarm) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(login());
    auto second = std::make_shared<MessagesHeard>();
    second->name = "B";
    rpc->addDelegate(second);
    rpc->addDelegate(heard);  // listed once
    RoomMember other(service->rooms(), kRoom, 1, "t1");
    // This RPC is sent ahead of the others, so if it were passed on it would take the first place
    // in the lists compared below.
    other.call("room/rpc/broadcast.do", {{"type", 1033}, {"message", "5_6"}, {"delay", 0}});
    auto conn = ownConnection()->id;
    // These two go straight onto the client's link as raw frames, because the service's own calls
    // build proper objects. One is not JSON at all, the other is valid JSON but an array.
    service->signal(0)->push(conn, 104, std::string_view("not json at all"));
    service->signal(0)->push(conn, 104, std::string_view("[1,2]"));
    other.call("room/rpc/broadcast.do", {{"type", 1004}, {"message", "m"}, {"delay", 0}});
    ASSERT_TRUE(orvi::test::runUntil([&] { return heard->rpcs.size() == 3; }));
    // The condition is never true, so this simply keeps things running for a tenth of a second. It
    // gives a surplus delivery time to show up before the counts are compared.
    orvi::test::runUntil([] { return false; }, 0.1);
    // Bodies that are not JSON objects reach the listeners as records with no fields set; 1033
    // never reaches them.
    ASSERT_EQ(heard->rpcs.size(), 3U);
    EXPECT_EQ(heard->rpcs[0], Rpc{});
    EXPECT_EQ(heard->rpcs[1], Rpc{});
    EXPECT_EQ(heard->rpcs[2].type, 1004);
    // The first listener was added in SetUp and again in this test. Three entries for three RPCs
    // show that the second registration had no effect; a double listing would give six.
    EXPECT_EQ(heard->order, (std::vector<std::string>{"A", "A", "A"}));
    EXPECT_EQ(second->order, (std::vector<std::string>{"B", "B", "B"}));
    for (const auto& r : rpc->getRpcArr()) EXPECT_NE(r.type, 1033);
}

TEST_P(RoomMessages, PackagesHonourTheExceptionList) {
    // The package dispatcher hands its delegate the body text alone, so the test keeps plain
    // strings and compares them with what was sent.
    struct Door : OrviPkgIODelegate {
        std::vector<std::string> bodies;
        void recivePkgAction(const std::string& body) override { bodies.push_back(body); }
    };
    auto door = std::make_shared<Door>();
    ASSERT_TRUE(connect());
    RoomMember early(service->rooms(), kRoom, 2, "s2");
    Outcome beforeLogin;
    pkg->sendUnicastPkg("hello", early.sessionId(), beforeLogin.receipt());
    ASSERT_TRUE(beforeLogin.wait()) << *beforeLogin.error;
    EXPECT_EQ(service->http(0)->requestsTo("/session/pkg/unicast.do").size(), 1U);

    ASSERT_TRUE(login());
    auto io = OrviPkgIOManager::sharedInstance();
    io->setDelegate(door);
    RoomMember other(service->rooms(), kRoom, 2, "s3");
    Outcome sent;
    io->sendPkgAction(R"({"type":4010,"message":"pptPaintLive"})", sent.receipt());
    ASSERT_TRUE(sent.wait());
    ASSERT_TRUE(other.waitFor(114, 1));
    // This member joined before the client's login and has already had the direct hello, so the
    // broadcast is its second package. For the member that joined later it is the first.
    ASSERT_TRUE(early.waitFor(114, 2));
    EXPECT_EQ(other.received(114)[0]["body"], R"({"type":4010,"message":"pptPaintLive"})");
    auto frames = service->signal(0)->received(ownConnection()->id);
    // Searched from the end, so that the newest package frame is found even if a frame of another
    // type was sent after it.
    auto last85 = std::find_if(frames.rbegin(), frames.rend(), [](const auto& f) { return f.type == 85; });
    ASSERT_NE(last85, frames.rend());
    EXPECT_EQ(Json::parse(last85->body), (Json{{"body", R"({"type":4010,"message":"pptPaintLive"})"},
                                               {"other_than_session_ids", {ownSessionId()}}}));

    // Without a list the key is left out, and the sender hears its own package.
    pkg->sendBroadcastPkgWithSocket("all", std::nullopt, nullptr);
    // That the first body heard is this one also shows that the earlier package, sent with the
    // client's own session on the exception list, did not come back to it.
    ASSERT_TRUE(orvi::test::runUntil([&] { return door->bodies.size() == 1; }));
    EXPECT_EQ(door->bodies[0], "all");
    // The variable holds a copy of the earlier frames, so it has to be read again before the
    // newest frame can be looked at.
    frames = service->signal(0)->received(ownConnection()->id);
    EXPECT_FALSE(Json::parse(frames.back().body).contains("other_than_session_ids"));
    other.call("room/pkg/unicast.do", {{"body", "to you"}, {"to_session_id", ownSessionId()}});
    ASSERT_TRUE(orvi::test::runUntil([&] { return door->bodies.size() == 2; }));
    EXPECT_EQ(door->bodies[1], "to you");
    // Only received packages are kept: the broadcast without a list and the unicast from the other
    // member. The hello and the package that excluded its sender are not counted.
    EXPECT_EQ(pkg->getPkgArr().size(), 2U);
}

// The room's pushes reach the listeners as they arrive, and the service may push before the room
// login's reply reaches the client: here the service holds that reply back until the client has
// heard a chat and an RPC sent after the member was added. The chat is heard and kept before the login's
// completion runs (and before isLogin() answers true); the sender is named once the login's member
// list has arrived.
TEST_P(RoomMessages, PushesMayPrecedeTheRoomLoginCompletion) {
    struct Early : ChatDelegate, RpcDelegate {
        std::shared_ptr<V3_UserManager> users;
        // Atomic because the HTTP route below polls it from the server's side while the callbacks
        // raise it.
        std::atomic<int> heard{0};
        std::optional<bool> loggedInThen;
        void onChatReceive(const Chat&) override { hear(); }
        void onRpcReceive(const Rpc&) override { hear(); }
        void hear() {
            // Only the first push records the login state, so a later one cannot overwrite it. The
            // state is stored before the counter goes up, so whoever sees a count of two finds it
            // already set.
            if (!loggedInThen) loggedInThen = users->isLogin();
            ++heard;
        }
    };
    auto early = std::make_shared<Early>();
    early->users = users;
    chat->addDelegate(early);
    rpc->addDelegate(early);
    ASSERT_TRUE(connect());
    // The service outlives this body and may still be answering a login when it ends: its route
    // holds what it uses.
    auto teacher = std::make_shared<RoomMember>(service->rooms(), kRoom, 1, "t1");
    // The route is installed on each HTTP server of the service, so the reply is held back
    // whichever one receives the login.
    for (std::size_t i = 0; i < service->count(); ++i) {
        service->http(i)->on("POST", "/room/user/add.do",
                             [this, early, teacher](const orvi::loopback::RecordedRequest& request) {
                                 // The real call runs first and adds the client to the room; only
                                 // then can the teacher's broadcasts reach it. The finished reply
                                 // is merely kept until the pushes have been heard.
                                 auto reply = orvi::loopback::Reply::json(service->rooms().call(
                                     "room/user/add.do", request.json().value_or(Json())));
                                 teacher->call("room/chat/broadcast.do", {{"message", "before your login"}});
                                 teacher->call("room/rpc/broadcast.do", {{"type", 4020}, {"message", "{}"}});
                                 // The wait is bounded at 1000 turns of 10 ms, about ten seconds.
                                 // If the pushes were held until after the login, the reply would
                                 // still go out in the end and the checks below would fail instead
                                 // of the test hanging.
                                 for (int waited = 0; waited < 1000 && early->heard < 2; ++waited)
                                     std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                 return reply;
                             });
    }
    std::optional<std::size_t> chatsAtCompletion, rpcsAtCompletion;
    users->login(kRoom, orvi::test::userExtend(2, "me"),
                 Receipt<Room>::init(
                     [&](const Room&) {
                         // The sizes are read inside the completion, since a count taken after the
                         // wait could include pushes that came later.
                         chatsAtCompletion = heard->chats.size();
                         rpcsAtCompletion = heard->rpcs.size();
                     },
                     [&](const std::string& e) { ADD_FAILURE() << e; }));
    ASSERT_TRUE(orvi::test::runUntil([&] { return chatsAtCompletion.has_value(); }));
    EXPECT_EQ(*chatsAtCompletion, 1U);
    EXPECT_EQ(rpcsAtCompletion, 1U);
    // An empty optional is not equal to false, so this also fails if no push was heard at all.
    EXPECT_EQ(early->loggedInThen, false);
    ASSERT_EQ(heard->chats.size(), 1U);
    EXPECT_EQ(heard->chats[0].message, "before your login");
    EXPECT_EQ(chat->getChatArr().size(), 1U);
    EXPECT_EQ(heard->chats[0].send_session_id, teacher->sessionId());
    const auto members = users->getUserArr();
    EXPECT_TRUE(std::any_of(members.begin(), members.end(),
                            [&](const User& u) { return u.session_id == teacher->sessionId(); }));
}

// Each test of the suite runs twice, once per transport, and the generator puts the transport's
// name into the test's name.
INSTANTIATE_TEST_SUITE_P(Transports, RoomMessages,
                         ::testing::Values(SignalTransport::Tcp, SignalTransport::Kcp),
                         [](const auto& info) { return info.param == SignalTransport::Tcp ? "Tcp" : "Kcp"; });

// The dispatcher as a student member sees it, with a teacher and another student in the room.
struct Controller : OrviRpcIODelegate {
    std::vector<std::string> calls;
    void receiveRpcKick(const Rpc& r) override { calls.push_back("kick from " + r.send_session_id); }
    void receiveRpcAnswerData(const Rpc& r) override { calls.push_back("answer " + r.message); }
    void receiveRpcHandsUp(const Rpc& r, bool up) override {
        calls.push_back(std::string(up ? "up " : "down ") + r.message);
    }
    void receiveRpcOnStage(const Rpc&, bool on) override { calls.push_back(on ? "on stage" : "off stage"); }
    void receiveRpcVideoSnapShot(const Rpc& r) override { calls.push_back("layout " + r.message); }
    void receiveRpcAudioAllBan(const Rpc& r) override { calls.push_back("mute " + r.message); }
    void reciveRpcCustemDefine(const Rpc& r) override { calls.push_back("custom " + std::to_string(r.type)); }
};

class RoomCatalogue : public RoomTest {};

TEST_P(RoomCatalogue, StudentsCannotCommandWhileTheirHandsAndAnswersArrive) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(login(2, "me"));
    auto controller = std::make_shared<Controller>();
    auto io = OrviRpcIOManager::sharedInstance();
    io->setDelegate(controller);
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    RoomMember student(service->rooms(), kRoom, 2, "s2");
    // Three are the client itself, the teacher and the student. Waiting here means that both
    // senders are already listed when their RPCs arrive; the next test covers a sender who is not.
    ASSERT_TRUE(orvi::test::runUntil([&] { return users->getUserArr().size() == 3; }));
    platform::ScopedLogCapture logs;
    const std::string me = ownSessionId();
    auto unicast = [&](RoomMember& from, int type, const std::string& message) {
        from.call("room/rpc/unicast.do",
                  {{"type", type}, {"message", message}, {"delay", 0}, {"to_session_id", me}});
    };
    auto broadcast = [&](RoomMember& from, int type, const std::string& message) {
        from.call("room/rpc/broadcast.do", {{"type", type}, {"message", message}, {"delay", 0}});
    };
    unicast(student, 1015, "");                     // a student's kick: refused
    unicast(student, 1005, me);                     // a student's stage invitation: refused
    broadcast(student, 4029, "{\"room_mute\":1}");  // a student's room-wide mute: refused
    broadcast(student, 4026, "card");               // a student's answer arrives
    broadcast(student, 1004, student.sessionId());  // and a raised hand
    unicast(teacher, 1005, me);
    unicast(teacher, 1015, "");
    broadcast(teacher, 4020, "grid");
    broadcast(teacher, 4024, "x");
    // Nine RPCs are sent and three of them are refused, which leaves six calls. The short run
    // after this gives a refused one time to appear if it were merely late.
    ASSERT_TRUE(orvi::test::runUntil([&] { return controller->calls.size() == 6; }));
    orvi::test::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(controller->calls,
              (std::vector<std::string>{"answer card", "up " + student.sessionId(), "on stage",
                                        "kick from " + teacher.sessionId(), "layout grid", "custom 4024"}));
    int refused = 0;
    // The refusals are counted from the log, so the three missing calls are shown to be refused
    // and not just lost.
    for (const auto& line : logs.sink().lines())
        refused += line.text.find("refused") != std::string::npos ? 1 : 0;
    EXPECT_EQ(refused, 3);
}

TEST_P(RoomCatalogue, SenderMissingFromTheListIsLookedUpFirst) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(login(2, "me"));
    auto controller = std::make_shared<Controller>();
    OrviRpcIOManager::sharedInstance()->setDelegate(controller);
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    ASSERT_TRUE(orvi::test::runUntil([&] { return users->getUserArr().size() == 2; }));
    // The leave notice is pushed to this client alone, while the service still has the teacher in
    // the room. The client drops her from its list, yet she can go on sending and can still be
    // looked up.
    service->signal(0)->push(ownConnection()->id, 101, Json{{"session_id", teacher.sessionId()}});
    ASSERT_TRUE(orvi::test::runUntil([&] { return users->getUserArr().size() == 1; }));
    teacher.call("room/rpc/broadcast.do", {{"type", 4020}, {"message", "grid"}, {"delay", 0}});
    ASSERT_TRUE(orvi::test::runUntil([&] { return controller->calls.size() == 1; }));
    EXPECT_EQ(controller->calls[0], "layout grid");
    EXPECT_EQ(users->getUserArr().size(), 2U);  // fetched and listed
}

// Records the calls the catalogue makes on the RPC manager, in order.
class RecordingRpcs : public Manager, public RpcManagerDelegate {
public:
    std::vector<std::string> calls;
    std::vector<Rpc> getRpcArr() const override { return {}; }
    void sendBroadcastRpc(const std::string& message, const std::optional<std::string>& snapshot,
                          int64_t type, int32_t delay, std::shared_ptr<Receipt<>> receipt) override {
        record("broadcast", type, message, snapshot.value_or("-"), delay, receipt);
    }
    void sendUnicastRpc(const std::string& message, const std::optional<std::string>& snapshot, int64_t type,
                        int32_t delay, const std::string& to, std::shared_ptr<Receipt<>> receipt) override {
        record("unicast to " + to, type, message, snapshot.value_or("-"), delay, receipt);
    }
    void sendBroadcastRpcWithSocket(const std::string& message, int64_t type, int32_t delay,
                                    std::shared_ptr<Receipt<>> receipt) override {
        record("socket", type, message, "-", delay, receipt);
    }
    void sendUnicastRpcWithSocket(const std::string& message, int64_t type, int32_t delay,
                                  const std::string& to, std::shared_ptr<Receipt<>> receipt) override {
        record("socket to " + to, type, message, "-", delay, receipt);
    }
    void deleteSnapshot(const std::optional<std::string>& name, std::shared_ptr<Receipt<>> receipt) override {
        calls.push_back("delete " + name.value_or("-"));
        if (receipt) receipt->onSuccess();
    }

private:
    void record(const std::string& kind, int64_t type, const std::string& message,
                const std::string& snapshot, int32_t delay, const std::shared_ptr<Receipt<>>& receipt) {
        // The text is kind, type, message, snapshot and delay, parted by spaces, with a dash for
        // no snapshot. An empty message leaves two spaces in a row, as in the expected kick and
        // the 1020 broadcast.
        calls.push_back(kind + " " + std::to_string(type) + " " + message + " " + snapshot + " " +
                        std::to_string(delay));
        if (receipt) receipt->onSuccess();
    }
};

TEST_P(RoomCatalogue, SendersBuildTheirRpcs) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(login(1, "me"));
    auto rpcs = std::make_shared<RecordingRpcs>();
    OrviSDKManager::setRpcManager(rpcs);  // before the catalogue's first use
    auto io = OrviRpcIOManager::sharedInstance();
    // The id used in the stage RPCs comes from the user_id inside this JSON text, not from the
    // session id: 22 turns up as startSpeak_22, while the 1005 that follows carries s-2.
    const User member{"s-2", kRoom, R"({"role":2,"user_id":22})", ""};
    const std::string me = ownSessionId();
    int completions = 0;
    auto counting = Receipt<>::init([&] { ++completions; }, nullptr);

    io->sendRpcOnStage(member, true, "5_6", counting);
    io->sendRpcOnStage(member, false, "5_6", nullptr);
    // Without a member the client takes itself off the stage: a single 1006 with its own session
    // id, and no 1041 before it as in the call above.
    io->sendRpcOnStage(std::nullopt, false, "", nullptr);
    io->sendRpcKick(member, nullptr);
    io->sendRpcUserOutWithReceiptDelegate(nullptr);
    io->sendRpcUpdateVideoSnapShot("grid", std::string("videomain"), nullptr);
    io->sendRpcFilePageChange("page", std::nullopt, nullptr);
    io->sendRpcFileAction("stroke", std::string("ignored"), nullptr);  // at once, over the socket
    io->sendSessionId(member.session_id, 4026, std::nullopt, std::string("snap"), nullptr);
    io->onStageDeleteSnapshot("22", nullptr);
    io->downStageDeleteSnapshot("5_6", nullptr);
    // Thirteen calls come from eleven sends, because the two stage calls that name a member make
    // two RPCs each.
    ASSERT_TRUE(orvi::test::runUntil([&] { return rpcs->calls.size() == 13; }));
    // Sent only after the thirteen are in, so that its place at the end of the list is settled.
    io->sendRpcHandsUp(true, nullptr);
    ASSERT_TRUE(orvi::test::runUntil([&] { return rpcs->calls.size() == 14; }));
    // This is not the order of the calls above. The stroke and the two snapshot deletions reach
    // the manager first although they were asked for late; the other sends follow in the order
    // they were made.
    EXPECT_EQ(rpcs->calls, (std::vector<std::string>{
                               "socket 4010 stroke - 0",
                               "delete startSpeak_22",
                               "delete stopSpeak_5_6",
                               R"(broadcast 1040 {"user_id":22} startSpeak_22 0)",
                               "broadcast 1005 s-2 - 0",
                               R"(broadcast 1041 {"user_id":22,"stream_id":"5_6"} stopSpeak_5_6 0)",
                               "broadcast 1006 s-2 - 0",
                               "broadcast 1006 " + me + " - 0",
                               "unicast to s-2 1015  - 0",
                               "broadcast 1020  - 0",
                               "broadcast 4020 grid videomain 0",
                               "broadcast 4003 page - 0",
                               "unicast to s-2 4026  snap 0",
                               "broadcast 1004 " + me + " - 0",
                           }));
    ASSERT_TRUE(orvi::test::runUntil([&] { return completions == 2; }));  // once per RPC of the stage pair

    // Not logged into the room: a generic send calls nothing.
    users->cancelLoginStatus();
    io->sendRPC(4026, std::string("late"), nullptr);
    orvi::test::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(rpcs->calls.size(), 14U);
}

TEST_P(RoomCatalogue, BansChangeTheCourseFirstAndSendTheirRpcOnlyWhenAccepted) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(login(1, "me"));
    auto rpcs = std::make_shared<RecordingRpcs>();
    OrviSDKManager::setRpcManager(rpcs);
    std::vector<orvi::loopback::Reply> replies;  // answers of the course action, in order
    std::mutex mu;
    orvi::loopback::HttpServer api;  // declared last: its threads, which read `replies`, are joined first
    api.on("POST", "/orvi/api/course/action.do", [&](const orvi::loopback::RecordedRequest&) {
        // The handler runs on the server's threads while the test refills the list, so both sides
        // take the lock. A reply must be queued before each request, since front() needs a list
        // that is not empty.
        std::lock_guard lock(mu);
        auto reply = replies.front();
        replies.erase(replies.begin());
        return reply;
    });
    // Points the course API at the local server. The API manager is a shared instance that
    // outlives the test, so the end of the test sets the address back.
    OVApiManager::sharedInstance().setPrivateCloudURL(api.baseUrl());
    auto io = OrviRpcIOManager::sharedInstance();
    const auto accepted = orvi::loopback::Reply::json({{"errorcode", 0}});

    // What the sender's receipt heard: "success", or the error text.
    std::optional<std::string> heardBySender;
    auto receipt = Receipt<>::init([&] { heardBySender = "success"; },
                                   [&](const std::string& error) { heardBySender = error; });
    struct Case {
        const char* name;
        std::function<void()> send;
        orvi::loopback::Reply reply;
        Json body;
        std::string rpc;    // "" when none is sent
        std::string heard;  // what the receipt hears: "success", or the start of the error text
    };
    // The two accepted cases expect an RPC with the same key and number as the course change, 1
    // for on and 0 for off. The two failures, one in the reply and one in the transport, expect no
    // RPC and an error on the receipt. A missing login id is sent as an empty text.
    const Case cases[] = {
        {"room-wide chat ban", [&] { io->sendRpcAllBanWithRoomID(kRoom, true, std::string("L7"), receipt); },
         accepted,
         Json{{"course_id", kRoom},
              {"flag_user", 0},
              {"key", Json::array({"room_speak"})},
              {"value", Json::array({1})},
              {"login_id", "L7"}},
         R"(broadcast 1016 {"room_speak":1})", "success"},
        {"room-wide mute lifted",
         [&] { io->sendRpcAudioAllBanWithRoomID(kRoom, false, std::nullopt, receipt); }, accepted,
         Json{{"course_id", kRoom},
              {"flag_user", 0},
              {"key", Json::array({"room_mute"})},
              {"value", Json::array({0})},
              {"login_id", ""}},
         R"(broadcast 4029 {"room_mute":0})", "success"},
        {"chat ban refused with errorcode 2",
         [&] { io->sendRpcAllBanWithRoomID(kRoom, true, std::nullopt, receipt); },
         orvi::loopback::Reply::json({{"errorcode", 2}, {"errormsg", "no"}}),
         Json{{"course_id", kRoom},
              {"flag_user", 0},
              {"key", Json::array({"room_speak"})},
              {"value", Json::array({1})},
              {"login_id", ""}},
         "", R"({"errorcode":2,"errormsg":"no"})"},
        {"mute over a failing transport",
         [&] { io->sendRpcAudioAllBanWithRoomID(kRoom, true, std::nullopt, receipt); },
         orvi::loopback::Reply::withStatus(500),
         Json{{"course_id", kRoom},
              {"flag_user", 0},
              {"key", Json::array({"room_mute"})},
              {"value", Json::array({1})},
              {"login_id", ""}},
         "", R"({"errorcode":-50,)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(mu);
            replies = {c.reply};
        }
        const auto before = api.requestCount();
        rpcs->calls.clear();
        heardBySender.reset();
        c.send();
        ASSERT_TRUE(orvi::test::runUntil([&] { return api.requestCount() == before + 1; }));
        EXPECT_EQ(api.requests().back().json(), c.body);
        if (c.rpc.empty()) {
            // There is no event to wait for when nothing should be sent, so the case allows 0.3
            // seconds for a wrong RPC to appear.
            orvi::test::runUntil([] { return false; }, 0.3);
            EXPECT_TRUE(rpcs->calls.empty());
        } else {
            ASSERT_TRUE(orvi::test::runUntil([&] { return rpcs->calls.size() == 1; }));
            // rfind with position 0 tests for a prefix. The recorded text goes on with the
            // snapshot and the delay, which the table leaves out; the error texts below are
            // compared by their start in the same way.
            EXPECT_EQ(rpcs->calls[0].rfind(c.rpc, 0), 0u) << rpcs->calls[0];
        }
        ASSERT_TRUE(orvi::test::runUntil([&] { return heardBySender.has_value(); }));
        EXPECT_EQ(heardBySender->rfind(c.heard, 0), 0u) << *heardBySender;
    }

    // The one-member ban only changes the course: its block hears the reply, and no RPC follows.
    {
        std::lock_guard lock(mu);
        replies = {accepted};
    }
    rpcs->calls.clear();
    std::optional<Json> heard;
    io->sendRpcOneBanWithRoomID(kRoom, true, "u9",
                                [&](std::optional<Json> result, std::optional<platform::NetError>) {
                                    // A missing result is turned into a text, so the wait below
                                    // still ends and the comparison fails with a visible value
                                    // instead of running into the timeout.
                                    heard = result.value_or(Json("none"));
                                });
    ASSERT_TRUE(orvi::test::runUntil([&] { return heard.has_value(); }));
    EXPECT_EQ(*heard, (Json{{"errorcode", 0}}));
    // For one member flag_user is 1 and the body names the target, and unlike the room-wide bodies
    // it has no login_id.
    EXPECT_EQ(api.requests().back().json(), (Json{{"course_id", kRoom},
                                                  {"flag_user", 1},
                                                  {"key", Json::array({"person_speak"})},
                                                  {"target_user_id", "u9"},
                                                  {"value", Json::array({1})}}));
    orvi::test::runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(rpcs->calls.empty());
    OVApiManager::sharedInstance().setPrivateCloudURL(std::nullopt);
}

// These tests run once each, over TCP only.
INSTANTIATE_TEST_SUITE_P(Tcp, RoomCatalogue, ::testing::Values(SignalTransport::Tcp));

}  // namespace
