// One member of the demo: runs in the room controller of its role (the teacher's own controller, or
// DemoRoom, derived from the interactive room controller, for the students) that connects over its
// transport and logs into the room, plays its part, checks off what it expected to see, writes a
// PNG of its room view, and leaves through the controller. Everything it sees is printed as one
// line.
#include "foundation/session/RootClass.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/room/InteractiveViewController.h"
#include "live/room/RoomControllerRegistry.h"
#include "live/room/UIViewController+BusinessLogic.h"
#include "media/OrviMediaManager.h"
#include "platform/av/CaptureAccess.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HostResolver.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/ChatManagerDelegate.h"
#include "sdk/v3/manager/OrviPkgIOManager.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "sdk/v3/manager/OrviUser.h"
#include "sdk/v3/manager/PkgManagerDelegate.h"
#include "sdk/v3/manager/RpcManagerDelegate.h"
#include "sdk/v3/manager/StatusManagerDelegate.h"
#include "sdk/v3/manager/V3_ConnectManager.h"
#include "sdk/v3/manager/V3_PkgManager.h"
#include "sdk/v3/manager/V3_UserManager.h"
#include "tools/orvi-demo/Demo.h"
#include "tools/orvi-demo/DemoMedia.h"

#include <algorithm>
#include <any>
#include <cstdlib>
#include <fmt/format.h>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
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

// A member's account of the loopback API service (its password is "pw-" + the user id).
struct Part {
    bool kcp;
    std::string phone;
    std::string userId;
    std::string nickname;
};

// The teacher's room controller class, and those of the other roles, for which the demo's
// controller stands in.
constexpr const char* kTeacherController = "TeacherInteractiveViewController";
constexpr const char* kFollowerControllers[] = {"StudentInteractiveViewController",
                                                "AssitantInteractiveViewController",
                                                "ListenerInteractiveViewController"};

// A line on standard output (what the conductor relays) and in the member's log.
void say(const std::string& line) {
    std::cout << line << std::endl;
    platform::logInfo("demo", "{}", line);
}

// The nickname of a member (from its user_extend), or nothing when the member list does not
// know that session (yet, or any more).
std::optional<std::string> nicknameOf(const std::string& sessionId) {
    if (auto users = OrviSDKManager::getUserManager()) {
        for (const auto& u : users->getUserArr()) {
            if (u.session_id != sessionId) continue;
            if (auto user = OrviUser::fromUserExtend(u.user_extend)) return user->user_nickname;
        }
    }
    return std::nullopt;
}
std::string nameOf(const User& u) {
    auto user = OrviUser::fromUserExtend(u.user_extend);
    return user ? user->user_nickname : u.session_id;
}

// Everything a member saw, recorded from before it connects, and what it expects and must not
// see, judged against all of it: an event that came before the member's own room login completed
// still counts (pushes may precede that completion, see sdk/README.md). A sender may then not be
// in the member list yet, so events keep the sender's session id and are named as soon as the
// list knows it.
class Checklist {
public:
    // `who` is a nickname when `named`, else a session id.
    void record(std::string kind, std::string who, bool named, std::string detail = {}) {
        events_.push_back({std::move(kind), std::move(who), std::move(detail), named});
        nameSenders();
    }
    // A member that leaves is named by its own record: events it sent before the list knew it
    // are named from that.
    void learnName(const std::string& sessionId, const std::string& name) {
        for (auto& e : events_) {
            if (!e.named && e.who == sessionId) {
                e.who = name;
                e.named = true;
            }
        }
    }
    void expect(std::string kind, std::string who, std::string detail, std::string description) {
        items_.push_back(
            {{std::move(kind), std::move(who), std::move(detail), true}, std::move(description)});
    }
    void forbid(std::string kind, std::string who, std::string detail, std::string description) {
        forbidden_.push_back(
            {{std::move(kind), std::move(who), std::move(detail), true}, std::move(description)});
    }
    bool met(const std::string& kind, const std::string& who, const std::string& detail = {}) {
        return seen({kind, who, detail, true});
    }
    bool allMet() {
        return std::all_of(items_.begin(), items_.end(), [&](const Item& i) { return seen(i.event); });
    }
    // Prints the outcome; true when there was something to expect, all of it was seen and nothing
    // forbidden was.
    bool report(const std::string& name) {
        nameSenders();
        std::size_t met = 0;
        for (const auto& item : items_) {
            const bool ok = seen(item.event);
            met += ok ? 1 : 0;
            say((ok ? "  ✓ " : "  ✗ missing: ") + item.description);
        }
        bool clean = true;
        for (const auto& item : forbidden_) {
            const bool bad = seen(item.event);
            clean = clean && !bad;
            say((bad ? "  ✗ saw what it must not: " : "  ✓ did not see: ") + item.description);
        }
        for (const auto& e : events_) {
            if (!e.named) say(fmt::format("  (a {} from session {}, never named)", e.kind, e.who));
        }
        const bool ok = !items_.empty() && met == items_.size() && clean;
        say(fmt::format("{} {}: {} of {} expectations met", ok ? "PASS" : "FAIL", name, met, items_.size()));
        return ok;
    }

    // Names the senders the member list knows by now; called before every judgement, and before
    // the member leaves (which empties the list).
    void nameSenders() {
        for (auto& e : events_) {
            if (e.named) continue;
            if (auto name = nicknameOf(e.who)) {
                e.who = *name;
                e.named = true;
            }
        }
    }

private:
    struct Event {
        std::string kind;
        std::string who;
        std::string detail;
        bool named;
        bool operator==(const Event& o) const = default;
    };
    struct Item {
        Event event;
        std::string description;
    };
    bool seen(const Event& wanted) {
        nameSenders();
        return std::find(events_.begin(), events_.end(), wanted) != events_.end();
    }
    std::vector<Event> events_;
    std::vector<Item> items_;
    std::vector<Item> forbidden_;
};

// Every listener protocol in one object; each event becomes a line and a record of the checklist.
// The demo's controller hands the classroom RPCs on to it. The teacher's controller keeps them, so
// for the teacher the observer routes each RPC itself as the classroom dispatcher routes it for a
// teacher, privileged types only from a sender who may command them (D3).
class Observer : public UserDelegate,
                 public ChatDelegate,
                 public RpcDelegate,
                 public StatusDelegate,
                 public PkgDelegate,
                 public OrviRpcIODelegate,
                 public OrviPkgIODelegate {
public:
    Observer(Checklist& checklist, bool routesClassroomRpcs)
        : checklist_(checklist), routesClassroomRpcs_(routesClassroomRpcs) {}

    void onUserIn(const User& u) override { member("in", u, " joined the room"); }
    void onUserOut(const User& u) override {
        checklist_.learnName(u.session_id, nameOf(u));
        member("out", u, " left the room");
    }
    void onUserDisconnect(const User& u) override {
        checklist_.learnName(u.session_id, nameOf(u));
        member("out", u, " was disconnected");
    }
    void onChatReceive(const Chat& c) override {
        event("chat", c.send_session_id, c.message,
              fmt::format("chat from {}: \"{}\"", label(c.send_session_id), c.message));
    }
    void onStatusAdd(const Status& s) override {
        event("status", s.session_id, s.tag,
              fmt::format("status \"{}\" of {}: {}", s.tag, label(s.session_id), s.status_extend));
    }
    void onStatusDelete(const Status& s) override {
        event("status-gone", s.session_id, s.tag, "status \"" + s.tag + "\" deleted");
    }
    void onStatusChanged(const std::optional<Status>&, const Status&) override {}
    // Every RPC also reaches the RPC manager's listeners. The classroom dispatcher below drops one
    // that arrives before the room login's reply (it cannot check roles yet: sdk/README.md), so
    // the layout counts from either.
    void onRpcReceive(const Rpc& r) override {
        if (r.type == OrviRpcIOManager::kVideoSnapShot) {
            event("layout", r.send_session_id, {},
                  fmt::format("RPC 4020 (video layout) from {} reach the RPC listeners",
                              label(r.send_session_id)));
        }
        if (routesClassroomRpcs_) routeAsTeacher(r);
    }
    void receiveRpcVideoSnapShot(const Rpc& r) override {
        event("layout", r.send_session_id, {},
              fmt::format("classroom RPC 4020 (video layout) from {}: {}", label(r.send_session_id),
                          r.message));
    }
    void receiveRpcHandsUp(const Rpc& r, bool up) override {
        event(up ? "hand-up" : "hand-down", r.message, {},
              label(r.message) + (up ? " raised a hand" : " lowered a hand"));
    }
    void receiveRpcAudioAllBan(const Rpc& r) override {
        event("mute-all", r.send_session_id, {},
              fmt::format("classroom RPC 4029 (mute everyone) from {}", label(r.send_session_id)));
    }
    void reciveRpcCustemDefine(const Rpc& r) override {
        event("custom", r.send_session_id, std::to_string(r.type),
              fmt::format("RPC {} from {}", r.type, label(r.send_session_id)));
    }
    // Packages are heard on the package manager, whichever controller receives them.
    void onPkgReceive(const Pkg& pkg) override { recivePkgAction(pkg.body); }
    void recivePkgAction(const std::string& body) override {
        // Relayed packages carry no sender.
        say("saw package: " + body);
        checklist_.record("pkg", "", true, body);
    }

    // The nickname when the member list knows the session, else the session id.
    static std::string label(const std::string& sessionId) {
        return nicknameOf(sessionId).value_or(sessionId);
    }

private:
    void routeAsTeacher(const Rpc& r) {
        constexpr int32_t kTeacherRole = 1;
        const auto route = OrviRpcIOManager::route(r.type, kTeacherRole, r.message == ownSessionId());
        if (!route) return;
        if (OrviRpcIOManager::isPrivileged(r.type)) {
            std::optional<OrviUser> sender;
            if (auto users = OrviSDKManager::getUserManager()) {
                for (const auto& u : users->getUserArr())
                    if (u.session_id == r.send_session_id) sender = OrviUser::fromUserExtend(u.user_extend);
            }
            if (!OrviRpcIOManager::senderMayCommand(r.type, sender)) {
                say(fmt::format("refused RPC {} from {}: the sender may not command it", r.type,
                                label(r.send_session_id)));
                return;
            }
        }
        OrviRpcIOManager::deliver(*this, *route, r);
    }
    static std::string ownSessionId() {
        auto session = OrviSDKManager::getConnectManager()->getSession();
        return session ? session->session_id : "";
    }
    void member(const std::string& kind, const User& u, const std::string& what) {
        say("saw " + nameOf(u) + what);
        checklist_.record(kind, nameOf(u), true);
    }
    void event(const std::string& kind, const std::string& sessionId, const std::string& detail,
               const std::string& line) {
        say("saw " + line);
        checklist_.record(kind, sessionId, false, detail);
    }
    Checklist& checklist_;
    const bool routesClassroomRpcs_;
};

// The demo's room controller, wired as the role controllers wire the interactive room: the main
// view's user type from the role, the member-state list and the class status after the room
// login, the class status again on every stream status. Its login success keeps the room; the
// classroom RPCs it receives go on to the member's observer.
class DemoRoom : public InteractiveViewController {
public:
    static constexpr int64_t kTeacherRole = 1;

    DemoRoom(const RoomControllerStart& start, std::shared_ptr<Observer> observer)
        : InteractiveViewController(start), observer_(std::move(observer)) {}

    void viewDidLoad() override {
        InteractiveViewController::viewDidLoad();
        interactiveView()->setInteractiveUserType(role == kTeacherRole ? kTeacherUserType : 1);
        if (classStatusSet) classStatusSet(*this, "when the room view loaded");
    }
    void loginSuccess(const std::optional<Room>& room) override {
        loginRoom = room.value_or(Room{});
        loggedIn = true;
        updateUserStatuList();
        classStatus("after the room login");
    }
    void onStatusAdd(const Status& s) override {
        if (s.tag == "stream") classStatus("on a \"stream\" status added");
    }
    void onStatusDelete(const Status& s) override {
        if (s.tag == "stream") classStatus("on a \"stream\" status deleted");
    }
    void receiveRpcVideoSnapShot(const Rpc& r) override { observer_->receiveRpcVideoSnapShot(r); }
    void receiveRpcHandsUp(const Rpc& r, bool up) override { observer_->receiveRpcHandsUp(r, up); }
    void receiveRpcAudioAllBan(const Rpc& r) override { observer_->receiveRpcAudioAllBan(r); }
    void reciveRpcCustemDefine(const Rpc& r) override { observer_->reciveRpcCustemDefine(r); }

    bool loggedIn = false;
    Room loginRoom;
    // Told of the class-status page's state after the view loads and after each decision.
    std::function<void(InteractiveViewController&, const std::string& when)> classStatusSet;

private:
    void classStatus(const std::string& when) {
        checkStartTime();
        if (classStatusSet) classStatusSet(*this, when);
    }
    std::shared_ptr<Observer> observer_;
};

class Member {
public:
    Member(const MemberOptions& options, Part part) : options_(options), part_(std::move(part)) {}

    int run() {
        platform::HostResolver::setLoopbackOnly(true);
        // The loopback services are the member's whole network: a machine whose only interface is
        // the loopback counts as offline, and the room would never upload its logs.
        platform::Reachability::shared().inject(platform::ReachabilityFlags::wifi());
        OrviSDK::udp(part_.kcp);
        OrviSDK::init(kAppKey, 3);
        OrviSDK::setSingalServerGroupUrl(options_.groupUrl);
        OrviSDK::setMediaServerGroupUrl(options_.mediaUrl);
        if (options_.name == "teacher") useToneMicrophone();
        deadline_ = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(options_.seconds));
        users_ = std::dynamic_pointer_cast<V3_UserManager>(OrviSDKManager::getUserManager());
        const bool teacher = options_.name == "teacher";
        observer_ = std::make_shared<Observer>(checklist_, teacher);
        users_->addDelegate(observer_);
        OrviSDKManager::getChatManager()->addDelegate(observer_);
        OrviSDKManager::getRpcManager()->addDelegate(observer_);
        OrviSDKManager::getStatusManager()->addDelegate(observer_);
        OrviSDKManager::getPkgManager()->addDelegate(observer_);
        // Until the role controllers replace it, every role enters in the demo's controller.
        // The teacher enters in its own controller; every other role in the demo's.
        RoomControllerRegistry::shared().registerClass(
            kTeacherController, [](const RoomControllerStart& start) {
                return std::static_pointer_cast<platform::ViewController>(
                    std::make_shared<TeacherInteractiveViewController>(start));
            });
        auto observer = observer_;
        for (const char* name : kFollowerControllers) {
            RoomControllerRegistry::shared().registerClass(
                name, [this, observer](const RoomControllerStart& start) {
                    auto room = std::make_shared<DemoRoom>(start, observer);
                    room->classStatusSet = [this](InteractiveViewController& r, const std::string& when) {
                        judgeClassStatus(r, when);
                    };
                    return room;
                });
        }

        expectations();
        bool ok = enter();
        if (ok) {
            if (options_.name == "teacher") ok = teach();
            if (options_.name == "student") ok = follow();
            if (options_.name == "late") ok = joinLate();
        }
        checklist_.nameSenders();
        const bool leftCleanly = leave();
        const bool passed = checklist_.report(part_.nickname);
        return passed && ok && leftCleanly ? 0 : 1;
    }

private:
    // What each member must see, and must not, written down before it connects.
    void expectations() {
        auto& c = checklist_;
        if (options_.name == "teacher") {
            c.expect("status", kTeacher, "stream",
                     "its controller's \"stream\" status, published at the login");
            c.expect("status", kTeacher, "rtmp", "its controller's live-push status \"rtmp\"");
            c.expect("own-tile", kTeacher, {}, "its own tile in the main view");
            c.expect("in", kStudentA, {}, "Student A joined");
            c.expect("chat", kStudentA, kHello, "Student A's chat");
            c.expect("pkg", "", kStroke, "Student A's package (strokes)");
            c.expect("hand-up", kStudentA, {}, "Student A's raised hand (RPC 1004)");
            c.expect("in", kStudentB, {}, "Student B joined late");
            c.expect("chat", kStudentB, kLate, "Student B's chat");
            c.forbid("mute-all", kStudentA, {}, "a student's room-wide mute (RPC 4029, refused: D3)");
            c.forbid("page-wrong", "", {}, "its class-status page shown");
        } else if (options_.name == "student") {
            c.expect("chat", kTeacher, kMorning, "the teacher's chat");
            c.expect("layout", kTeacher, {}, "the teacher's layout RPC 4020");
            c.expect("status", kTeacher, "stream",
                     "the teacher's \"stream\" status (pushed, or found at its login)");
            expectMedia();
            c.expect("in", kStudentB, {}, "Student B joined late");
            c.expect("chat", kStudentB, kLate, "Student B's chat");
            c.expect("out", kTeacher, {}, "the teacher left");
            c.forbid("mute-all", kStudentA, {}, "its own room-wide mute (RPC 4029, refused: D3)");
            c.forbid("pkg", "", kStroke, "its own package (the relay leaves the sender out)");
            expectClassStatus();
        } else {
            c.expect("snapshot", kTeacher, kLayout, "the stored layout snapshot \"videomain\" at login");
            c.expect("status-at-login", kTeacher, "stream", "the teacher's \"stream\" status at login");
            expectMedia();
            c.expect("in-at-login", kTeacher, {}, "the teacher at login");
            c.expect("in-at-login", kStudentA, {}, "Student A at login");
            c.expect("out", kTeacher, {}, "the teacher left");
            c.forbid("mute-all", kStudentA, {}, "a student's room-wide mute (RPC 4029, refused: D3)");
            expectClassStatus();
        }
    }

    void expectClassStatus() {
        checklist_.expect("page-covers", "", {},
                          "the class-status page covering the room before the teacher streams");
        checklist_.expect("page-hides", "", {}, "the class-status page hidden once the teacher streams");
        checklist_.forbid("page-wrong", "", {},
                          "the class-status page shown while the teacher streams, or hidden (or not covering "
                          "the room) while it does not");
    }

    // Judges the class-status page after the view loads and after each of the controller's
    // decisions: a follower's page covers the whole main view exactly while the teacher's stream
    // is unknown; the teacher's page never shows. The teacher is found by name, not by role.
    void judgeClassStatus(InteractiveViewController& room, const std::string& when) {
        room.view()->layoutIfNeeded();
        const auto& main = room.interactiveView();
        const auto& page = main->roomStatusView();
        const bool shown = !page->isHidden() && page->superview() == main;
        const auto frame = page->frame();
        const auto bounds = main->bounds();
        // Within half a point: the layout's arithmetic may leave a rounding error.
        constexpr double kSlack = 0.5;
        const bool covers =
            shown && frame.origin.x <= bounds.origin.x + kSlack &&
            frame.origin.y <= bounds.origin.y + kSlack &&
            frame.origin.x + frame.size.width >= bounds.origin.x + bounds.size.width - kSlack &&
            frame.origin.y + frame.size.height >= bounds.origin.y + bounds.size.height - kSlack;
        const auto streams = OrviMediaManager::sharedInstance()->getStreamArr();
        const bool teacherStreams = std::ranges::any_of(
            streams, [](const auto& s) { return s && s->user_extend.user_nickname == kTeacher; });
        const bool follower = options_.name != "teacher";
        const bool right = follower ? (teacherStreams ? !shown : covers) : !shown;
        say(fmt::format("class-status page {} {} (the teacher {}){}",
                        shown ? (covers ? "covers the room" : "shown, not covering the room") : "hidden",
                        when, teacherStreams ? "streams" : "does not stream", right ? "" : ": wrong"));
        if (!right) {
            checklist_.record("page-wrong", "", true);
        } else if (follower) {
            checklist_.record(shown ? "page-covers" : "page-hides", "", true);
        }
    }

    // Writes "room-<member>.png" of the room view into $ORVI_SNAPSHOT_DIR (the conductor's output
    // folder); true unless that folder is set and the picture could not be written.
    bool roomPicture() {
        const auto& view = room_->view();
        view->layoutIfNeeded();
        const auto path = platform::saveSnapshot(*view, "room-" + options_.name);
        if (!path.empty()) {
            say("wrote a picture of its room view: " + path);
            return true;
        }
        const char* dir = std::getenv("ORVI_SNAPSHOT_DIR");
        if (dir == nullptr || *dir == '\0') return true;
        say(fmt::format("could not write a picture of its room view into {}", dir));
        return false;
    }

    void expectMedia() {
        checklist_.expect("pictures", kTeacher, {}, "≥ 90 % of the teacher's pictures, over ≥ 5 s");
        checklist_.expect("audio", kTeacher, {}, "≥ 90 % of the teacher's tone, over ≥ 5 s");
        checklist_.expect("tone", kTeacher, {}, "the tone's frequency in what it played");
    }

    // Plays the teacher's stream through the media facade, watches it for a little over five
    // seconds, judges it and stops it.
    bool playTeacher() {
        auto facade = OrviMediaManager::sharedInstance();
        std::shared_ptr<OrviStatus> stream;
        if (!await(
                [&] {
                    for (const auto& s : facade->getStreamArr()) {
                        if (Observer::label(s->session_id) == kTeacher) stream = s;
                    }
                    return stream != nullptr;
                },
                "the teacher's stream"))
            return false;
        PlayedMedia media(*facade);
        if (!requestOnQueue("the play", [facade, stream](auto r) { facade->playStream(stream, r); }))
            return false;
        say(fmt::format("playing the teacher's stream (audio id {}, video id {})", stream->stream_info.aid,
                        stream->stream_info.vid));
        room_->interactiveView()->addStream(stream);
        const double enough = kMediaSeconds + 0.5;
        await(
            [&] {
                media.look(stream->view);
                return media.pictureSeconds() >= enough && media.toneSeconds() >= enough;
            },
            "five seconds of the teacher's pictures and tone");
        const auto verdict = media.judge();
        for (const auto& line : verdict.lines) say(line);
        if (verdict.pictures) checklist_.record("pictures", kTeacher, true);
        if (verdict.audio) checklist_.record("audio", kTeacher, true);
        if (verdict.tone) checklist_.record("tone", kTeacher, true);
        const bool pictured = roomPicture();
        requestOnQueue("the stop of the play", [facade, stream](auto r) { facade->stopPlay(stream, r); });
        return pictured;
    }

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
    std::string sessionId() const {
        auto session = OrviSDKManager::getConnectManager()->getSession();
        return session ? session->session_id : "";
    }

    // Signs in with the member's account of the service API; the session is stored for the room.
    bool signIn() {
        auto signedIn = std::make_shared<std::optional<bool>>();
        RootClass::sign(part_.phone, "pw-" + part_.userId, "demo-device-" + part_.userId, nullptr,
                        [signedIn](std::optional<RootClass> session, std::optional<platform::NetError>) {
                            *signedIn = session.has_value();
                        });
        if (!await([&] { return signedIn->has_value(); }, "the sign-in")) return false;
        if (!**signedIn) say("the sign-in failed");
        return **signedIn;
    }

    // Signs in, enters the class by its alias through the entry road, which presents the room
    // controller of the member's role; the controller connects and logs into the room.
    bool enter() {
        if (!signIn()) return false;
        using platform::CaptureAccess;
        using platform::CaptureAuthorizationStatus;
        using platform::CaptureMediaType;
        CaptureAccess::setAuthorizationStatus(CaptureMediaType::Video,
                                              CaptureAuthorizationStatus::Authorized);
        CaptureAccess::setAuthorizationStatus(CaptureMediaType::Audio,
                                              CaptureAuthorizationStatus::Authorized);
        say(fmt::format("signed in as {}; entering \"{}\" over {}", part_.nickname, options_.room,
                        part_.kcp ? "KCP (UDP)" : "TCP"));
        window_->makeKeyAndVisible();
        window_->setRootViewController(screen_);
        BusinessLogic::search(*screen_, options_.room);
        if (!await(
                [&] {
                    room_ = std::dynamic_pointer_cast<InteractiveViewController>(
                        screen_->presentedViewController());
                    return room_ != nullptr;
                },
                "the room controller"))
            return false;
        // Laid out as the first display pass would lay it out, before the room login completes.
        room_->view()->layoutIfNeeded();
        if (!await([&] { return loggedIn(); }, "the room login")) return false;
        auto connect = std::dynamic_pointer_cast<V3_ConnectManager>(OrviSDKManager::getConnectManager());
        if (connect && connect->isUDP() != part_.kcp)
            say("note: the connection did not use the transport asked for");
        std::string names;
        for (const auto& u : users_->getUserArr()) {
            names += (names.empty() ? "" : ", ") + nameOf(u);
            if (u.session_id != sessionId()) checklist_.record("in-at-login", nameOf(u), true);
        }
        say(fmt::format("joined room {} as {} (session {}); members: {}",
                        room_->roomModel.room_id.value_or(""), part_.nickname, sessionId(), names));
        if (auto streams = OrviSDKManager::getStatusManager()->getStatusArr("stream")) {
            for (const auto& s : *streams) {
                say(fmt::format("saw status \"stream\" of {} at login: {}", Observer::label(s.session_id),
                                s.status_extend));
                checklist_.record("status-at-login", s.session_id, false, s.tag);
            }
        }
        return true;
    }

    // The room login completed: the demo's controller says so; the teacher's publishes at once
    // after it.
    bool loggedIn() const {
        if (auto demo = std::dynamic_pointer_cast<DemoRoom>(room_)) return demo->loggedIn;
        auto teacher = std::dynamic_pointer_cast<TeacherInteractiveViewController>(room_);
        return teacher && teacher->selfTempStatus;
    }

    // Runs `call` on the room's task queue (media work is queued there), on the main queue.
    std::optional<std::any> requestOnQueue(const std::string& what,
                                           std::function<void(std::shared_ptr<ReceiptDelegate>)> call) {
        return request(what, [&](auto receipt) {
            room_->addTaskToQueue(
                [call, receipt] { platform::dispatchMain([call, receipt] { call(receipt); }); });
        });
    }

    bool teach() {
        // Student A may have joined before the teacher's login, or be counted in it.
        if (!await(
                [&] { return checklist_.met("in", kStudentA) || checklist_.met("in-at-login", kStudentA); },
                "Student A"))
            return false;
        checklist_.record("in", kStudentA, true);

        const auto& own = std::static_pointer_cast<TeacherInteractiveViewController>(room_)->selfTempStatus;
        say(fmt::format(
            "its controller published camera and microphone at the room login (audio id {}, video "
            "id {}): the status \"stream\"",
            own->stream_info.aid, own->stream_info.vid));
        judgeClassStatus(*room_, "once it published");
        if (auto tile = room_->interactiveView()->getStreamView(part_.userId);
            tile && tile->stream() == own) {
            say("shows its own tile");
            checklist_.record("own-tile", kTeacher, true);
        }
        auto io = OrviRpcIOManager::sharedInstance();
        const bool sent =
            request("the chat",
                    [&](auto r) { OrviSDKManager::getChatManager()->sendBroadcastChat(kMorning, r); }) &&
            request("the layout snapshot",
                    [&](auto r) { io->sendRpcUpdateVideoSnapShot(kLayout, std::string("videomain"), r); });
        if (!sent) return false;
        say("sent a chat and the classroom RPC 4020 with snapshot \"videomain\"");
        say(kLateJoinerCue);
        if (!await([&] { return checklist_.allMet(); }, "the students")) return false;
        judgeClassStatus(*room_, "once it saw everything");
        return roomPicture();
    }

    bool follow() {
        if (!await(
                [&] {
                    return checklist_.met("chat", kTeacher, kMorning) && checklist_.met("layout", kTeacher) &&
                           (checklist_.met("status", kTeacher, "stream") ||
                            checklist_.met("status-at-login", kTeacher, "stream"));
                },
                "the teacher's chat, layout and status")) {
            return false;
        }
        // The teacher publishes at its own room login: a student who comes after it finds the status
        // in its login instead of a push.
        checklist_.record("status", kTeacher, true, "stream");
        if (!playTeacher()) return false;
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
        const Room& login = std::static_pointer_cast<DemoRoom>(room_)->loginRoom;
        if (login.snapshot_data && login.snapshot_data->contains("videomain")) {
            const auto& snap = (*login.snapshot_data)["videomain"];
            const std::string from = snap.value("send_session_id", "");
            say(fmt::format("saw snapshot \"videomain\" at login: type {} from {}: {}", snap.value("type", 0),
                            Observer::label(from), snap.value("message", "")));
            if (snap.value("type", 0) == 4020)
                checklist_.record("snapshot", from, false, snap.value("message", ""));
        }
        if (!playTeacher()) return false;
        if (!request("the chat",
                     [&](auto r) { OrviSDKManager::getChatManager()->sendBroadcastChat(kLate, r); }))
            return false;
        say("sent a chat");
        return await([&] { return checklist_.allMet(); }, "the teacher's leave");
    }

    // Leaves through the controller; true when the leave ran its completion and the controller
    // was released after it. (Whether "General.log" brackets the stay with 625 … 626 is judged by
    // the conductor, from the file and from what the log collector received.)
    bool leave() {
        if (!room_) return false;
        bool done = false;
        room_->logoutRoom([&] { done = true; });
        const bool completed = await([&] { return done; }, "the end of the leave");
        std::weak_ptr<InteractiveViewController> weak = room_;
        room_.reset();
        RoomControllerRegistry::shared().registerClass(kTeacherController, nullptr);
        for (const char* name : kFollowerControllers)
            RoomControllerRegistry::shared().registerClass(name, nullptr);
        const bool released = await([&] { return weak.expired(); }, "the release of the room controller");
        const bool silent = OrviMediaManager::sharedInstance()->playingStreams().empty();
        OrviSDKManager::getConnectManager()->disconnect();
        OrviMediaManager::sharedInstance()->aveStop();
        platform::RunLoop::main().runFor(0.2);  // the engine ends on the main queue
        say(std::string(completed ? "  ✓ " : "  ✗ ") + "left the room through logoutRoom");
        say(std::string(released ? "  ✓ " : "  ✗ ") + "the room controller was released");
        say(std::string(silent ? "  ✓ " : "  ✗ ") + "no stream plays after the leave");
        return completed && released && silent;
    }

    MemberOptions options_;
    Part part_;
    Checklist checklist_;
    std::shared_ptr<Observer> observer_;
    std::shared_ptr<V3_UserManager> users_;
    std::shared_ptr<platform::Window> window_ = platform::Window::create();
    std::shared_ptr<platform::ViewController> screen_ = std::make_shared<platform::ViewController>();
    std::shared_ptr<InteractiveViewController> room_;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

int runMember(const MemberOptions& options) {
    static const std::map<std::string, Part> parts = {
        {"teacher", {false, "13900000001", memberUserId("teacher"), kTeacher}},
        {"student", {true, "13900000002", memberUserId("student"), kStudentA}},
        {"late", {false, "13900000003", memberUserId("late"), kStudentB}},
    };
    auto it = parts.find(options.name);
    if (it == parts.end()) {
        std::cerr << "orvi-demo: unknown member " << options.name << '\n';
        return 2;
    }
    return Member(options, it->second).run();
}

}  // namespace orvi::demo
