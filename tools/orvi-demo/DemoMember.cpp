// One member of the demo: connects over its transport, logs into the room, plays its part, and
// checks off what it expected to see. Everything it sees is printed as one line.
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HostResolver.h"
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/ChatManagerDelegate.h"
#include "sdk/v3/manager/OrviPkgIOManager.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "sdk/v3/manager/OrviUser.h"
#include "sdk/v3/manager/StatusManagerDelegate.h"
#include "sdk/v3/manager/V3_ConnectManager.h"
#include "sdk/v3/manager/V3_PkgManager.h"
#include "sdk/v3/manager/V3_UserManager.h"
#include "tools/orvi-demo/Demo.h"

#include <any>
#include <fmt/format.h>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvi::demo {

namespace {

constexpr const char* kAppKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kTeacher = "Teacher";
constexpr const char* kStudentA = "Student A";
constexpr const char* kStudentB = "Student B";
constexpr const char* kMorning = "Good morning, class";
constexpr const char* kHello = "Hello teacher";
constexpr const char* kLate = "Hi, I'm late";
constexpr const char* kStroke = "stroke 10,20 30,40";
constexpr const char* kLayout = R"({"layout":"grid"})";
constexpr const char* kStream = R"({"aid":101,"vid":102})";

struct Part {
    int role;
    bool kcp;
    std::string userId;
    std::string nickname;
};

void say(const std::string& line) {
    std::cout << line << std::endl;
}

// What a member expects to see, and what it must not see.
class Checklist {
public:
    void expect(const std::string& key, std::string description) {
        items_.push_back({key, std::move(description)});
    }
    void forbid(const std::string& key, std::string description) {
        forbidden_.push_back({key, std::move(description)});
    }
    void saw(const std::string& key) {
        for (auto& item : items_) {
            if (item.key == key && !item.met) {
                item.met = true;
                say("  ✓ " + item.description);
            }
        }
        for (auto& item : forbidden_) {
            if (item.key == key && !item.met) {
                item.met = true;
                say("  ✗ saw what it must not: " + item.description);
            }
        }
    }
    bool met(const std::string& key) const {
        for (const auto& item : items_) {
            if (item.key == key) return item.met;
        }
        return false;
    }
    bool allMet() const {
        for (const auto& item : items_) {
            if (!item.met) return false;
        }
        return true;
    }
    // Prints the outcome; true when every expectation was met and nothing forbidden was seen.
    bool report(const std::string& name) const {
        bool ok = true;
        int met = 0;
        for (const auto& item : items_) {
            if (item.met) {
                ++met;
            } else {
                ok = false;
                say("  ✗ missing: " + item.description);
            }
        }
        for (const auto& item : forbidden_) {
            if (item.met) {
                ok = false;
            } else {
                say("  ✓ did not see: " + item.description);
            }
        }
        say(fmt::format("{} {}: {} of {} expectations met", ok ? "PASS" : "FAIL", name, met, items_.size()));
        return ok;
    }

private:
    struct Item {
        std::string key;
        std::string description;
        bool met = false;
    };
    std::vector<Item> items_;
    std::vector<Item> forbidden_;
};

// Every listener protocol in one object; each event becomes a line and a key for the checklist.
class Observer : public UserDelegate,
                 public ChatDelegate,
                 public StatusDelegate,
                 public OrviRpcIODelegate,
                 public OrviPkgIODelegate {
public:
    explicit Observer(Checklist& checklist) : checklist_(checklist) {}

    // The nickname of a member (from its user_extend), or its session id.
    static std::string nameOf(const std::string& sessionId) {
        if (auto users = OrviSDKManager::getUserManager()) {
            for (const auto& u : users->getUserArr()) {
                if (u.session_id != sessionId) continue;
                if (auto user = OrviUser::fromUserExtend(u.user_extend)) return user->user_nickname;
            }
        }
        return sessionId;
    }
    static std::string nameOf(const User& u) {
        auto user = OrviUser::fromUserExtend(u.user_extend);
        return user ? user->user_nickname : u.session_id;
    }

    void onUserIn(const User& u) override { event("in:" + nameOf(u), nameOf(u) + " joined the room"); }
    void onUserOut(const User& u) override { event("out:" + nameOf(u), nameOf(u) + " left the room"); }
    void onUserDisconnect(const User& u) override {
        event("out:" + nameOf(u), nameOf(u) + " was disconnected");
    }
    void onChatReceive(const Chat& c) override {
        const std::string from = nameOf(c.send_session_id);
        event("chat:" + from + ":" + c.message, fmt::format("chat from {}: \"{}\"", from, c.message));
    }
    void onStatusAdd(const Status& s) override {
        const std::string from = nameOf(s.session_id);
        event("status:" + s.tag + ":" + from,
              fmt::format("status \"{}\" of {}: {}", s.tag, from, s.status_extend));
    }
    void onStatusDelete(const Status& s) override {
        event("status-gone:" + s.tag, "status \"" + s.tag + "\" deleted");
    }
    void onStatusChanged(const std::optional<Status>&, const Status&) override {}
    void receiveRpcVideoSnapShot(const Rpc& r) override {
        const std::string from = nameOf(r.send_session_id);
        event("layout:" + from,
              fmt::format("classroom RPC 4020 (video layout) from {}: {}", from, r.message));
    }
    void receiveRpcHandsUp(const Rpc& r, bool up) override {
        const std::string who = nameOf(r.message);
        event(std::string(up ? "hand-up:" : "hand-down:") + who,
              who + (up ? " raised a hand" : " lowered a hand"));
    }
    void receiveRpcAudioAllBan(const Rpc& r) override {
        const std::string from = nameOf(r.send_session_id);
        event("mute-all", fmt::format("classroom RPC 4029 (mute everyone) from {}", from));
    }
    void reciveRpcCustemDefine(const Rpc& r) override {
        event("custom", fmt::format("RPC {} from {}", r.type, nameOf(r.send_session_id)));
    }
    void recivePkgAction(const std::string& body) override { event("pkg:" + body, "package: " + body); }

private:
    void event(const std::string& key, const std::string& line) {
        say("saw " + line);
        checklist_.saw(key);
    }
    Checklist& checklist_;
};

class Member {
public:
    Member(const MemberOptions& options, Part part) : options_(options), part_(std::move(part)) {}

    int run() {
        platform::HostResolver::setLoopbackOnly(true);
        OrviSDK::udp(part_.kcp);
        OrviSDK::init(kAppKey, 3);
        OrviSDK::setSingalServerGroupUrl(options_.groupUrl);
        deadline_ = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(options_.seconds));
        users_ = std::dynamic_pointer_cast<V3_UserManager>(OrviSDKManager::getUserManager());
        observer_ = std::make_shared<Observer>(checklist_);
        users_->addDelegate(observer_);
        OrviSDKManager::getChatManager()->addDelegate(observer_);
        OrviSDKManager::getStatusManager()->addDelegate(observer_);
        OrviRpcIOManager::sharedInstance()->setDelegate(observer_);
        OrviPkgIOManager::sharedInstance()->setDelegate(observer_);

        bool ok = enter();
        if (ok) {
            if (options_.name == "teacher") ok = teach();
            if (options_.name == "student") ok = follow();
            if (options_.name == "late") ok = joinLate();
        }
        leave();
        return checklist_.report(part_.nickname) && ok ? 0 : 1;
    }

private:
    // Pumps the main loop until `done` holds or the member's time is up.
    bool await(const std::function<bool()>& done, const std::string& what) {
        const double left =
            std::chrono::duration<double>(deadline_ - std::chrono::steady_clock::now()).count();
        if (platform::RunLoop::main().runUntil(done, std::max(0.0, left))) return true;
        say("gave up waiting for " + what);
        return false;
    }
    // Runs `call` with a completion and waits for its result; the success value, or nothing.
    std::optional<std::any> request(const std::string& what,
                                    const std::function<void(std::shared_ptr<ReceiptDelegate>)>& call) {
        auto result = std::make_shared<std::optional<std::any>>();
        auto error = std::make_shared<std::optional<std::string>>();
        call(ReceiptDelegate::init([result](const std::any& v) { *result = v; },
                                   [error](const std::string& e) { *error = e; }));
        if (!await([&] { return result->has_value() || error->has_value(); }, what)) return std::nullopt;
        if (*error) {
            say(what + " failed: " + **error);
            return std::nullopt;
        }
        return *result;
    }
    bool hasMember(const std::string& nickname) const {
        for (const auto& u : users_->getUserArr()) {
            if (Observer::nameOf(u) == nickname) return true;
        }
        return false;
    }
    std::string sessionId() const {
        auto session = OrviSDKManager::getConnectManager()->getSession();
        return session ? session->session_id : "";
    }

    bool enter() {
        say(fmt::format("connecting over {}", part_.kcp ? "KCP (UDP)" : "TCP"));
        if (!request("the connection",
                     [&](auto r) { OrviSDKManager::getConnectManager()->connect(part_.userId, "", r); })) {
            return false;
        }
        auto connect = std::dynamic_pointer_cast<V3_ConnectManager>(OrviSDKManager::getConnectManager());
        if (connect && connect->isUDP() != part_.kcp)
            say("note: the connection did not use the transport asked for");
        platform::Json extend = {
            {"sdk", "4"},
            {"role", part_.role},
            {"user_id", part_.userId},
            {"user_nickname", part_.nickname},
            {"user_avatar", ""},
            {"login_id", part_.userId},
            {"room_name", options_.room},
            {"privilege", {{"person_mute", 0}, {"person_authorization", 0}, {"person_cup", 0}, {"speak", 0}}},
            {"version_code", "3"},
            {"os", "linux"},
            {"device", "demo"},
            {"channel", "demo"}};
        auto room =
            request("the room login", [&](auto r) { users_->login(options_.room, extend.dump(), r); });
        if (!room) return false;
        room_ = std::any_cast<Room>(*room);
        std::string names;
        for (const auto& u : users_->getUserArr()) names += (names.empty() ? "" : ", ") + Observer::nameOf(u);
        say(fmt::format("joined room {} as {} (session {}); members: {}", options_.room, part_.nickname,
                        sessionId(), names));
        return true;
    }

    bool teach() {
        checklist_.expect("in:" + std::string(kStudentA), "Student A joined");
        checklist_.expect(fmt::format("chat:{}:{}", kStudentA, kHello), "Student A's chat");
        checklist_.expect(fmt::format("pkg:{}", kStroke), "Student A's package (strokes)");
        checklist_.expect(fmt::format("hand-up:{}", kStudentA), "Student A's raised hand (RPC 1004)");
        checklist_.expect("in:" + std::string(kStudentB), "Student B joined late");
        checklist_.expect(fmt::format("chat:{}:{}", kStudentB, kLate), "Student B's chat");
        checklist_.forbid("mute-all", "a student's room-wide mute (RPC 4029, refused: D3)");
        if (!await([&] { return hasMember(kStudentA); }, "Student A")) return false;
        checklist_.saw("in:" + std::string(kStudentA));  // present already at login counts too

        auto io = OrviRpcIOManager::sharedInstance();
        bool sent =
            request("the chat",
                    [&](auto r) { OrviSDKManager::getChatManager()->sendBroadcastChat(kMorning, r); }) &&
            request("the layout snapshot",
                    [&](auto r) { io->sendRpcUpdateVideoSnapShot(kLayout, std::string("videomain"), r); }) &&
            request("the status",
                    [&](auto r) { OrviSDKManager::getStatusManager()->pushStatus("stream", kStream, r); });
        if (!sent) return false;
        say("sent a chat, the classroom RPC 4020 with snapshot \"videomain\" and the status \"stream\"");
        say(kLateJoinerCue);
        return await([&] { return checklist_.allMet(); }, "the students");
    }

    bool follow() {
        checklist_.expect(fmt::format("chat:{}:{}", kTeacher, kMorning), "the teacher's chat");
        checklist_.expect(fmt::format("layout:{}", kTeacher), "the teacher's layout RPC 4020");
        checklist_.expect(fmt::format("status:stream:{}", kTeacher), "the teacher's \"stream\" status");
        checklist_.expect("in:" + std::string(kStudentB), "Student B joined late");
        checklist_.expect(fmt::format("chat:{}:{}", kStudentB, kLate), "Student B's chat");
        checklist_.expect("out:" + std::string(kTeacher), "the teacher left");
        checklist_.forbid("mute-all", "its own room-wide mute (RPC 4029, refused: D3)");
        checklist_.forbid(fmt::format("pkg:{}", kStroke),
                          "its own package (the relay leaves the sender out)");
        if (!hasMember(kTeacher)) say("the teacher is not in the room yet");
        if (!await(
                [&] {
                    return checklist_.met(fmt::format("chat:{}:{}", kTeacher, kMorning)) &&
                           checklist_.met(fmt::format("layout:{}", kTeacher)) &&
                           checklist_.met(fmt::format("status:stream:{}", kTeacher));
                },
                "the teacher's chat, layout and status")) {
            return false;
        }
        auto io = OrviRpcIOManager::sharedInstance();
        if (!request("the chat",
                     [&](auto r) { OrviSDKManager::getChatManager()->sendBroadcastChat(kHello, r); }))
            return false;
        if (!request("the package",
                     [&](auto r) { OrviPkgIOManager::sharedInstance()->sendPkgAction(kStroke, r); }))
            return false;
        // A student may not mute the room: every member ignores this one (D3).
        if (!request("the mute RPC", [&](auto r) {
                io->sendRPC(OrviRpcIOManager::kAudioAllBan, std::string(R"({"room_mute":1})"), r);
            })) {
            return false;
        }
        io->sendRpcHandsUp(true, nullptr);
        say("sent a chat, a package, a room-wide mute (which nobody obeys) and a raised hand");
        return await([&] { return checklist_.allMet(); }, "the late student and the teacher's leave");
    }

    bool joinLate() {
        checklist_.expect("snapshot", "the stored layout snapshot \"videomain\" at login");
        checklist_.expect("status-at-login", "the teacher's \"stream\" status at login");
        checklist_.expect("members-at-login", "the teacher and Student A at login");
        checklist_.expect("out:" + std::string(kTeacher), "the teacher left");
        checklist_.forbid("mute-all", "a student's room-wide mute (RPC 4029, refused: D3)");
        if (room_.snapshot_data && room_.snapshot_data->contains("videomain")) {
            const auto& snap = (*room_.snapshot_data)["videomain"];
            say(fmt::format("saw snapshot \"videomain\" at login: type {} from {}: {}", snap.value("type", 0),
                            Observer::nameOf(snap.value("send_session_id", "")), snap.value("message", "")));
            if (snap.value("type", 0) == 4020 &&
                Observer::nameOf(snap.value("send_session_id", "")) == kTeacher &&
                snap.value("message", "") == kLayout) {
                checklist_.saw("snapshot");
            }
        }
        if (auto streams = OrviSDKManager::getStatusManager()->getStatusArr("stream")) {
            for (const auto& s : *streams) {
                say(fmt::format("saw status \"stream\" of {} at login: {}", Observer::nameOf(s.session_id),
                                s.status_extend));
                if (Observer::nameOf(s.session_id) == kTeacher && s.status_extend == kStream)
                    checklist_.saw("status-at-login");
            }
        }
        if (hasMember(kTeacher) && hasMember(kStudentA)) checklist_.saw("members-at-login");
        if (!request("the chat",
                     [&](auto r) { OrviSDKManager::getChatManager()->sendBroadcastChat(kLate, r); }))
            return false;
        say("sent a chat");
        return await([&] { return checklist_.allMet(); }, "the teacher's leave");
    }

    void leave() {
        if (users_->isLogin()) {
            request("the logout", [&](auto r) { users_->logout(r); });
            say("left the room");
        }
        OrviSDKManager::getConnectManager()->disconnect();
    }

    MemberOptions options_;
    Part part_;
    Checklist checklist_;
    std::shared_ptr<Observer> observer_;
    std::shared_ptr<V3_UserManager> users_;
    Room room_;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

int runMember(const MemberOptions& options) {
    static const std::map<std::string, Part> parts = {
        {"teacher", {1, false, "t-1", kTeacher}},
        {"student", {2, true, "s-1", kStudentA}},
        {"late", {2, false, "s-2", kStudentB}},
    };
    auto it = parts.find(options.name);
    if (it == parts.end()) {
        std::cerr << "orvi-demo: unknown member " << options.name << '\n';
        return 2;
    }
    return Member(options, it->second).run();
}

}  // namespace orvi::demo
