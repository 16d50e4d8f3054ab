// One member of the classroom demo: signs in, enters the class through the entry road in the
// real room controller of its role (orvi::registerRoleControllers), plays its part there headless,
// checks off what it expected to see, writes a PNG of its room view, and leaves through the
// controller. Everything it sees is printed as one line.
#include "foundation/session/RootClass.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/RoleControllers.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/room/InteractiveViewController.h"
#include "live/room/UIViewController+BusinessLogic.h"
#include "live/tools/OVH5AnswerView.h"
#include "live/tools/UIView+BusinessLogic.h"
#include "media/OrviMediaManager.h"
#include "platform/av/CaptureAccess.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/json/Json.h"
#include "platform/net/HostResolver.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "sdk/v3/manager/OrviUser.h"
#include "sdk/v3/manager/RpcManagerDelegate.h"
#include "sdk/v3/manager/StatusManagerDelegate.h"
#include "sdk/v3/manager/V3_ConnectManager.h"
#include "sdk/v3/manager/V3_UserManager.h"
#include "tools/orvi-demo/Demo.h"
#include "tools/orvi-demo/DemoMedia.h"

#include <algorithm>
#include <any>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fmt/format.h>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvi::demo {

namespace {

constexpr const char* kAppKey = "0123456789abcdef0123456789abcdef";
// The members' nicknames, which name them in the checklists.
constexpr const char* kTeacher = findMember("teacher")->nickname;
constexpr const char* kStudentA = findMember("student")->nickname;
constexpr const char* kStudentB = findMember("student2")->nickname;
constexpr const char* kStudentC = findMember("late")->nickname;
constexpr const char* kAssistant = findMember("assistant")->nickname;
constexpr const char* kListener = findMember("listener")->nickname;
// The scripted session's count-down (4011, stored as "timeCount") and answer card (4026), and the
// option every answering member picks on the card's page.
constexpr int kCountDownSeconds = 60;
constexpr const char* kQuestion = R"({"type":"question","id":"q1","title":"2 + 2 = ?","options":["3","4"]})";
constexpr const char* kOption = "4";
// The answer-card panel's tag on the main view, and the page's message handler.
constexpr int64_t kAnswerCardTag = 2800;
constexpr const char* kPageHandler = "orvi";
// Seconds a member gives its controller to play (or to open a card) before it asks for it itself.
constexpr double kControllerGrace = 2.0;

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
std::string ownSessionId() {
    auto session = OrviSDKManager::getConnectManager()->getSession();
    return session ? session->session_id : "";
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

// The SDK's listener protocols the demo watches, in one object; each event becomes a line and a
// record of the checklist. RPCs are heard on the RPC manager, as every listener hears them (the
// room controller is the classroom dispatcher's delegate).
class Observer : public UserDelegate, public RpcDelegate, public StatusDelegate {
public:
    explicit Observer(Checklist& checklist) : checklist_(checklist) {}

    void onUserIn(const User& u) override { member("in", u, " joined the room"); }
    void onUserOut(const User& u) override {
        checklist_.learnName(u.session_id, nameOf(u));
        member("out", u, " left the room");
    }
    void onUserDisconnect(const User& u) override {
        checklist_.learnName(u.session_id, nameOf(u));
        member("out", u, " was disconnected");
    }
    void onSelfDisconnect() override {
        linkDownAt = platform::Clock::shared().monotonic();
        say("saw its signalling link drop");
        checklist_.record("link-down", "", true);
    }
    void onSelfConnect(const Room&) override {
        const double outage = platform::Clock::shared().monotonic() - linkDownAt;
        say(fmt::format("saw its link return and the room logged into again, {:.1f} s after the drop",
                        outage));
        checklist_.record("link-up", "", true);
        if (linkDownAt >= 0 && outage > kOfflineNoticeSeconds) checklist_.record("outage", "", true);
    }
    void onStatusAdd(const Status& s) override {
        event("status", s.session_id, s.tag,
              fmt::format("status \"{}\" of {}: {}", s.tag, label(s.session_id), s.status_extend));
    }
    void onStatusDelete(const Status& s) override {
        event("status-gone", s.session_id, s.tag, "status \"" + s.tag + "\" deleted");
    }
    void onStatusChanged(const std::optional<Status>&, const Status&) override {}
    void onRpcReceive(const Rpc& r) override {
        switch (r.type) {
            case OrviRpcIOManager::kHandsUp:
            case OrviRpcIOManager::kHandsDown: {
                const bool up = r.type == OrviRpcIOManager::kHandsUp;
                event(up ? "hand-up" : "hand-down", r.send_session_id, {},
                      fmt::format("RPC {} from {}: {}", r.type, label(r.send_session_id),
                                  up ? "a hand raised" : "the hand lowered"));
                break;
            }
            case OrviRpcIOManager::kCountDownStart:
                event("count-down", r.send_session_id, {},
                      fmt::format("RPC 4011 (count-down) from {}: {}", label(r.send_session_id), r.message));
                break;
            case OrviRpcIOManager::kAnswerData: {
                // The question from the teacher, or a member's answer with its option.
                const auto body = platform::Json::parse(r.message, nullptr, false);
                const bool answer = body.is_object() && body.contains("option");
                const auto option = answer ? body["option"] : platform::Json();
                event(answer ? "answer" : "answer-card", r.send_session_id,
                      option.is_string() ? option.get<std::string>() : std::string(),
                      fmt::format("RPC 4026 (answer card) from {}: {}", label(r.send_session_id), r.message));
                break;
            }
            default:
                break;
        }
    }

    // The nickname when the member list knows the session, else the session id.
    static std::string label(const std::string& sessionId) {
        return nicknameOf(sessionId).value_or(sessionId);
    }

    // The room shows its offline notice once an outage passes this.
    static constexpr double kOfflineNoticeSeconds = 6.0;
    double linkDownAt = -1;

private:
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
};

class Member {
public:
    Member(const MemberOptions& options, const DemoMember& account) : options_(options), account_(account) {}

    int run() {
        platform::HostResolver::setLoopbackOnly(true);
        // The loopback services are the member's whole network: a machine whose only interface is
        // the loopback counts as offline, and the room would never upload its logs.
        platform::Reachability::shared().inject(platform::ReachabilityFlags::wifi());
        OrviSDK::udp(account_.kcp);
        OrviSDK::init(kAppKey, 3);
        OrviSDK::setSingalServerGroupUrl(options_.groupUrl);
        OrviSDK::setMediaServerGroupUrl(options_.mediaUrl);
        if (teacher()) useToneMicrophone();
        deadline_ = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(options_.seconds));
        users_ = std::dynamic_pointer_cast<V3_UserManager>(OrviSDKManager::getUserManager());
        observer_ = std::make_shared<Observer>(checklist_);
        users_->addDelegate(observer_);
        OrviSDKManager::getRpcManager()->addDelegate(observer_);
        OrviSDKManager::getStatusManager()->addDelegate(observer_);
        orvi::registerRoleControllers();

        expectations();
        bool ok = enter();
        if (ok) ok = teacher() ? teach() : follow();
        checklist_.nameSenders();
        const bool leftCleanly = leave();
        const bool passed = checklist_.report(account_.nickname);
        return passed && ok && leftCleanly ? 0 : 1;
    }

private:
    bool teacher() const { return name() == "teacher"; }
    bool late() const { return name() == "late"; }
    bool listener() const { return name() == "listener"; }
    // The members who answer the card: the students who were there when it came, and the assistant.
    bool answers() const { return !teacher() && !late() && !listener(); }
    std::string name() const { return account_.name; }

    // What each member must see, and must not, written down before it connects.
    void expectations() {
        auto& c = checklist_;
        if (teacher()) {
            c.expect("status", kTeacher, "stream",
                     "its controller's \"stream\" status, published at the login");
            c.expect("status", kTeacher, "rtmp", "its controller's live-push status \"rtmp\"");
            c.expect("own-tile", kTeacher, {}, "its own tile in the main view");
            for (const char* who : {kAssistant, kStudentA, kStudentB, kListener})
                c.expect("in-at-login", who, {}, std::string(who) + " in the room at its login");
            c.expect("hand-up", kStudentA, {}, "Student A's raised hand (RPC 1004)");
            c.expect("hand-down", kStudentA, {},
                     "Student A's hand lowered at the end of its count (RPC 1011)");
            for (const char* who : {kStudentA, kStudentB, kAssistant})
                c.expect("answer", who, kOption, std::string(who) + "'s answer on the card (RPC 4026)");
            c.forbid("answer", kListener, kOption, "an answer from the listener");
            c.expect("in", kStudentC, {}, "Student C joined late");
            c.forbid("page-wrong", "", {}, "its class-status page shown");
        } else {
            c.expect("status", kTeacher, "stream",
                     late() ? "the teacher's \"stream\" status at its login"
                            : "the teacher's \"stream\" status pushed");
            expectMedia();
            // A late student's controller decides the page at its login, once that lands.
            if (!late()) {
                c.expect("page-hides", "", {}, "the class-status page hidden while the teacher streams");
                c.forbid("page-wrong", "", {}, "the class-status page shown while the teacher streams");
            }
            if (late()) {
                for (const char* who : {kTeacher, kAssistant, kStudentA, kStudentB, kListener})
                    c.expect("in-at-login", who, {}, std::string(who) + " in the room at its login");
            } else {
                c.expect("hand-up", kStudentA, {}, "Student A's raised hand (RPC 1004)");
                c.expect("count-down", kTeacher, {}, "the count-down (RPC 4011)");
                c.expect("answer-card", kTeacher, {}, "the answer card (RPC 4026)");
                c.expect("in", kStudentC, {}, "Student C joined late");
            }
            if (answers())
                c.expect("answer", account_.nickname, kOption, "its own answer, sent from the card's page");
            if (listener()) c.forbid("card", "", {}, "an answer card opened");
        }
        c.expect("link-down", "", {}, "its signalling link dropped");
        c.expect("link-up", "", {}, "its link back and the room logged into again");
        // A KCP link notices the loss only when its watchdog finds it silent (14 s), by when the
        // sockets are back: its outage is short.
        if (!account_.kcp) c.expect("outage", "", {}, "the outage longer than 6 s");
    }

    void expectMedia() {
        checklist_.expect("pictures", kTeacher, {}, "≥ 90 % of the teacher's pictures, over ≥ 5 s");
        checklist_.expect("audio", kTeacher, {}, "≥ 90 % of the teacher's tone, over ≥ 5 s");
        checklist_.expect("tone", kTeacher, {}, "the tone's frequency in what it played");
    }

    // The class-status page: a follower's is hidden while the teacher streams; the teacher's never
    // shows.
    void judgeClassStatus(const std::string& when) {
        room_->view()->layoutIfNeeded();
        const auto& main = room_->interactiveView();
        const auto& page = main->roomStatusView();
        const bool shown = !page->isHidden() && page->superview() == main;
        say(fmt::format("class-status page {} {}", shown ? "shown" : "hidden", when));
        if (!late()) checklist_.record(shown ? "page-wrong" : "page-hides", "", true);
    }

    // Writes "room-<member>.png" of the room view into $ORVI_SNAPSHOT_DIR (the conductor's output
    // folder); true unless that folder is set and the picture could not be written.
    bool roomPicture() {
        const auto& view = room_->view();
        view->layoutIfNeeded();
        const auto path = platform::saveSnapshot(*view, "room-" + name());
        if (!path.empty()) {
            say("wrote a picture of its room view: " + path);
            return true;
        }
        const char* dir = std::getenv("ORVI_SNAPSHOT_DIR");
        if (dir == nullptr || *dir == '\0') return true;
        say(fmt::format("could not write a picture of its room view into {}", dir));
        return false;
    }

    // The teacher's stream, once the room controller plays it in a tile of the main view.
    std::shared_ptr<OrviStatus> teacherTile() {
        const auto* teacherAccount = findMember("teacher");
        auto tile = room_->interactiveView()->getStreamView(teacherAccount->userId);
        auto stream = tile ? tile->stream() : nullptr;
        return stream && stream->view && OrviMediaManager::sharedInstance()->isPlay(stream) ? stream
                                                                                            : nullptr;
    }

    // Waits for the controller to play the teacher's stream, watches it for a little over five
    // seconds and judges it.
    bool watchTeacher() {
        std::shared_ptr<OrviStatus> stream;
        if (!await([&] { return (stream = teacherTile()) != nullptr; }, "the teacher's stream in a tile"))
            return false;
        say(fmt::format("its controller plays the teacher's stream in a tile (audio id {}, video id {})",
                        stream->stream_info.aid, stream->stream_info.vid));
        PlayedMedia media(*OrviMediaManager::sharedInstance());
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
        judgeClassStatus("while the teacher streams");
        return true;
    }

    // Pumps the main loop until `done` holds or the member's time is up.
    bool await(const std::function<bool()>& done, const std::string& what) {
        const double left =
            std::chrono::duration<double>(deadline_ - std::chrono::steady_clock::now()).count();
        if (platform::RunLoop::main().runUntil(done, std::max(0.0, left))) return true;
        say("gave up waiting for " + what);
        return false;
    }
    // Runs `call` with a completion and waits for its result; true on success.
    bool request(const std::string& what, const std::function<void(std::shared_ptr<ReceiptDelegate>)>& call) {
        auto result = std::make_shared<std::optional<bool>>();
        auto error = std::make_shared<std::string>();
        call(ReceiptDelegate::init([result](const std::any&) { *result = true; },
                                   [result, error](const std::string& e) {
                                       *result = false;
                                       *error = e;
                                   }));
        if (!await([&] { return result->has_value(); }, what)) return false;
        if (!**result) say(what + " failed: " + *error);
        return **result;
    }

    // Signs in with the member's account of the service API; the session is stored for the room.
    bool signIn() {
        auto signedIn = std::make_shared<std::optional<bool>>();
        RootClass::sign(account_.phone, std::string("pw-") + account_.userId,
                        std::string("demo-device-") + account_.userId, nullptr,
                        [signedIn](std::optional<RootClass> session, std::optional<platform::NetError>) {
                            *signedIn = session.has_value();
                        });
        if (!await([&] { return signedIn->has_value(); }, "the sign-in")) return false;
        if (!**signedIn) say("the sign-in failed");
        return **signedIn;
    }

    // Signs in and enters the class by its alias through the entry road, which presents the room
    // controller of the member's role; the controller connects and logs into the room (the
    // teacher's publishes at once after it).
    bool enter() {
        if (!signIn()) return false;
        using platform::CaptureAccess;
        using platform::CaptureAuthorizationStatus;
        using platform::CaptureMediaType;
        CaptureAccess::setAuthorizationStatus(CaptureMediaType::Video,
                                              CaptureAuthorizationStatus::Authorized);
        CaptureAccess::setAuthorizationStatus(CaptureMediaType::Audio,
                                              CaptureAuthorizationStatus::Authorized);
        say(fmt::format("signed in as {}; entering \"{}\" over {}", account_.nickname, options_.room,
                        account_.kcp ? "KCP (UDP)" : "TCP"));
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
        say(fmt::format("entered in {}", room_->className()));
        const auto teacherRoom = std::dynamic_pointer_cast<TeacherInteractiveViewController>(room_);
        // Logged in once the member list holds the member itself (the login reply fills it).
        if (!await(
                [&] {
                    return users_->isLogin() &&
                           std::ranges::any_of(
                               users_->getUserArr(),
                               [](const User& u) { return u.session_id == ownSessionId(); }) &&
                           (!teacherRoom || teacherRoom->selfTempStatus);
                },
                teacherRoom ? "the room login and the publish" : "the room login"))
            return false;
        auto connect = std::dynamic_pointer_cast<V3_ConnectManager>(OrviSDKManager::getConnectManager());
        if (connect && connect->isUDP() != account_.kcp)
            say("note: the connection did not use the transport asked for");
        std::string names;
        for (const auto& u : users_->getUserArr()) {
            names += (names.empty() ? "" : ", ") + nameOf(u);
            if (u.session_id != ownSessionId()) checklist_.record("in-at-login", nameOf(u), true);
        }
        say(fmt::format("joined room {} as {} (session {}); members: {}",
                        room_->roomModel.room_id.value_or(""), account_.nickname, ownSessionId(), names));
        if (auto streams = OrviSDKManager::getStatusManager()->getStatusArr("stream")) {
            for (const auto& s : *streams) {
                say(fmt::format("saw status \"stream\" of {} at login: {}", Observer::label(s.session_id),
                                s.status_extend));
                checklist_.record("status", s.session_id, false, s.tag);
            }
        }
        say(kInRoomCue);
        return true;
    }

    // The teacher: its controller published at the login; it waits for Student A's hand, then a
    // scripted session (plain SDK calls on the teacher's link, nothing of the room controller)
    // sends a count-down and an answer card and collects the answers; then the late student may
    // come, and the link drops and returns.
    bool teach() {
        const auto& own = std::static_pointer_cast<TeacherInteractiveViewController>(room_)->selfTempStatus;
        say(fmt::format(
            "its controller published camera and microphone at the room login (audio id {}, video id "
            "{}): the status \"stream\"",
            own->stream_info.aid, own->stream_info.vid));
        if (auto tile = room_->interactiveView()->getStreamView(account_.userId);
            tile && tile->stream() == own) {
            say("shows its own tile");
            checklist_.record("own-tile", kTeacher, true);
        }
        judgeClassStatus("once it published");
        if (!await([&] { return checklist_.met("hand-up", kStudentA); }, "Student A's hand")) return false;

        auto io = OrviRpcIOManager::sharedInstance();
        const std::string countDown =
            platform::Json{{"time", kCountDownSeconds},
                           {"currentTime", static_cast<int64_t>(std::time(nullptr))}}
                .dump();
        if (!request(
                "the count-down",
                [&](auto r) { io->sendRPC(OrviRpcIOManager::kCountDownStart, countDown, "timeCount", r); }) ||
            !request("the answer card",
                     [&](auto r) { io->sendRPC(OrviRpcIOManager::kAnswerData, std::string(kQuestion), r); }))
            return false;
        say("the scripted session sent a count-down of 60 s (stored as \"timeCount\") and an answer card");
        if (!await(
                [&] {
                    return checklist_.met("answer", kStudentA, kOption) &&
                           checklist_.met("answer", kStudentB, kOption) &&
                           checklist_.met("answer", kAssistant, kOption);
                },
                "the answers"))
            return false;
        say("the scripted session collected every answer");
        say(kLateJoinerCue);
        return awaitLink() && roomPicture();
    }

    // A follower: its controller plays the teacher's stream; Student A raises its hand; those who
    // answer give the card's page their answer; everyone sees the link drop and return.
    bool follow() {
        if (!await([&] { return checklist_.met("status", kTeacher, "stream"); },
                   "the teacher's stream status") ||
            !watchTeacher())
            return false;
        say(kWatchedCue);
        if (name() == "student") {
            room_->interactiveView()->studentHandsView()->handsBtnAction();
            say("pressed the hands-up button of its main view");
        }
        if (!late() && !await([&] { return checklist_.met("answer-card", kTeacher); }, "the answer card"))
            return false;
        if (answers() && !answerCard()) return false;
        if (listener()) {
            platform::RunLoop::main().runFor(kControllerGrace);  // time enough for a card to open
            if (answerPanel()) checklist_.record("card", "", true);
        }
        return awaitLink() && roomPicture();
    }

    // The open answer-card panel, shown on the controller's view, if any.
    std::shared_ptr<OVH5AnswerView> answerPanel() const {
        return BusinessLogic::taggedSubview<OVH5AnswerView>(*room_->view(), kAnswerCardTag);
    }

    // Answers the card through its page: the page says it loaded and sends the option. The
    // controller opens the card on the RPC.
    bool answerCard() {
        std::shared_ptr<OVH5AnswerView> panel;
        platform::RunLoop::main().runUntil([&] { return (panel = answerPanel()) != nullptr; },
                                           kControllerGrace);
        if (!panel) {
            say("no answer card opened");
            return false;
        }
        auto web = panel->webView();
        platform::RunLoop::main().drain();
        const bool answered =
            web->simulateLoadFinished() &&
            web->simulateScriptMessage(kPageHandler, {{"clickerAction", {{"type", "loaded"}}}}) &&
            web->simulateScriptMessage(
                kPageHandler, {{"clickerSend", {{"type", "answer"}, {"id", "q1"}, {"option", kOption}}}});
        say(answered ? "its answer card's page sent the option " + std::string(kOption)
                     : "its answer card's page took no message");
        return answered;
    }

    // Waits for the link to drop and to come back (the conductor stops the signalling sockets).
    bool awaitLink() {
        return await([&] { return checklist_.met("link-down", ""); }, "the link to drop") &&
               await([&] { return checklist_.met("link-up", ""); }, "the link to return");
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
    const DemoMember& account_;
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
    const auto* account = findMember(options.name);
    if (account == nullptr) {
        std::cerr << "orvi-demo: unknown member " << options.name << '\n';
        return 2;
    }
    return Member(options, *account).run();
}

}  // namespace orvi::demo
