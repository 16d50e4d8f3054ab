// One member of the classroom demo: signs in, enters the class through the entry road in the
// real room controller of its role (orvi::registerRoleControllers), plays its part there headless,
// checks off what it expected to see, writes a PNG of its room view, and leaves through the
// controller. Everything it sees is printed as one line.
#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/session/RootClass.h"
#include "live/board/NSObject+FileCtrlJS.h"
#include "live/board/OVGestureWebView.h"
#include "live/board/OVWebPPTListView.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/RoleControllers.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/room/InteractiveViewController.h"
#include "live/room/OVNewInteractiveView.h"
#include "live/room/UIViewController+BusinessLogic.h"
#include "live/tools/OVClockView.h"
#include "live/tools/OVCourseEvaluationView.h"
#include "live/tools/OVH5AnswerView.h"
#include "live/tools/OVHandsView.h"
#include "live/tools/OVMamberView.h"
#include "live/tools/OVMemberTableViewCell.h"
#include "live/tools/OVRespondView.h"
#include "live/tools/OVStudentHandsView.h"
#include "live/tools/UIView+BusinessLogic.h"
#include "media/OrviMediaManager.h"
#include "platform/av/CaptureAccess.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/json/Json.h"
#include "platform/net/HostResolver.h"
#include "platform/net/Reachability.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewTesting.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/SdkTimings.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "sdk/v3/manager/OrviUser.h"
#include "sdk/v3/manager/RpcManagerDelegate.h"
#include "sdk/v3/manager/StatusManagerDelegate.h"
#include "sdk/v3/manager/V3_ConnectManager.h"
#include "sdk/v3/manager/V3_UserManager.h"
#include "tools/orvi-demo/Demo.h"
#include "tools/orvi-demo/DemoMedia.h"
#include "ui/popups/OVAlertView.h"
#include "ui/popups/OVPopHUDView.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fmt/format.h>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace orvi::demo {

namespace {

constexpr const char* kAppKey = "0123456789abcdef0123456789abcdef";

// The page's side of a web view as the demo plays it: on the scripted engine the scripted page's
// calls; on chromium the page is real, so a load finishes by itself and a message goes through the
// page's own script path. The board's pages answer for themselves on chromium (`real`): they say
// they are ready, report their turns and draw the strokes a finger makes.
class PageSide {
public:
    explicit PageSide(const platform::WebView& web) : web_(const_cast<platform::WebView&>(web)) {}
    bool real() const { return scripted(web_) == nullptr; }
    bool simulateLoadFinished() {
        if (auto* page = scripted(web_)) return page->simulateLoadFinished();
        return !web_.isLoading() && web_.url().has_value();
    }
    bool simulateScriptMessage(const std::string& name, const platform::Json& body) {
        if (auto* page = scripted(web_)) return page->simulateScriptMessage(name, body);
        platform::postMessageFromPage(web_, name, body);
        return true;
    }
    std::vector<std::string> evaluatedScripts() const {
        if (auto* page = scripted(web_)) return page->evaluatedScripts();
        return {};
    }

private:
    platform::WebView& web_;
};
PageSide pageSide(const platform::WebView& web) {
    return PageSide(web);
}
PageSide pageSide(const std::shared_ptr<platform::WebView>& web) {
    return PageSide(*web);
}
// The members' nicknames, which name them in the checklists.
constexpr const char* kTeacher = findMember("teacher")->nickname;
constexpr const char* kStudentA = findMember("student")->nickname;
constexpr const char* kStudentB = findMember("student2")->nickname;
constexpr const char* kStudentC = findMember("late")->nickname;
constexpr const char* kAssistant = findMember("assistant")->nickname;
constexpr const char* kListener = findMember("listener")->nickname;
// The scripted session's count-down (4011, stored as "timeCount") and answer card (4026), and the
// option every answering member picks on the card's page. The count-down outlasts the whole class
// (bounded to 180 s), so its clock is still there to judge after the outage on a slow machine too.
constexpr int kCountDownSeconds = 180;
constexpr const char* kQuestion = R"({"type":"question","id":"q1","title":"2 + 2 = ?","options":["3","4"]})";
constexpr const char* kOption = "4";
constexpr const char* kQuestionClose = R"({"type":"close","id":"q1"})";
// Seconds a member gives its controller to play (or to open a card) before it asks for it itself.
constexpr double kControllerGrace = 2.0;
// The member list's opening (and closing) animation.
constexpr double kListOpening = 1.2;
// After Student A saw its mute: the time what it sent before takes to play at the teacher, and
// how long the teacher listens for Student A's tone then.
constexpr double kMuteSettling = 1.0;
constexpr double kSilenceSeconds = 4.0;
// Between a cue and the action it announces, so that every member notes the state before it.
constexpr double kCueMargin = 1.0;
constexpr int32_t kEvaluationScore = 5;
// What a member gives its leave, whatever time it has left.
constexpr int kLeaveSeconds = 15;
// Cues between the members, relayed by the conductor.
constexpr const char* kCountDownCue = "@count-down-at";    // =the count-down's start (epoch seconds)
constexpr const char* kWatchedACue = "@watched-a";         // it judged Student A's media
constexpr const char* kBannedCue = "@ban-seen";            // Student B saw its chat ban
constexpr const char* kMutedCue = "@mute-seen";            // Student A saw its mute
constexpr const char* kRecoveredCue = "@recovered";        // it judged the media after the outage
constexpr const char* kBackOnStageCue = "@back-on-stage";  // Student A announced its stream again
constexpr const char* kBoardSeenCue = "@board-seen";       // it found the tile and the page
constexpr const char* kTileGoneCue = "@a-tile-gone";       // Student A's tile is gone from its view
constexpr const char* kRemovingCue = "@removing-b";        // the teacher is about to remove Student B
constexpr const char* kRemovalSeenCue = "@removal-seen";   // it saw Student B go and the count drop
constexpr const char* kClassOverCue = "@class-over";       // the teacher: everyone may leave
constexpr const char* kBoardCue = "@board";                // =the moved tile's place and the main view's size
// The document the teacher opens from its list page (one of the loopback's documents, served on
// the API's origin, 12 slides), the page it turns to, and its stroke (the page's drawing payload,
// handed on as it is).
constexpr const char* kDocumentName = "lesson.pptx";
std::string documentUrl() {
    return OVApiRoomInManager::sharedInstance().baseApi() + "/demo/" + kDocumentName;
}
constexpr int64_t kDocumentPage = 3;
constexpr int64_t kDocumentPages = 12;
constexpr const char* kStroke = R"({"tool":"pen","points":[[10,10],[60,40]],"color":"cd3131"})";
// On a real page the teacher draws with the board tools' pen in its first colour, a finger's drag.
constexpr const char* kStrokeColour = "cd3131";
// Where the teacher drags Student A's tile (its size stays).
constexpr double kTileX = 140, kTileY = 110;
// How far a follower's tile may be from the teacher's place, scaled, in points.
constexpr double kPlaceTolerance = 2.0;

// The signal that asked the member to stop (SIGINT, SIGTERM), or 0.
volatile sig_atomic_t memberStopSignal = 0;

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
    // The events so far; and whether one came after the first `from` of them (a member's leaving
    // after the outage's drops, say).
    std::size_t size() const { return events_.size(); }
    bool metSince(std::size_t from, const std::string& kind, const std::string& who,
                  const std::string& detail = {}) {
        nameSenders();
        const Event wanted{kind, who, detail, true};
        return std::find(events_.begin() + std::ptrdiff_t(std::min(from, events_.size())), events_.end(),
                         wanted) != events_.end();
    }
    // The detail of the newest event of that kind after the first `from` events, if any.
    std::optional<std::string> newestSince(std::size_t from, const std::string& kind) const {
        for (std::size_t i = events_.size(); i > from; --i)
            if (events_[i - 1].kind == kind) return events_[i - 1].detail;
        return std::nullopt;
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
        // The teacher has left once no session of its account is in the room: a second session
        // of the same account leaving leaves the teacher there.
        if (nameOf(u) == kTeacher) {
            const auto users = OrviSDKManager::getUserManager()->getUserArr();
            teacherLeft =
                std::ranges::none_of(users, [](const User& other) { return nameOf(other) == kTeacher; });
            if (!teacherLeft) say("saw the teacher still in the room in another session");
        }
    }
    void onUserDisconnect(const User& u) override {
        checklist_.learnName(u.session_id, nameOf(u));
        member("out", u, " was disconnected");
    }
    void onUserNumChanged(const Num& num) override {
        if (num.value == lastCount) return;
        say(fmt::format("saw the room's member count {}", num.value));
        lastCount = num.value;
    }
    void onSelfDisconnect() override {
        linkDown = true;
        linkDownAt = platform::Clock::shared().monotonic();
        say("saw its signalling link drop");
        checklist_.record("link-down", "", true);
    }
    void onSelfConnect(const Room&) override {
        linkDown = false;
        const double outage = platform::Clock::shared().monotonic() - linkDownAt;
        say(fmt::format("saw its link return and the room logged into again, {:.1f} s after the drop",
                        outage));
        checklist_.record("link-up", "", true);
        if (linkDownAt >= 0 && outage > kOfflineNoticeSeconds) checklist_.record("outage", "", true);
    }
    // A line in words for each; the payloads go to the log.
    void onStatusAdd(const Status& s) override {
        platform::logInfo("demo", "status \"{}\" of session {}: {}", s.tag, s.session_id, s.status_extend);
        event("status", s.session_id, s.tag, fmt::format("{}'s status \"{}\"", label(s.session_id), s.tag));
    }
    void onStatusDelete(const Status& s) override {
        event("status-gone", s.session_id, s.tag,
              fmt::format("{}'s status \"{}\" deleted", label(s.session_id), s.tag));
    }
    void onStatusChanged(const std::optional<Status>&, const Status&) override {}
    void onRpcReceive(const Rpc& r) override {
        platform::logInfo("demo", "RPC {} from session {}: {}", r.type, r.send_session_id, r.message);
        const auto body = platform::parseJson(r.message, {.logErrors = false}).valueOr(platform::Json());
        const auto text = [&](const char* key) {
            return body.is_object() && body.contains(key) && body[key].is_string()
                       ? body[key].get<std::string>()
                       : std::string();
        };
        const std::string who = label(r.send_session_id);
        switch (r.type) {
            case OrviRpcIOManager::kHandsUp:
            case OrviRpcIOManager::kHandsDown: {
                const bool up = r.type == OrviRpcIOManager::kHandsUp;
                if (up) handsRaised.push_back(r.send_session_id);
                event(up ? "hand-up" : "hand-down", r.send_session_id, {},
                      fmt::format("{}'s hand {} (RPC {})", who, up ? "raised" : "lowered", r.type));
                break;
            }
            case OrviRpcIOManager::kFileAction:
                event("stroke", r.send_session_id, {}, fmt::format("a stroke from {} (RPC 4010)", who));
                break;
            case OrviRpcIOManager::kCountDownStart: {
                const auto time = body.is_object() ? body.value("time", platform::Json()) : platform::Json();
                event("count-down", r.send_session_id, {},
                      time.is_number()
                          ? fmt::format("a count-down of {} s from {} (RPC 4011)", time.dump(), who)
                          : fmt::format("a count-down from {} (RPC 4011)", who));
                break;
            }
            case OrviRpcIOManager::kAnswerData: {
                // The question from the teacher, or a member's answer with its option.
                const bool answer = body.is_object() && body.contains("option");
                const std::string option = text("option");
                event(answer ? "answer" : "answer-card", r.send_session_id, option,
                      answer ? fmt::format("{}'s answer \"{}\" on the card (RPC 4026)", who, option)
                             : fmt::format("an answer card from {} (RPC 4026): {}", who, text("title")));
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
    bool linkDown = false;   // dropped and not back yet
    int64_t lastCount = -1;  // the room's member count as last pushed
    // By hand: the sessions whose hands went up, not answered yet; whether the teacher left.
    std::vector<std::string> handsRaised;
    bool teacherLeft = false;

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
        if (options_.connectTimeout > 0) {
            auto timings = SdkTimings::current();
            timings.connectBoundSeconds = options_.connectTimeout;
            SdkTimings::set(timings);
        }
        OrviSDK::udp(account_.kcp);
        OrviSDK::init(kAppKey, 3);
        OrviSDK::setSingalServerGroupUrl(options_.groupUrl);
        OrviSDK::setMediaServerGroupUrl(options_.mediaUrl);
        if (teacher()) useToneMicrophone(kToneHz);
        if (studentA()) useToneMicrophone(kStudentToneHz);
        deadline_ = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(options_.seconds));
        users_ = std::dynamic_pointer_cast<V3_UserManager>(OrviSDKManager::getUserManager());
        observer_ = std::make_shared<Observer>(checklist_);
        users_->addDelegate(observer_);
        OrviSDKManager::getRpcManager()->addDelegate(observer_);
        OrviSDKManager::getStatusManager()->addDelegate(observer_);
        orvi::registerRoleControllers();

        if (!byHand()) expectations();
        bool ok = enter();
        if (ok) ok = byHand() ? playByHand() : teacher() ? teach() : follow();
        if (interrupted()) endEarly();
        if (connectWatch_->timedOut) {
            // No session came: there is no room to leave.
            OrviSDKManager::getConnectManager()->disconnect();
            OrviMediaManager::sharedInstance()->aveStop();
            platform::RunLoop::main().runFor(0.2);  // the engine ends on the main queue
            return 1;
        }
        checklist_.nameSenders();
        const bool leftCleanly = leave();
        if (memberStopSignal != 0) endEarly();  // a signal during the leave
        if (byHand()) return ok && leftCleanly ? 0 : 1;
        const bool passed = checklist_.report(account_.nickname);
        return passed && ok && leftCleanly ? 0 : 1;
    }

private:
    bool teacher() const { return name() == "teacher"; }
    bool late() const { return name() == "late"; }
    bool listener() const { return name() == "listener"; }
    bool assistant() const { return name() == "assistant"; }
    bool studentA() const { return name() == "student"; }
    bool studentB() const { return name() == "student2"; }
    // The members who answer the card: the students who were there when it came, and the assistant.
    bool answers() const { return !teacher() && !late() && !listener(); }
    // The members who play Student A's stream while it is on stage with its microphone open.
    bool watchesStudentA() const { return !studentA() && !late(); }
    // The members who leave through the course evaluation.
    bool evaluates() const { return studentA() || assistant() || late(); }
    std::string name() const { return account_.name; }
    bool byHand() const { return options_.byHand; }
    // The members who answer a card that opens: by hand every student and the assistant.
    bool answersCards() const { return byHand() ? !teacher() && !listener() : answers(); }

    // A line meant for the conductor (and the other members it hands it to): by hand nobody reads
    // it, so it goes to the log only.
    void cue(const std::string& line) {
        if (byHand())
            platform::logDebug("demo", "cue {}", line);
        else
            say(line);
    }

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
            c.expect("badge", "", "1", "its hands badge showing 1");
            c.expect("badge", "", "0", "its hands badge back at 0 (hidden) after it showed 1");
            for (const char* who : {kStudentA, kStudentB, kAssistant})
                c.expect("answer", who, kOption, std::string(who) + "'s answer on the card (RPC 4026)");
            c.forbid("answer", kListener, kOption, "an answer from the listener");
            c.expect("hud", "", "已上台", "\"已上台\" once it invited Student A from its member list");
            c.expect("status", kStudentA, "stream", "Student A's \"stream\" status once on stage");
            expectMedia(kStudentA, "", "Student A's");
            c.expect("hud", "", "已静音", "\"已静音\" once it muted Student A");
            c.expect("silent", kStudentA, {}, "Student A's audio fallen to silence after the mute");
            c.expect("hud", "", "已禁言", "\"已禁言\" once it banned Student B from chat");
            c.expect("in", kStudentC, {}, "Student C joined late");
            c.expect("stroke", kTeacher, {}, "its own stroke's echo (RPC 4010)");
            c.forbid("page-wrong", "", {}, "its class-status page shown");
            c.expect("pictures", kStudentA, "after",
                     "≥ 90 % of Student A's pictures, over ≥ 5 s after the recovery");
            c.expect("silent", kStudentA, "after", "Student A's audio still silent after the recovery");
            c.expect("hud", "", "移除成功", "\"移除成功\" once it removed Student B");
        } else {
            c.expect("status", kTeacher, "stream",
                     late() ? "the teacher's \"stream\" status at its login"
                            : "the teacher's \"stream\" status pushed");
            expectMedia(kTeacher, "", "the teacher's");
            // A late student's controller decides the page at its login, once that lands.
            if (!late()) {
                c.expect("page-hides", "", {}, "the class-status page hidden while the teacher streams");
                c.forbid("page-wrong", "", {}, "the class-status page shown while the teacher streams");
            }
            if (late()) {
                for (const char* who : {kTeacher, kAssistant, kStudentA, kStudentB, kListener})
                    c.expect("in-at-login", who, {}, std::string(who) + " in the room at its login");
                c.expect("clock", "", "time-left", "its clock (tag 2100) showing the count-down's time left");
            } else {
                c.expect("hand-up", kStudentA, {}, "Student A's raised hand (RPC 1004)");
                c.expect("count-down", kTeacher, {}, "the count-down (RPC 4011)");
                c.expect("answer-card", kTeacher, {}, "the answer card (RPC 4026)");
                c.expect("in", kStudentC, {}, "Student C joined late");
                if (listener())
                    c.forbid("clock", "", "shown", "a count-down clock (the listener ignores 4011)");
                else
                    c.expect("clock", "", "shown", "the count-down clock (tag 2100) on its main view");
            }
            if (answers()) {
                c.expect("answer", account_.nickname, kOption, "its own answer, sent from the card's page");
                c.expect("card-closed", "", {}, "its answer card closed by the session (RPC 4027)");
            }
            c.expect("tile-place", kStudentA, {}, "Student A's tile at the teacher's place, scaled");
            c.expect("page", "", std::to_string(kDocumentPage), "the document at the teacher's page");
            c.expect("page-label", "", fmt::format("{}/{}", kDocumentPage, kDocumentPages),
                     fmt::format("its document's label \"{}/{}\" once the page was ready", kDocumentPage,
                                 kDocumentPages));
            // After the outage, what the room's replay puts back.
            c.expect("tile-place", kStudentA, "after",
                     "after the recovery Student A's new tile at the teacher's place, scaled");
            c.expect("page", "", "after", "after the recovery the document at the teacher's page");
            c.expect("page-label", "", "after",
                     fmt::format("after the recovery its document's label \"{}/{}\"", kDocumentPage,
                                 kDocumentPages));
            c.expect("clock", "", "after",
                     "after the recovery its clock (tag 2100) at the count-down's time left");
            // The room stores no strokes: a late student hears none of those drawn before it came,
            // but a real page draws the strokes its service kept for the board.
            if (!late()) c.expect("stroke", kTeacher, {}, "the teacher's stroke (RPC 4010)");
            if (realPages()) {
                c.expect("stroke-drawn", "", {},
                         "the teacher's stroke on its document page (asked in the page)");
                c.expect("stroke-colour", "", {},
                         "the stroke's colour where it passes, in the picture of its document");
            } else if (!late()) {
                c.expect("stroke-drawn", "", {},
                         "the teacher's stroke handed to its document page (orviAction)");
            }
            // A real page is asked itself which page it shows, and of how many.
            if (realPages()) {
                const auto shows = fmt::format("page {} of {}", kDocumentPage, kDocumentPages);
                c.expect("page-state", "", {}, "its document page showing " + shows + " (asked in the page)");
                c.expect("page-state", "", "after", "after the recovery its document page showing " + shows);
            }
            if (listener()) c.forbid("card", "", {}, "an answer card opened");
            if (watchesStudentA()) {
                c.expect("status", kStudentA, "stream", "Student A's \"stream\" status once on stage");
                expectMedia(kStudentA, "", "Student A's");
            }
            if (studentA()) {
                c.expect("on-stage", "", {},
                         "on stage at the teacher's invitation: its controller published");
                c.expect("hud", "", "你已被静音", "\"你已被静音\" when the teacher muted it");
                c.expect("on-stage", "", "after", "still on stage after the recovery: it publishes");
                c.expect("off-stage", "", {}, "taken off stage by the assistant: it stopped publishing");
            }
            if (studentB()) {
                c.expect("system-message", "", "系统消息:你已被禁言!",
                         "\"系统消息:你已被禁言!\" when the teacher banned it from chat");
                c.expect("no-chat-input", "", {}, "its chat entry opening no input while banned");
                c.expect("hud", "", "您已被主讲移出课堂",
                         "\"您已被主讲移出课堂\" when the teacher removed it");
            }
            expectMedia(kTeacher, "after", "the teacher's");
            if (!studentA())
                c.expect("pictures", kStudentA, "after",
                         "≥ 90 % of Student A's pictures, over ≥ 5 s after the recovery");
        }
        expectLink();
        c.expect("tile-gone", kStudentA, {}, "Student A's tile gone once it was taken off stage");
        if (!studentB()) {
            c.expect("out", kStudentB, {}, "Student B removed from the room");
            c.expect("count-drop", "", {}, "the room's member count dropped with Student B's removal");
        }
    }

    // The link's drop and return.
    void expectLink() {
        auto& c = checklist_;
        c.expect("link-down", "", {}, "its signalling link dropped");
        c.expect("link-up", "", {}, "its link back and the room logged into again");
        c.expect("offline", "", "on", "its offline indicator on while the link was down");
        c.expect("offline", "", "off", "its offline indicator off once the link was back");
        // A KCP link notices the loss only when its watchdog finds it silent (14 s), by when the
        // sockets are back: its outage is short.
        if (!account_.kcp) {
            c.expect("outage", "", {}, "the outage longer than 6 s");
            c.expect("offline-notice", "", {}, "\"努力加载中...\" once the outage passed 6 s");
        }
    }

    void expectMedia(const char* who, const std::string& phase, const std::string& whose) {
        const std::string when = phase == "after" ? " after the recovery" : "";
        checklist_.expect("pictures", who, phase, "≥ 90 % of " + whose + " pictures, over ≥ 5 s" + when);
        checklist_.expect("audio", who, phase, "≥ 90 % of " + whose + " tone, over ≥ 5 s" + when);
        checklist_.expect("tone", who, phase,
                          "the tone's frequency in what it played of " + whose + " stream" + when);
    }

    // ---- What the member sees -------------------------------------------------------------------

    // Looks at the room view between the turns of the main loop: notices, the offline indicator,
    // the hands badge, the chat's system messages, the count-down clock; and reads the cues the
    // conductor relays.
    void watch() {
        readInput();
        watchConnect();
        if (!room_) return;
        for (const auto& hud : platform::ProgressHUD::visibleHUDs()) {
            if (std::ranges::any_of(seenHuds_, [&](const auto& w) { return w.lock() == hud; })) continue;
            seenHuds_.push_back(hud);
            const auto text = hud->labelText();
            if (text.empty()) continue;
            say("saw the notice \"" + text + "\"");
            checklist_.record("hud", "", true, text);
            if (text == OVNewInteractiveView::kOfflineTitle) checklist_.record("offline-notice", "", true);
        }
        const auto& main = room_->interactiveView();
        if (!main) return;
        for (const auto& sub : main->subviews()) {
            auto pop = std::dynamic_pointer_cast<OVPopHUDView>(sub);
            if (pop && pop->title() == OVNewInteractiveView::kOfflineTitle &&
                !checklist_.met("offline-notice", "")) {
                say("saw the offline notice \"" + pop->title() + "\"");
                checklist_.record("offline-notice", "", true);
            }
        }
        // The indicator counts from the link's drop on (before the first login it runs as well).
        const bool spinning = main->offlineActivity() && main->offlineActivity()->isAnimating();
        if (checklist_.met("link-down", "") && spinning != offlineShown_) {
            offlineShown_ = spinning;
            say(std::string("its offline indicator is ") + (spinning ? "on" : "off"));
            checklist_.record("offline", "", true, spinning ? "on" : "off");
        }
        if (teacher()) {
            const auto& hands = main->handsView();
            const std::string badge = hands->isHidden() ? "0" : hands->handLabel()->text();
            if (badge != badge_ && (badge != "0" || !badge_.empty())) {
                say("its hands badge shows " + (hands->isHidden() ? std::string("nothing (0)") : badge));
                checklist_.record("badge", "", true, badge);
            }
            badge_ = badge;
        }
        const auto& rows = main->chatView()->dataSource();
        for (; chatRowsSeen_ < rows.size(); ++chatRowsSeen_) {
            const auto& row = rows[chatRowsSeen_];
            if (row.messageType != OVChatModel::kSystem) continue;
            say("saw the system message \"" + row.chat.message + "\" in its chat");
            checklist_.record("system-message", "", true, row.chat.message);
        }
        if (byHand()) {
            noticeByHand();
        } else if (!clockSeen_ && !checklist_.met("link-down", "")) {
            if (auto clock = BusinessLogic::taggedSubview<OVClockView>(*main, BusinessLogic::kClockTag)) {
                clockSeen_ = true;
                say(fmt::format("its count-down clock (tag 2100) shows {}:{} ({} s left)",
                                clock->minute()->text(), clock->second()->text(), clock->allSec()));
                checklist_.record("clock", "", true, "shown");
                judgeClock(*clock);
            }
        }
    }

    // The late student's clock starts at the time the count-down has left.
    void judgeClock(const OVClockView& clock) {
        if (!late()) return;
        const auto left = countDownLeft();
        if (!left) return;
        const bool ok = std::abs(double(clock.allSec()) - *left) <= 2.0;
        say(fmt::format("the count-down has {:.0f} s left; its clock {} that", *left,
                        ok ? "shows" : "does not show"));
        if (ok) checklist_.record("clock", "", true, "time-left");
    }
    // What the count-down has left by the teacher's cue of its start; none before the cue.
    std::optional<double> countDownLeft() const {
        const auto start = cueValue("teacher", kCountDownCue);
        if (!start) return std::nullopt;
        return kCountDownSeconds - (double(std::time(nullptr)) - *start);
    }

    // The standard input, read between the turns without blocking (and without making the
    // terminal's input non-blocking for the shell): the conductor's relay, "<member> <cue>" lines;
    // by hand the teacher's typed commands (the other members read none).
    void readInput() {
        if (inputEnded_ || (byHand() && !teacher())) return;
        pollfd in{STDIN_FILENO, POLLIN, 0};
        char buffer[1024];
        while (poll(&in, 1, 0) > 0) {
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                inputEnded_ = true;
                break;
            }
            input_.append(buffer, std::size_t(n));
        }
        for (std::size_t at; (at = input_.find('\n')) != std::string::npos;) {
            std::string line = input_.substr(0, at);
            input_.erase(0, at + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (byHand())
                commands_.push_back(std::move(line));
            else
                cues_.insert(std::move(line));
        }
        // The count before the teacher removes Student B, for the drop that follows.
        if (!countAtRemoval_ && cued("teacher", kRemovingCue)) {
            countAtRemoval_ = observer_->lastCount;
            removalMark_ = checklist_.size();
        }
    }
    bool cued(const std::string& member, const std::string& cue) const {
        return cues_.contains(member + " " + cue);
    }
    // A cue of the form "@name=value" a member gave, its value.
    std::optional<double> cueValue(const std::string& member, const std::string& cue) const {
        const std::string prefix = member + " " + cue + "=";
        for (const auto& c : cues_)
            if (c.starts_with(prefix)) return std::atof(c.c_str() + prefix.size());
        return std::nullopt;
    }
    // Waits until each of `members` gave the cue.
    bool awaitCue(const std::vector<std::string>& members, const std::string& cue) {
        return await(
            [&] { return std::ranges::all_of(members, [&](const std::string& m) { return cued(m, cue); }); },
            "the cue " + cue);
    }
    static std::vector<std::string> everyone(std::initializer_list<const char*> but = {}) {
        std::vector<std::string> out;
        for (const auto& m : kMembers)
            if (std::ranges::none_of(but, [&](const char* b) { return std::string(b) == m.name; }))
                out.emplace_back(m.name);
        return out;
    }

    // Whether the room's pages run on the page engine (chromium) and answer for themselves.
    static bool realPages() { return platform::webEngine() == platform::WebEngineKind::Chromium; }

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
        platform::takeFreshFrames(*view);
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

    // A member's stream, once the room controller plays it in a tile of the main view.
    std::shared_ptr<OrviStatus> playedTile(const DemoMember& who) {
        auto tile = room_->interactiveView()->getStreamView(who.userId);
        auto stream = tile ? tile->stream() : nullptr;
        return stream && stream->view && OrviMediaManager::sharedInstance()->isPlay(stream) ? stream
                                                                                            : nullptr;
    }

    // A stream to watch: the member's, its tone (0: its pictures only), and whether that tone must
    // stay silent (a muted member) rather than be heard.
    struct Watched {
        const DemoMember& who;
        double hz = 0;
        bool silent = false;
    };
    bool watchStream(const DemoMember& who, double hz, const std::string& phase) {
        return watchStreams({{who, hz}}, phase);
    }
    // Waits for the controller to play each member's stream, watches them together for a little
    // over five seconds and judges their pictures and (when `hz`) their tone; the marks go under
    // `phase`. At most one of them listens (the played PCM is every stream mixed).
    bool watchStreams(const std::vector<Watched>& watched, const std::string& phase) {
        std::vector<std::shared_ptr<OrviStatus>> streams;
        std::vector<std::unique_ptr<PlayedMedia>> media;
        for (const auto& w : watched) {
            std::shared_ptr<OrviStatus> stream;
            if (!await([&] { return (stream = playedTile(w.who)) != nullptr; },
                       std::string(w.who.nickname) + "'s stream in a tile"))
                return false;
            say(fmt::format("its controller plays {}'s stream in a tile (audio id {}, video id {})",
                            w.who.nickname, stream->stream_info.aid, stream->stream_info.vid));
            streams.push_back(stream);
        }
        for (const auto& w : watched)
            media.push_back(std::make_unique<PlayedMedia>(*OrviMediaManager::sharedInstance(), w.hz));
        const double enough = kMediaSeconds + 0.5;
        std::string what = "five seconds of";
        for (const auto& w : watched)
            what += fmt::format(" {}'s pictures{}", w.who.nickname, w.hz > 0 && !w.silent ? " and tone" : "");
        await(
            [&] {
                bool done = true;
                for (std::size_t i = 0; i < watched.size(); ++i) {
                    // The controller may play the stream again (a new tile) after a reconnection.
                    if (auto again = playedTile(watched[i].who); again && again != streams[i])
                        streams[i] = again;
                    media[i]->look(streams[i]->view);
                    done = done && media[i]->pictureSeconds() >= enough &&
                           (watched[i].hz <= 0 || watched[i].silent || media[i]->toneSeconds() >= enough);
                }
                return done;
            },
            what);
        for (std::size_t i = 0; i < watched.size(); ++i) {
            const auto& w = watched[i];
            const auto verdict = media[i]->judge();
            for (const auto& line : verdict.lines) say(std::string(w.who.nickname) + "'s " + line);
            if (verdict.pictures) checklist_.record("pictures", w.who.nickname, true, phase);
            if (w.hz <= 0) continue;
            if (w.silent) {
                // Muted: none of the frames played while its pictures came carried its tone.
                say(fmt::format("{} of {} frames played carried {}'s tone", media[i]->toneFrames(),
                                media[i]->framesPlayed(), w.who.nickname));
                // Silence is only judged on frames that were played: nothing played proves nothing.
                if (media[i]->framesPlayed() > 0 && media[i]->toneFrames() == 0)
                    checklist_.record("silent", w.who.nickname, true, phase);
                continue;
            }
            if (verdict.audio) checklist_.record("audio", w.who.nickname, true, phase);
            if (verdict.tone) checklist_.record("tone", w.who.nickname, true, phase);
        }
        return true;
    }

    // Pumps the main loop, looking at the room between the turns, until `done` holds or the
    // member's time is up.
    // A connect that failed with "连接超时" ends the wait as well.
    // A signal, or (by hand) a service gone for good, ends it too, without a word: the member
    // then leaves at once (endEarly).
    bool await(const std::function<bool()>& done, const std::string& what) {
        if (interrupted()) return false;
        const double left =
            std::chrono::duration<double>(deadline_ - std::chrono::steady_clock::now()).count();
        bool met = false;
        platform::RunLoop::main().runUntil(
            [&] {
                watch();
                met = !connectWatch_->timedOut && done();
                return met || connectWatch_->timedOut || interrupted();
            },
            std::max(0.0, left));
        if (met) return true;
        if (interrupted()) return false;
        if (connectWatch_->timedOut) {
            const std::string why =
                fmt::format("no signalling session within {:g} s (连接超时) from the server group at {}",
                            SdkTimings::current().connectBoundSeconds, options_.groupUrl);
            say("gave up waiting for " + what + ": " + why);
            std::cerr << "orvi-demo: " << why << std::endl;
            return false;
        }
        say("gave up waiting for " + what);
        return false;
    }

    // The SDK hands a connect's result to every completion waiting on it; while the room
    // controller's connect waits, the member adds one of its own, to hear the "连接超时" that ends a
    // connect with no session within the SDK's connect time-out (the controller only shows an
    // alert then, and the member would wait for a room login that never comes).
    void watchConnect() {
        if (connectWatch_->pending) return;
        auto connect = std::dynamic_pointer_cast<V3_ConnectManager>(OrviSDKManager::getConnectManager());
        if (!connect || connect->pendingReceiptCount() == 0) return;
        auto watch = connectWatch_;
        watch->pending = true;
        connect->secretAddReceiptDelegate(Receipt<>::init([watch] { watch->pending = false; },
                                                          [watch](const std::string& error) {
                                                              watch->pending = false;
                                                              if (error.find("连接超时") != std::string::npos)
                                                                  watch->timedOut = true;
                                                          }));
    }
    // Pumps the main loop for that long, looking at the room.
    void pause(double seconds) {
        platform::RunLoop::main().runUntil(
            [&] {
                watch();
                return interrupted();
            },
            seconds);
    }

    // Why the member must stop at once: a signal (SIGINT, SIGTERM), or, by hand, its signalling
    // link down for longer than options_.unreachableSeconds (the services are gone: the SDK would
    // try to come back for ever).
    bool interrupted() {
        if (memberStopSignal != 0) return true;
        if (!byHand() || !observer_ || !observer_->linkDown) return false;
        return platform::Clock::shared().monotonic() - observer_->linkDownAt >= options_.unreachableSeconds;
    }

    // Leaves the room at once and ends the process: the room logout first, so that the others see
    // the member go at once (over KCP too, where a vanished member is only noticed when its link's
    // watchdog gives up), then the controller's own leave, all within kStopLeaveSeconds. Exits
    // 128 + the signal, or 1 when the services were gone.
    [[noreturn]] void endEarly() {
        const int signalNumber = memberStopSignal;
        const std::string why =
            signalNumber != 0 ? fmt::format("SIG{} received", sigabbrev_np(signalNumber))
                              : fmt::format("the signalling service at {} has been unreachable for {:g} s",
                                            options_.groupUrl, options_.unreachableSeconds);
        say(why + ": leaves the room");
        const double start = platform::Clock::shared().monotonic();
        const auto left = [&] {
            return std::max(0.0, start + kStopLeaveSeconds - platform::Clock::shared().monotonic());
        };
        auto answered = std::make_shared<std::optional<std::string>>();
        if (users_ && users_->isLogin()) {
            users_->logout(Receipt<>::init([answered] { *answered = ""; },
                                           [answered](const std::string& error) { *answered = error; }));
            platform::RunLoop::main().runUntil([&] { return answered->has_value(); }, left());
        }
        if (room_) {
            room_->logoutRoom(nullptr);
            platform::RunLoop::main().runUntil([&] { return screen_->presentedViewController() == nullptr; },
                                               left());
        }
        if (answered->has_value() && answered->value().empty())
            say(fmt::format("left the room ({:.2f} s)", platform::Clock::shared().monotonic() - start));
        else
            say(answered->has_value()
                    ? "could not leave the room: " + answered->value()
                    : fmt::format("could not leave the room within {:g} s", kStopLeaveSeconds));
        if (signalNumber == 0) std::cerr << "orvi-demo: " << why << std::endl;
        OrviSDKManager::getConnectManager()->disconnect();
        OrviMediaManager::sharedInstance()->aveStop();
        std::cout.flush();
        std::cerr.flush();
        // Now, without the destructors: the engines' threads may still run.
        std::_Exit(signalNumber != 0 ? 128 + signalNumber : 1);
    }
    // Runs `call` with a completion and waits for its result; true on success.
    bool request(const std::string& what, const std::function<void(std::shared_ptr<Receipt<>>)>& call) {
        auto result = std::make_shared<std::optional<bool>>();
        auto error = std::make_shared<std::string>();
        call(Receipt<>::init([result] { *result = true; },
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
                say(fmt::format("saw {}'s status \"stream\" at its login", Observer::label(s.session_id)));
                checklist_.record("status", s.session_id, false, s.tag);
            }
        }
        cue(kInRoomCue);
        return true;
    }

    // ---- The member list ------------------------------------------------------------------------

    // Opens the room's member list and finds the row of `who`, as a user would; nothing when the
    // list or the row does not come.
    std::shared_ptr<OVMemberTableViewCell> memberRow(const DemoMember& who) {
        if (auto teacherRoom = std::dynamic_pointer_cast<TeacherInteractiveViewController>(room_))
            teacherRoom->showMember();
        else if (auto follower = std::dynamic_pointer_cast<FollowerInteractiveViewController>(room_))
            follower->showMember();
        std::shared_ptr<OVMamberView> list;
        if (!await(
                [&] {
                    return (list = room_->view()->viewWithTag<OVMamberView>(OVMamberView::kViewTag)) !=
                           nullptr;
                },
                "the member list"))
            return nullptr;
        pause(kListOpening);
        room_->view()->layoutIfNeeded();
        // The row that acts on the member's present session (after a reconnection the list may
        // still hold an earlier one for a while).
        std::shared_ptr<OVMemberTableViewCell> row;
        std::string current;
        const bool found = await(
            [&] {
                row = nullptr;
                for (const auto& u : users_->getUserArr())
                    if (auto m = OrviUser::fromUserExtend(u.user_extend); m && m->user_id == who.userId)
                        current = u.session_id;
                room_->view()->layoutIfNeeded();
                for (int64_t section = 0; section < 2 && !row; ++section)
                    for (int64_t i = 0; i < list->tableView()->numberOfRows(section) && !row; ++i) {
                        auto cell = std::dynamic_pointer_cast<OVMemberTableViewCell>(
                            list->tableView()->cellForRow({section, i}));
                        if (cell && cell->model().userId() == who.userId) row = cell;
                    }
                return row && row->model().user.session_id == current;
            },
            std::string(who.nickname) + "'s row in the member list, with its present session");
        if (!found && row)
            say(fmt::format("its member list holds {}'s session {}, the room {}", who.nickname,
                            row->model().user.session_id, current));
        return found ? row : nullptr;
    }
    // Closes the open member list.
    void closeMemberList() {
        if (auto list = room_->view()->viewWithTag<OVMamberView>(OVMamberView::kViewTag)) list->hidden();
        pause(kListOpening);
    }
    // Presses a control of `who`'s row in the member list and waits for the notice it brings (when
    // it brings one).
    bool memberAction(const DemoMember& who, const std::string& what,
                      const std::function<void(OVMemberTableViewCell&)>& press, const std::string& notice) {
        auto row = memberRow(who);
        if (!row) return false;
        const std::size_t mark = checklist_.size();
        press(*row);
        say(fmt::format("pressed {} on {}'s row of its member list", what, who.nickname));
        const bool shown =
            notice.empty() ||
            await([&] { return checklist_.metSince(mark, "hud", "", notice); }, "the notice " + notice);
        closeMemberList();
        return shown;
    }

    // The newest pop-up of that kind in the window, if any.
    template <class T>
    std::shared_ptr<T> popUp() const {
        std::shared_ptr<T> newest;
        std::function<void(const std::shared_ptr<platform::View>&)> visit = [&](const auto& view) {
            if (auto found = std::dynamic_pointer_cast<T>(view)) newest = found;
            for (const auto& sub : view->subviews()) visit(sub);
        };
        visit(window_);
        if (!newest && room_) visit(room_->view());
        return newest;
    }

    // ---- By hand --------------------------------------------------------------------------------

    // The teacher's commands: a word and its arguments, one a line on its standard input.
    struct Command {
        const char* word;
        const char* arguments;
        const char* what;
    };
    static constexpr std::array<Command, 10> kCommands = {{
        {"invite", "MEMBER", "presses the stage control of the member's row: on stage (or off again)"},
        {"mute", "MEMBER", "presses the microphone control of the member's row: muted (or not again)"},
        {"ban", "MEMBER", "presses the chat-ban control of the member's row: banned from chat (or not)"},
        {"page", "N", "turns the document to page N (opening it from the document list first)"},
        {"stroke", "", "draws a stroke on the document (opening it first)"},
        {"count-down", "SECONDS", "starts a count-down"},
        {"card", "[close]", "sends an answer card (2 + 2 = ?), or closes it"},
        {"remove", "MEMBER", "presses the remove control of the member's row and confirms"},
        {"leave", "", "leaves the class; the others leave when the teacher has gone"},
        {"help", "", "lists the commands"},
    }};
    // How long a command or an answer the member gives may wait for what it needs.
    static constexpr double kChoreSeconds = 20;
    // How long a member stopped by a signal (or by services gone) takes to leave at most.
    static constexpr double kStopLeaveSeconds = 2.0;

    static std::string commandWords() {
        std::string words;
        for (const auto& c : kCommands) words += (words.empty() ? "" : ", ") + std::string(c.word);
        return words;
    }
    // The members a command may name, by name and user id.
    static std::string memberNames() {
        std::string names;
        for (const auto& m : kMembers)
            if (std::string_view(m.name) != "teacher")
                names += fmt::format("{}{} ({})", names.empty() ? "" : ", ", m.name, m.userId);
        return names;
    }
    static const DemoMember* memberNamed(const std::string& word) {
        for (const auto& m : kMembers)
            if (word == m.name || word == m.userId) return &m;
        return nullptr;
    }
    // The member whose session that is, by the member list.
    const DemoMember* memberOfSession(const std::string& sessionId) const {
        for (const auto& u : users_->getUserArr()) {
            if (u.session_id != sessionId) continue;
            if (auto user = OrviUser::fromUserExtend(u.user_extend)) return memberNamed(user->user_id);
        }
        return nullptr;
    }
    bool inRoom(const DemoMember& who) const {
        return std::ranges::any_of(users_->getUserArr(), [&](const User& u) {
            auto user = OrviUser::fromUserExtend(u.user_extend);
            return user && user->user_id == who.userId;
        });
    }

    // By hand the member plays its role on its own cues until the class ends for it: the teacher
    // on its "leave", a follower once the teacher left or removed it. Between the turns it prints
    // what it sees (noticeByHand); what it does in answer, and the teacher's typed commands, run
    // one at a time, each bounded to kChoreSeconds. It waits for nobody: what comes, it answers.
    bool playByHand() {
        if (teacher()) {
            const auto& own =
                std::static_pointer_cast<TeacherInteractiveViewController>(room_)->selfTempStatus;
            say(fmt::format("its controller published camera and microphone (audio id {}, video id {})",
                            own->stream_info.aid, own->stream_info.vid));
            say("type a command and Enter: " + commandWords() + " (help says more)");
        }
        for (;;) {
            deadline_ = std::chrono::steady_clock::now() + std::chrono::hours(24);
            platform::RunLoop::main().runUntil(
                [&] {
                    watch();
                    return over_ || connectWatch_->timedOut || interrupted() || !chores_.empty() ||
                           !commands_.empty();
                },
                24 * 3600);
            if (connectWatch_->timedOut || interrupted()) return false;
            if (over_) return true;
            deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(int(kChoreSeconds));
            if (!chores_.empty()) {
                auto chore = std::move(chores_.front());
                chores_.pop_front();
                chore();
            } else {
                const auto line = std::move(commands_.front());
                commands_.pop_front();
                runCommand(line);
            }
        }
    }

    // What a member sees by hand, a line each: the streams it plays, its stage, the document
    // windows' pages, the clock, the answer card; and what it answers on its own: Student A
    // raises its hand once it plays the teacher, the teacher puts a raised hand on stage, those
    // who answer cards answer one that opens, a follower readies a document page that opens and
    // leaves once the teacher has gone.
    void noticeByHand() {
        const auto& main = room_->interactiveView();
        for (const auto& m : kMembers) {
            if (m.name == name()) continue;
            auto stream = playedTile(m);
            if ((stream != nullptr) == playing_.contains(m.name)) continue;
            if (stream) {
                playing_.insert(m.name);
                say(fmt::format("plays {}'s stream in a tile (audio id {}, video id {})", m.nickname,
                                stream->stream_info.aid, stream->stream_info.vid));
            } else {
                playing_.erase(m.name);
                say(fmt::format("no longer plays {}'s stream", m.nickname));
            }
        }
        if (studentA() && !handRaised_ && playing_.contains("teacher")) {
            handRaised_ = true;
            chores_.emplace_back([this] {
                room_->interactiveView()->studentHandsView()->handsBtnAction();
                say("raised its hand (the hands-up button of its main view)");
            });
        }
        if (auto self = std::dynamic_pointer_cast<FollowerInteractiveViewController>(room_)) {
            const bool up = self->isUP && self->selfTempStatus;
            if (up != onStage_) {
                onStage_ = up;
                say(up ? "is on stage: its controller publishes its camera and microphone"
                       : "is off stage: its controller stopped publishing");
            }
        }
        for (const auto& window : main->getAllFileView()) {
            if (!window || !window->pptModel()) continue;
            const auto& model = *window->pptModel();
            const auto id = model.ID.value_or("");
            const auto shown =
                fmt::format("{}; its label reads \"{}\"", model.url.value_or(""), window->pageView()->text());
            if (documents_[id] == shown) continue;
            documents_[id] = shown;
            say("its document window shows " + shown);
            // The page loads and says it is ready, as a document page does; the room then tells it
            // its page.
            if (!teacher() && !pageSide(window->webView()).real() && prepared_.insert(id).second) {
                std::weak_ptr<OVGestureWebView> weak = window;
                chores_.emplace_back([this, weak] {
                    auto web = weak.lock() ? weak.lock()->webView() : nullptr;
                    if (web && await([&] { return pageSide(web).simulateLoadFinished(); },
                                     "the document's page load"))
                        pageSide(web).simulateScriptMessage(OVNewInteractiveView::kHandlerName,
                                                            {{"orviPrepared", "1"}});
                });
            }
        }
        auto clock = BusinessLogic::taggedSubview<OVClockView>(*main, BusinessLogic::kClockTag);
        if ((clock != nullptr) != clockShown_) {
            clockShown_ = clock != nullptr;
            say(clock ? fmt::format("its count-down clock (tag 2100) shows {}:{} ({} s left)",
                                    clock->minute()->text(), clock->second()->text(), clock->allSec())
                      : std::string("its count-down clock is gone"));
        }
        if (!teacher()) {
            const bool card = answerPanel() != nullptr;
            if (card != cardOpen_) {
                cardOpen_ = card;
                say(card ? "its answer card opened" : "its answer card closed");
                if (card && answersCards()) chores_.emplace_back([this] { answerCard(); });
            }
        }
        if (teacher()) {
            // A hand whose session the member list does not know yet is answered once it does.
            std::erase_if(observer_->handsRaised, [&](const std::string& session) {
                const auto* who = memberOfSession(session);
                if (who == nullptr) return false;
                chores_.emplace_back([this, who] {
                    say(fmt::format("answers {}'s raised hand: on stage", who->nickname));
                    memberCommand("invite", *who);
                });
                return true;
            });
        } else if (observer_->teacherLeft && !over_) {
            say("the teacher has left: the class is over");
            over_ = true;
        }
        if (screen_->presentedViewController() != room_ && !over_) {
            say("its room was closed");
            over_ = true;
        }
    }

    // Runs one typed command; a word it does not know, or wrong arguments, it names with what it
    // takes, and carries on.
    void runCommand(const std::string& line) {
        std::istringstream in(line);
        std::string word;
        std::vector<std::string> args;
        in >> word;
        for (std::string arg; in >> arg;) args.push_back(arg);
        if (word.empty()) return;
        const auto command =
            std::ranges::find_if(kCommands, [&](const Command& c) { return word == c.word; });
        if (command == kCommands.end()) {
            say(fmt::format("unknown command \"{}\"; accepted: {}", word, commandWords()));
            return;
        }
        const std::string usage =
            fmt::format("usage: {}{}{}", command->word, *command->arguments ? " " : "", command->arguments);
        const std::string_view takes = command->arguments;
        const auto number = [&](int64_t min, int64_t max) -> std::optional<int64_t> {
            int64_t value = 0;
            const auto& text = args.front();
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (error != std::errc() || end != text.data() + text.size() || value < min || value > max)
                return std::nullopt;
            return value;
        };
        if (takes == "MEMBER") {
            if (args.size() != 1) return say(usage + " (MEMBER: " + memberNames() + ")");
            const auto* who = memberNamed(args.front());
            if (who == nullptr || who == findMember("teacher"))
                return say(fmt::format("{}: no member \"{}\"; MEMBER is one of {}", word, args.front(),
                                       memberNames()));
            if (!inRoom(*who)) return say(fmt::format("{}: {} is not in the room", word, who->nickname));
            return memberCommand(word, *who);
        }
        if (takes.empty() && !args.empty()) return say(usage + " (no arguments)");
        if (word == "help") {
            say("commands, one a line (MEMBER: " + memberNames() + "):");
            for (const auto& c : kCommands)
                say(fmt::format("  {}{}{} — {}", c.word, *c.arguments ? " " : "", c.arguments, c.what));
        } else if (word == "leave") {
            say("leaves the class");
            over_ = true;
        } else if (word == "page") {
            const auto page = args.size() == 1 ? number(1, kDocumentPages) : std::nullopt;
            if (!page) return say(fmt::format("{} (N from 1 to {})", usage, kDocumentPages));
            turnPage(*page);
        } else if (word == "stroke") {
            auto window = openDocument();
            if (!window) return;
            say(drawStroke(*window) ? "drew a stroke on the document" : "its document page took no stroke");
        } else if (word == "count-down") {
            const auto seconds = args.size() == 1 ? number(1, 24 * 3600) : std::nullopt;
            if (!seconds) return say(usage + " (SECONDS from 1 to 86400)");
            const std::string body =
                platform::Json{{"time", *seconds}, {"currentTime", int64_t(std::time(nullptr))}}.dump();
            if (request("the count-down", [&](auto r) {
                    OrviRpcIOManager::sharedInstance()->sendRPC(OrviRpcIOManager::kCountDownStart, body,
                                                                "timeCount", r);
                }))
                say(fmt::format("started a count-down of {} s", *seconds));
        } else if (word == "card") {
            const bool close = args.size() == 1 && args.front() == "close";
            if (!args.empty() && !close) return say(usage);
            const auto type = close ? OrviRpcIOManager::kAnswerClose : OrviRpcIOManager::kAnswerData;
            const std::string body = close ? kQuestionClose : kQuestion;
            if (request(close ? "the card's close" : "the answer card",
                        [&](auto r) { OrviRpcIOManager::sharedInstance()->sendRPC(type, body, r); }))
                say(close ? "closed the answer card" : "sent an answer card: 2 + 2 = ? (3 or 4)");
        }
    }

    // Presses the control of `who`'s row in the member list that the command names (for "remove"
    // it confirms); the notice it brings is printed as it shows.
    void memberCommand(const std::string& word, const DemoMember& who) {
        auto row = memberRow(who);
        if (!row) return closeMemberList();
        const std::size_t mark = checklist_.size();
        if (word == "invite") {
            row->videoAction();
        } else if (word == "mute") {
            row->audioAction();
        } else if (word == "ban") {
            row->chatBtnAction();
        } else {
            row->exitBtnAction();
            std::shared_ptr<OVAlertView> confirmation;
            if (!await([&] { return (confirmation = popUp<OVAlertView>()) != nullptr; }, "the confirmation"))
                return closeMemberList();
            say("confirmed \"" + confirmation->content()->text() + "\"");
            confirmation->doneAction();
        }
        say(fmt::format("{}: pressed the control on {}'s row of its member list", word, who.nickname));
        await([&] { return checklist_.newestSince(mark, "hud").has_value(); }, "the notice of its " + word);
        closeMemberList();
    }

    // Turns the document to `page` (of kDocumentPages), as its page reports a turn.
    void turnPage(int64_t page) {
        auto window = openDocument();
        if (!window) return;
        if (turnTo(*window, page)) say(fmt::format("turned the document to page {}", page));
    }

    // Turns the open document to `page`: a real page by the window's page buttons, pressed until
    // the page reports that page (each press turns it one way or the other); on the scripted
    // engine the page's report of the turn. False when the page never got there.
    bool turnTo(OVGestureWebView& window, int64_t page) {
        auto web = window.webView();
        if (!pageSide(web).real()) {
            pageSide(web).simulateScriptMessage(OVNewInteractiveView::kHandlerName,
                                                {{"pptChanged",
                                                  {{"slide", std::to_string(page)},
                                                   {"step", "0"},
                                                   {"lastSlideIndex", std::to_string(kDocumentPages)},
                                                   {"id", window.pptModel()->ID.value_or("")},
                                                   {"stepCount", "1"}}}});
            return true;
        }
        // The page it shows, as the page itself says (0: it did not answer).
        const auto shown = [&] {
            auto state = pageState(web, "the page's state");
            return state ? state->value("page", int64_t{0}) : int64_t{0};
        };
        for (auto now = shown(); now != page; now = shown()) {
            if (now == 0) return false;
            if (now < page)
                window.nextAction();
            else
                window.forwardAction();
            if (!await([&] { return shown() != now; }, fmt::format("the page's turn from {}", now)))
                return false;
        }
        return true;
    }

    // Draws a stroke on the open document: on a real page the pen of the room's board tools (its
    // first colour, kStrokeColour), which every page takes and which keeps the windows in place,
    // and a finger's drag across the page, landing on the document window as on a screen
    // (the window's recognisers see it, the page under it draws it and reports it); on the
    // scripted engine the page's report of kStroke. True once the page holds the stroke (a real
    // one) or took the report.
    bool drawStroke(OVGestureWebView& window) {
        auto web = window.webView();
        if (!pageSide(web).real())
            return pageSide(web).simulateScriptMessage(OVNewInteractiveView::kHandlerName,
                                                       {{"pptPaint", kStroke}});
        const auto& main = room_->interactiveView();
        main->openBrush();
        const auto pen = [&] {
            auto state = pageState(web, "the page's pen");
            return state && state->value("tool", "") == "pen";
        };
        if (!await(pen, "the pen on its page")) return false;
        const auto before = pageState(web, "the page's strokes");
        const int64_t strokes = before ? before->value("strokes", int64_t{0}) : 0;
        room_->view()->layoutIfNeeded();
        const auto b = web->bounds();
        // A way across the page from a corner (fractions of the page) down to the right, in the
        // window's points at a fraction `f` of it.
        const auto along = [&](platform::Point from, double f) {
            return web->convertPointTo(
                platform::Point{b.width() * (from.x + 0.35 * f), b.height() * (from.y + 0.15 * f)},
                window_.get());
        };
        // The finger goes where the page shows: the room's tiles lie above its windows (Student A's
        // may lie on the page) and its notices cover the screen while they show, so the drag takes
        // the first of a few ways across the page that nothing covers.
        constexpr std::array<platform::Point, 6> kWays = {
            {{0.3, 0.45}, {0.55, 0.6}, {0.05, 0.6}, {0.55, 0.2}, {0.05, 0.2}, {0.3, 0.1}}};
        platform::Point from{};
        const auto uncovered = [&] {
            for (const auto& way : kWays) {
                bool clear = true;
                for (int i = 0; i <= 4 && clear; ++i) clear = window_->hitTest(along(way, i / 4.0)) == web;
                if (clear) {
                    from = way;
                    return true;
                }
            }
            return false;
        };
        if (!await(uncovered, "a way across the page that nothing covers")) return false;
        const auto at = [&](double f) { return along(from, f); };
        constexpr int kSteps = 8;
        auto finger = platform::touch::Finger::down(*window_, at(0));
        for (int i = 1; i <= kSteps; ++i) {
            pause(0.02);
            finger.moveTo(at(double(i) / kSteps));
        }
        finger.up();
        return await(
            [&] {
                auto state = pageState(web, "the page's strokes");
                return state && state->value("strokes", int64_t{0}) > strokes;
            },
            "the stroke on its page");
    }

    // Where a real page shows `text` (the innermost element showing it, its centre in the view),
    // asked again until the page shows it; none when the wait gave up.
    std::optional<platform::Point> findInPage(const std::shared_ptr<platform::WebView>& web,
                                              const std::string& text, const std::string& what) {
        auto answer = std::make_shared<std::optional<std::optional<platform::Point>>>();
        std::optional<platform::Point> found;
        const bool shown = await(
            [&] {
                // The page's view lies where the room's layout puts it, as it does on a screen.
                if (room_) room_->view()->layoutIfNeeded();
                if (answer->has_value()) {
                    // A point on the view as it lies now (a page still being laid out answers the
                    // origin, or a point outside a view that is still growing).
                    // The same point twice in a row: the page is no longer being laid out anew
                    // (the view's size reaches the page a moment after the view's layout).
                    const auto before = found;
                    found = **answer;
                    const auto size = web->bounds().size;
                    if (found && found->x > 0 && found->y > 0 && found->x < size.width &&
                        found->y < size.height && before && std::abs(before->x - found->x) < 0.5 &&
                        std::abs(before->y - found->y) < 0.5)
                        return true;
                    answer->reset();
                    pause(0.1);
                }
                if (!web->isLoading() && !asking_) {
                    asking_ = true;
                    platform::findTextInPage(*web, text, [this, answer](std::optional<platform::Point> at) {
                        *answer = at;
                        asking_ = false;
                    });
                }
                return false;
            },
            what);
        if (!shown)
            say(fmt::format(
                "its page last answered {} for \"{}\"; its view is {:.0f} × {:.0f}",
                found ? fmt::format("({:.1f}, {:.1f})", found->x, found->y) : std::string("nothing"), text,
                web->bounds().width(), web->bounds().height()));
        return shown ? found : std::nullopt;
    }

    // What a board page shows (its "orviState()"): page, count, strokes, where the last stroke
    // passes and its colour; none when the page did not answer.
    std::optional<platform::Json> pageState(const std::shared_ptr<platform::WebView>& web,
                                            const std::string& what) {
        auto result = std::make_shared<std::optional<platform::Json>>();
        auto done = std::make_shared<bool>(false);
        web->evaluateJavaScript("orviState()",
                                [result, done](const std::optional<platform::Json>& value,
                                               const std::optional<platform::WebError>& error) {
                                    if (!error && value && value->is_object()) *result = *value;
                                    *done = true;
                                });
        if (!await([&] { return *done; }, what)) return std::nullopt;
        return *result;
    }

    // ---- The teacher ----------------------------------------------------------------------------

    // The teacher: its controller published at the login. Student A's hand shows on its badge; a
    // scripted session (plain SDK calls on the teacher's link, nothing of the room controller)
    // sends a count-down and an answer card, collects the answers and closes the card; the teacher
    // invites Student A on stage, mutes it and bans Student B from chat from its member list; the
    // late student comes; the link drops and returns, and the teacher plays Student A again (still
    // muted); after the assistant took Student A off stage the teacher removes Student B, and
    // leaves last.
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
        if (!await([&] { return checklist_.met("hand-up", kStudentA) && checklist_.met("badge", "", "1"); },
                   "Student A's hand on the badge"))
            return false;

        auto io = OrviRpcIOManager::sharedInstance();
        const auto now = static_cast<int64_t>(std::time(nullptr));
        const std::string countDown =
            platform::Json{{"time", kCountDownSeconds}, {"currentTime", now}}.dump();
        if (!request(
                "the count-down",
                [&](auto r) { io->sendRPC(OrviRpcIOManager::kCountDownStart, countDown, "timeCount", r); }) ||
            !request("the answer card",
                     [&](auto r) { io->sendRPC(OrviRpcIOManager::kAnswerData, std::string(kQuestion), r); }))
            return false;
        cue(fmt::format("{}={}", kCountDownCue, now));
        say(fmt::format(
            "the scripted session sent a count-down of {} s (stored as \"timeCount\") and an answer card",
            kCountDownSeconds));
        if (!await(
                [&] {
                    return checklist_.met("answer", kStudentA, kOption) &&
                           checklist_.met("answer", kStudentB, kOption) &&
                           checklist_.met("answer", kAssistant, kOption);
                },
                "the answers"))
            return false;
        say("the scripted session collected every answer");
        // With every answer in, the session closes the card in the room.
        if (!request("the card's close", [&](auto r) {
                io->sendRPC(OrviRpcIOManager::kAnswerClose, std::string(kQuestionClose), r);
            }))
            return false;
        say("the scripted session closed the answer card (RPC 4027)");

        // Student A's hand is answered: on stage from the member list; the badge goes back to 0.
        const auto& a = *findMember("student");
        const auto& b = *findMember("student2");
        if (!memberAction(
                a, "the stage control", [](auto& row) { row.videoAction(); }, "已上台") ||
            !await([&] { return checklist_.met("status", kStudentA, "stream"); }, "Student A's stream") ||
            !await([&] { return checklist_.met("badge", "", "0"); }, "the hands badge back at 0") ||
            !watchStream(a, kStudentToneHz, "") ||
            !awaitCue({"assistant", "student2", "listener"}, kWatchedACue))
            return false;

        if (!memberAction(
                a, "the microphone control", [](auto& row) { row.audioAction(); }, "已静音") ||
            !judgeSilence(a) ||
            !memberAction(
                b, "the chat-ban control", [](auto& row) { row.chatBtnAction(); }, "已禁言") ||
            !awaitCue({"student2"}, kBannedCue) || !board())
            return false;

        cue(kLateJoinerCue);
        if (!await([&] { return checklist_.met("in", kStudentC); }, "Student C") ||
            !awaitCue(everyone({"teacher"}), kBoardSeenCue))
            return false;
        cue(kBeforeOutageCue);

        // The link drops and comes back; Student A, still on stage, plays again (muted: silent).
        if (!awaitLink() || !awaitCue({"student"}, kBackOnStageCue) || !watchAgain(a, kStudentToneHz))
            return false;
        cue(kRecoveredCue);

        // The assistant takes Student A off stage; then the teacher removes Student B.
        if (!awaitCue(everyone({"teacher"}), kRecoveredCue) || !awaitTileGone(a) ||
            !awaitCue(everyone(), kTileGoneCue))
            return false;
        cue(kRemovingCue);
        pause(kCueMargin);
        const int64_t before = observer_->lastCount;
        const std::size_t mark = checklist_.size();
        auto row = memberRow(b);
        if (!row) return false;
        row->exitBtnAction();
        say("pressed the remove control on Student B's row of its member list");
        std::shared_ptr<OVAlertView> confirmation;
        if (!await([&] { return (confirmation = popUp<OVAlertView>()) != nullptr; }, "the confirmation"))
            return false;
        say("confirmed \"" + confirmation->content()->text() + "\"");
        confirmation->doneAction();
        if (!await([&] { return checklist_.met("hud", "", "移除成功"); }, "the notice 移除成功"))
            return false;
        closeMemberList();
        if (!awaitRemoval(before, mark) || !awaitCue(everyone({"teacher", "student2"}), kRemovalSeenCue) ||
            !roomPicture())
            return false;
        const std::size_t over = checklist_.size();
        cue(kClassOverCue);
        // The teacher leaves last.
        return await(
            [&] {
                return std::ranges::all_of(
                    std::initializer_list<const char*>{kStudentA, kAssistant, kListener, kStudentC},
                    [&](const char* who) { return checklist_.metSince(over, "out", who); });
            },
            "the others' leaving");
    }

    // The teacher drags Student A's tile to another place, opens a document from its list page,
    // turns it to a page and draws on it (the pages' messages on the web-view stand-in).
    bool board() {
        const auto& main = room_->interactiveView();
        main->layoutIfNeeded();
        auto tile = main->getStreamView(findMember("student")->userId);
        if (!tile || !main->videoMoveEndBlock) {
            say("no tile of Student A to move");
            return false;
        }
        const platform::Rect place{kTileX, kTileY, tile->frame().width(), tile->frame().height()};
        tile->setFrame(place);
        main->videoMoveEndBlock(*tile, place, main->bounds());
        say(fmt::format("dragged Student A's tile to ({}, {})", kTileX, kTileY));

        auto window = openDocument();
        if (!window) return false;
        if (!turnTo(*window, kDocumentPage)) return false;
        pause(kControllerGrace / 4);
        const bool drawn = drawStroke(*window);
        say(fmt::format("its document window's page turned to {} (it shows {}); {}", kDocumentPage,
                        window->pageView()->text(), drawn ? "it drew a stroke" : "its page took no stroke"));
        cue(fmt::format("{}={},{},{},{}", kBoardCue, kTileX, kTileY, main->bounds().width(),
                        main->bounds().height()));
        return true;
    }

    // The teacher's document window, opened from its list page when it is not open yet, with its
    // page loaded; none when a wait gave up.
    std::shared_ptr<OVGestureWebView> openDocument() {
        const auto& main = room_->interactiveView();
        const auto find = [&] {
            for (const auto& w : main->getAllFileView())
                if (w && w->pptModel() && w->pptModel()->url.value_or("").starts_with(documentUrl()))
                    return w;
            return std::shared_ptr<OVGestureWebView>();
        };
        if (auto open = find()) return open;
        std::static_pointer_cast<TeacherInteractiveViewController>(room_)->showView();
        std::shared_ptr<OVWebPPTListView> list;
        if (!await(
                [&] {
                    for (const auto& sub : room_->view()->subviews())
                        if ((list = std::dynamic_pointer_cast<OVWebPPTListView>(sub))) return true;
                    return false;
                },
                "the document list"))
            return nullptr;
        auto listWeb = list->webView();
        if (pageSide(listWeb).real()) {
            // The list page shows the room's documents; the teacher taps the lesson's row, and the
            // page has it converted and tells the room.
            auto at =
                findInPage(listWeb, kDocumentName, fmt::format("\"{}\" on its document list", kDocumentName));
            if (!at) return nullptr;
            auto hit = platform::touch::tapAt(*listWeb, *at);
            if (hit.get() != listWeb.get()) {
                say(fmt::format("its tap on \"{}\" at ({:.0f}, {:.0f}) reached {}", kDocumentName, at->x,
                                at->y, hit ? typeid(*hit).name() : "nothing"));
                return nullptr;
            }
            say(fmt::format("tapped \"{}\" on its document list page", kDocumentName));
        } else {
            // A page posts its messages once it has loaded; its load begins on the main loop.
            if (!await([&] { return pageSide(listWeb).simulateLoadFinished(); },
                       "the document list's page load"))
                return nullptr;
            pageSide(listWeb).simulateScriptMessage(
                OVWebPPTListView::kHandlerName,
                {{"orviOpenFile", {{"name", kDocumentName}, {"type", "ppt"}, {"url", documentUrl()}}}});
            say("picked the document on its list page");
        }
        std::shared_ptr<OVGestureWebView> window;
        if (!await([&] { return (window = find()) != nullptr; }, "the document window")) return nullptr;
        // Messages posted while the page is still loading would wait for a load that never ends.
        if (!await([&] { return pageSide(window->webView()).simulateLoadFinished(); },
                   "the document's page load"))
            return nullptr;
        return window;
    }

    // A follower finds Student A's tile at the teacher's place (scaled to its main view) and the
    // document at the teacher's page.
    bool boardSeen() {
        auto window = boardPlaced("");
        if (!window) return false;
        // The teacher's stroke, heard as 4010 (the observer records it), reaches the same page.
        auto web = window->webView();
        if (pageSide(web).real()) return strokeShown(web, "");
        if (late()) return true;
        const bool drawn = await([&] { return drewStroke(*web); }, "the teacher's stroke on its page");
        if (drawn) {
            say("its document page drew the teacher's stroke");
            checklist_.record("stroke-drawn", "", true);
        }
        return true;
    }

    // A real page holds the teacher's stroke (its page, asked) and shows it: the stroke's colour
    // where it passes, in the rendered view.
    bool strokeShown(const std::shared_ptr<platform::WebView>& web, const std::string& phase) {
        std::optional<platform::Json> state;
        if (!await(
                [&] {
                    state = pageState(web, "its page's state");
                    return state && state->value("strokes", int64_t{0}) >= 1;
                },
                "the teacher's stroke on its page"))
            return false;
        say(fmt::format("its document page holds {} stroke(s), the last {}",
                        state->value("strokes", int64_t{0}), state->value("strokeColor", std::string("?"))));
        checklist_.record("stroke-drawn", "", true, phase);
        const auto& at = (*state)["strokeAt"];
        if (!at.is_array() || at.size() != 2 || !at[0].is_number() || !at[1].is_number()) return false;
        const platform::Point point{at[0].get<double>(), at[1].get<double>()};
        const auto expected = platform::Color::rgba(0xcd / 255.0, 0x31 / 255.0, 0x31 / 255.0);
        std::optional<platform::Color> seen;
        const bool shown = await(
            [&] {
                platform::takeFreshFrames(*web);
                auto picture = platform::renderView(*web, 2.0);
                if (!picture) return false;
                // The nearest pixel of the stroke's colour within a few pixels of its middle.
                for (int dy = -4; dy <= 4; ++dy)
                    for (int dx = -4; dx <= 4; ++dx) {
                        const auto c = picture->pixelAt(int(point.x * 2) + dx, int(point.y * 2) + dy);
                        if (std::abs(c.r - expected.r) < 0.08 && std::abs(c.g - expected.g) < 0.08 &&
                            std::abs(c.b - expected.b) < 0.08) {
                            seen = c;
                            return true;
                        }
                    }
                return false;
            },
            "the stroke's colour in its document's picture");
        if (!shown) return false;
        say(fmt::format("its document's picture shows the stroke's colour #{} at ({:.0f}, {:.0f})",
                        kStrokeColour, point.x, point.y));
        checklist_.record("stroke-colour", "", true, phase);
        return true;
    }

    // After the outage the room puts back what the teacher had: Student A's tile (a new one, played
    // anew) at the teacher's place, the document at its page, and the stored count-down's clock at
    // the time it has left.
    bool boardSeenAgain() {
        if (!boardPlaced("after")) return false;
        std::shared_ptr<OVClockView> clock;
        const auto& main = room_->interactiveView();
        if (!await(
                [&] {
                    clock = BusinessLogic::taggedSubview<OVClockView>(*main, BusinessLogic::kClockTag);
                    return clock != nullptr;
                },
                "the count-down clock after the recovery"))
            return false;
        const auto left = countDownLeft();
        if (!left) return false;
        const bool ok = std::abs(double(clock->allSec()) - *left) <= 2.0;
        say(fmt::format("after the recovery its clock shows {} s; the count-down has {:.0f} s left",
                        clock->allSec(), *left));
        if (ok) checklist_.record("clock", "", true, "after");
        return true;
    }

    // Student A's tile at the teacher's place from the board cue, and the document window at the
    // teacher's page with its label once its page says it is ready (`phase` "" or "after"). The
    // window, or none when a wait gave up.
    std::shared_ptr<OVGestureWebView> boardPlaced(const std::string& phase) {
        std::vector<double> v;
        if (!await(
                [&] {
                    for (const auto& c : cues_) {
                        if (!c.starts_with(std::string("teacher ") + kBoardCue + "=")) continue;
                        std::istringstream in(c.substr(c.find('=') + 1));
                        for (std::string part; std::getline(in, part, ',');)
                            v.push_back(std::atof(part.c_str()));
                        return true;
                    }
                    return false;
                },
                "the teacher's board cue"))
            return nullptr;
        if (v.size() != 4 || v[2] <= 0 || v[3] <= 0) return nullptr;
        const std::string when = phase.empty() ? "" : " after the recovery";
        const auto& main = room_->interactiveView();
        const auto& a = *findMember("student");
        platform::Point expected{};
        const bool placed = await(
            [&] {
                main->layoutIfNeeded();
                auto tile = main->getStreamView(a.userId);
                if (!tile) return false;
                expected = {v[0] * main->bounds().width() / v[2], v[1] * main->bounds().height() / v[3]};
                return std::abs(tile->frame().x() - expected.x) <= kPlaceTolerance &&
                       std::abs(tile->frame().y() - expected.y) <= kPlaceTolerance;
            },
            "Student A's tile at the teacher's place" + when);
        if (placed) {
            say(fmt::format("Student A's tile is at the teacher's place, scaled{}: ({:.1f}, {:.1f})", when,
                            expected.x, expected.y));
            checklist_.record("tile-place", kStudentA, true, phase);
        }
        std::shared_ptr<OVGestureWebView> window;
        const bool paged = await(
            [&] {
                for (const auto& w : main->getAllFileView())
                    if (w && w->pptModel() && w->pptModel()->url.value_or("").starts_with(documentUrl()) &&
                        w->pptModel()->page == kDocumentPage)
                        window = w;
                return window != nullptr;
            },
            "the document at the teacher's page" + when);
        if (!paged) return nullptr;
        say(fmt::format("its document window shows the teacher's page {}{}; its label reads \"{}\"",
                        kDocumentPage, when, window->pageView()->text()));
        checklist_.record("page", "", true, phase.empty() ? std::to_string(kDocumentPage) : phase);
        // The page loads and says it is ready, as a document page does; the room then tells it the
        // window's page, and the label shows that page of the document's pages. A window the replay
        // found open has its page loaded already.
        const std::string label = fmt::format("{}/{}", kDocumentPage, kDocumentPages);
        auto web = window->webView();
        if (window->pageView()->text() != label && !pageSide(web).real()) {
            if (!await([&] { return pageSide(web).simulateLoadFinished(); },
                       "the document's page load" + when))
                return nullptr;
            pageSide(web).simulateScriptMessage(OVNewInteractiveView::kHandlerName, {{"orviPrepared", "1"}});
        }
        if (await([&] { return window->pageView()->text() == label; }, "the page label " + label + when)) {
            say("its document page was ready; its label reads \"" + label + "\"" + when);
            checklist_.record("page-label", "", true, phase.empty() ? label : phase);
        }
        // A real page says itself which page of how many it shows.
        if (pageSide(web).real()) {
            std::optional<platform::Json> state;
            if (await(
                    [&] {
                        state = pageState(web, "its page's state");
                        return state && state->value("page", int64_t{0}) == kDocumentPage &&
                               state->value("pageCount", int64_t{0}) == kDocumentPages;
                    },
                    fmt::format("its page showing page {} of {}", kDocumentPage, kDocumentPages) + when)) {
                say(fmt::format("its document page shows page {} of {}{}", kDocumentPage, kDocumentPages,
                                when));
                checklist_.record("page-state", "", true, phase);
            }
        }
        return window;
    }

    // Whether the page was handed the teacher's stroke: orviAction with the payload as a string.
    static bool drewStroke(const platform::WebView& page) {
        constexpr std::string_view call = "orviAction(";
        return std::ranges::any_of(pageSide(page).evaluatedScripts(), [&](const std::string& script) {
            if (!script.starts_with(call) || !script.ends_with(")")) return false;
            const auto argument =
                platform::parseJson(script.substr(call.size(), script.size() - call.size() - 1),
                                    {.logErrors = false})
                    .valueOr(platform::Json());
            return argument.is_string() && argument.get<std::string>() == kStroke;
        });
    }

    // Once the teacher muted Student A, what it plays of Student A falls silent.
    bool judgeSilence(const DemoMember& who) {
        if (!awaitCue({who.name}, kMutedCue)) return false;
        pause(kMuteSettling);
        PlayedMedia media(*OrviMediaManager::sharedInstance(), kStudentToneHz);
        // The frames with the tone per quarter second, for the log; silent when the last second
        // played frames and none of them carried the tone.
        std::string timeline;
        int lastFrames = 0, lastTone = 0;
        const int quarters = int(kSilenceSeconds * 4);
        for (int q = 0; q < quarters; ++q) {
            const int framesBefore = media.framesPlayed(), toneBefore = media.toneFrames();
            pause(0.25);
            const int frames = media.framesPlayed() - framesBefore, tone = media.toneFrames() - toneBefore;
            timeline += fmt::format(" {}/{}", tone, frames);
            if (q >= quarters - 4) lastFrames += frames, lastTone += tone;
        }
        say(fmt::format("after the mute, the played frames with {}'s tone per quarter second:{}",
                        who.nickname, timeline));
        const bool silent = lastFrames > 0 && lastTone == 0;
        if (silent) checklist_.record("silent", who.nickname, true);
        return true;
    }

    // ---- The followers --------------------------------------------------------------------------

    // A follower: its controller plays the teacher's stream; Student A raises its hand, goes on
    // stage (everyone plays it) and is muted; Student B is banned from chat; those who answer give
    // the card's page their answer and see the session close the card; everyone sees the link drop
    // and return and plays the teacher and Student A again; the assistant takes Student A off
    // stage; the teacher removes Student B; the others leave, the students and the assistant
    // through the evaluation.
    bool follow() {
        const auto& teacher = *findMember("teacher");
        const auto& a = *findMember("student");
        if (!await([&] { return checklist_.met("status", kTeacher, "stream"); },
                   "the teacher's stream status") ||
            !watchStream(teacher, kToneHz, ""))
            return false;
        judgeClassStatus("while the teacher streams");
        cue(kWatchedCue);
        if (late() && !boardSeen()) return false;
        if (studentA()) {
            room_->interactiveView()->studentHandsView()->handsBtnAction();
            say("pressed the hands-up button of its main view");
        }
        if (!late() && !await([&] { return checklist_.met("answer-card", kTeacher); }, "the answer card"))
            return false;
        if (answers() && (!answerCard() || !awaitCardClosed())) return false;
        if (listener()) {
            pause(kControllerGrace);  // time enough for a card to open
            if (answerPanel()) checklist_.record("card", "", true);
        }
        if (studentA()) {
            auto self = std::dynamic_pointer_cast<FollowerInteractiveViewController>(room_);
            if (!await([&] { return self->isUP && self->selfTempStatus; }, "the stage")) return false;
            say("its controller published on stage at the teacher's invitation");
            checklist_.record("on-stage", "", true);
            if (!await([&] { return checklist_.met("hud", "", "你已被静音"); }, "the mute")) return false;
            cue(kMutedCue);
        } else if (watchesStudentA()) {
            if (!watchStream(a, kStudentToneHz, "")) return false;
            cue(kWatchedACue);
        }
        if (studentB() && !bannedFromChat()) return false;
        if (!late() && !boardSeen()) return false;
        cue(kBoardSeenCue);
        cue(kBeforeOutageCue);

        // The link drops and comes back: the teacher's stream plays again, and Student A's, still
        // on stage, once it announced its stream again (muted: its pictures only).
        const std::size_t beforeOutage = checklist_.size();
        if (!awaitLink()) return false;
        if (studentA() && !backOnStage(beforeOutage)) return false;
        if (!watchStream(teacher, kToneHz, "after")) return false;
        if (!studentA() && (!awaitCue({"student"}, kBackOnStageCue) || !watchAgain(a, 0))) return false;
        if (!boardSeenAgain()) return false;
        cue(kRecoveredCue);

        if (assistant()) {
            if (!awaitCue(everyone(), kRecoveredCue) ||
                !memberAction(
                    a, "the stage control", [](auto& row) { row.videoAction(); }, ""))
                return false;
        }
        if (studentA()) {
            auto self = std::dynamic_pointer_cast<FollowerInteractiveViewController>(room_);
            if (!await(
                    [&] {
                        return !self->isUP && !self->selfTempStatus &&
                               !OrviMediaManager::sharedInstance()->isPublish();
                    },
                    "the take-down"))
                return false;
            say("its controller stopped publishing: off stage");
            checklist_.record("off-stage", "", true);
        }
        if (!awaitTileGone(a)) return false;
        if (studentB()) {
            // Removed by the teacher: the controller leaves the room.
            const bool pictured = roomPicture();
            const bool removed =
                await([&] { return checklist_.met("hud", "", "您已被主讲移出课堂"); }, "the removal");
            return pictured && removed;
        }
        if (!awaitCue({"teacher"}, kRemovingCue)) return false;
        const int64_t before = countAtRemoval_ ? *countAtRemoval_ : observer_->lastCount;
        if (!awaitRemoval(before, removalMark_)) return false;
        cue(kRemovalSeenCue);
        return awaitCue({"teacher"}, kClassOverCue) && roomPicture();
    }

    // Student A after the recovery: its controller still publishes and announced its stream to the
    // room again (its "stream" status back since the events before the outage, `mark`).
    bool backOnStage(std::size_t mark) {
        auto self = std::dynamic_pointer_cast<FollowerInteractiveViewController>(room_);
        if (!await(
                [&] {
                    return self->isUP && self->selfTempStatus &&
                           OrviMediaManager::sharedInstance()->isPublish() &&
                           checklist_.metSince(mark, "status", kStudentA, "stream");
                },
                "its stream announced again after the recovery"))
            return false;
        say("its controller still publishes on stage after the recovery and announced its stream again");
        checklist_.record("on-stage", "", true, "after");
        cue(kBackOnStageCue);
        return true;
    }

    // After the recovery, once Student A announced its stream again: its pictures (and `hz`, its
    // tone, which its mute keeps silent) as the controller plays them anew.
    bool watchAgain(const DemoMember& who, double hz) {
        pause(kCueMargin);
        return watchStreams({{who, hz, hz > 0}}, "after");
    }

    // The session closes the card once every answer is in (RPC 4027): the panel goes.
    bool awaitCardClosed() {
        if (!await([&] { return answerPanel() == nullptr; }, "the answer card to close")) return false;
        say("its answer card closed");
        checklist_.record("card-closed", "", true);
        return true;
    }

    // Student B, banned from chat: the system message, and its chat entry opens no input.
    bool bannedFromChat() {
        if (!await([&] { return checklist_.met("system-message", "", "系统消息:你已被禁言!"); },
                   "the chat ban"))
            return false;
        room_->interactiveView()->chatView()->textFileBtn()->sendActionsForControlEvents(
            platform::ControlEventTouchUpInside);
        say("pressed its chat entry");
        pause(kControllerGrace / 4);
        if (!room_->textInputChatView) {
            say("no chat input opened");
            checklist_.record("no-chat-input", "", true);
        }
        cue(kBannedCue);
        return true;
    }

    // Waits until no tile of `who` is left in the main view.
    bool awaitTileGone(const DemoMember& who) {
        if (!await([&] { return room_->interactiveView()->getStreamView(who.userId) == nullptr; },
                   std::string(who.nickname) + "'s tile to go"))
            return false;
        say(std::string(who.nickname) + "'s tile is gone from its main view");
        checklist_.record("tile-gone", who.nickname, true);
        cue(kTileGoneCue);
        return true;
    }

    // Student B's removal seen: it left (an event after the first `mark`), and the member count
    // fell below `before`.
    bool awaitRemoval(int64_t before, std::size_t mark) {
        if (!await([&] { return checklist_.metSince(mark, "out", kStudentB); }, "Student B's leaving") ||
            !await([&] { return observer_->lastCount >= 0 && observer_->lastCount < before; },
                   "the member count to drop"))
            return false;
        say(fmt::format("the room's member count dropped from {} to {}", before, observer_->lastCount));
        checklist_.record("count-drop", "", true);
        return true;
    }

    // The open answer-card panel, shown on the controller's view, if any.
    std::shared_ptr<OVH5AnswerView> answerPanel() const {
        return BusinessLogic::taggedSubview<OVH5AnswerView>(*room_->view(), BusinessLogic::kAnswerTag);
    }

    // Answers the card through its page: the page says it loaded and sends the option. The
    // controller opens the card on the RPC.
    bool answerCard() {
        std::shared_ptr<OVH5AnswerView> panel;
        await([&] { return (panel = answerPanel()) != nullptr; }, "the answer card's panel");
        if (!panel) {
            say("no answer card opened");
            return false;
        }
        auto web = panel->webView();
        if (pageSide(web).real()) {
            // The card's page loads, says so and shows the question the room hands it; the member
            // taps its answer there, and the page sends it.
            auto at = findInPage(web, kOption, "its answer card's option " + std::string(kOption));
            if (!at) {
                say("its answer card's page shows no option " + std::string(kOption));
                return false;
            }
            auto hit = platform::touch::tapAt(*web, *at);
            if (hit.get() != web.get()) {
                say(fmt::format("its tap on the answer card's option {} at ({:.0f}, {:.0f}) reached {}",
                                kOption, at->x, at->y, hit ? typeid(*hit).name() : "nothing"));
                return false;
            }
            say("its answer card's page sent the option " + std::string(kOption) +
                ", tapped where it shows it");
            return true;
        }
        platform::RunLoop::main().drain();
        const bool answered = pageSide(web).simulateLoadFinished() &&
                              pageSide(web).simulateScriptMessage(
                                  OVH5AnswerView::kHandlerName, {{"clickerAction", {{"type", "loaded"}}}}) &&
                              pageSide(web).simulateScriptMessage(
                                  OVH5AnswerView::kHandlerName,
                                  {{"clickerSend", {{"type", "answer"}, {"id", "q1"}, {"option", kOption}}}});
        say(answered ? "its answer card's page sent the option " + std::string(kOption)
                     : "its answer card's page took no message");
        return answered;
    }

    // Waits for the link to drop and to come back (the conductor stops the signalling sockets),
    // and for the offline indicator to go.
    bool awaitLink() {
        return await([&] { return checklist_.met("link-down", ""); }, "the link to drop") &&
               await([&] { return checklist_.met("link-up", ""); }, "the link to return") &&
               await([&] { return checklist_.met("offline", "", "off"); }, "the offline indicator to go");
    }

    // Leaves as a user does, through the leave button of its main view: the students and the
    // assistant through the course evaluation (five stars and a comment naming them), the others
    // through the confirmation; Student B was removed. True when the room was dismissed, the
    // controller released after it and no stream plays any more. (Whether "General.log" brackets
    // the stay with 625 … 626, and whether the evaluation reached the service API, is judged by
    // the conductor.)
    bool leave() {
        if (!room_) return false;
        // Leaving gets its own time, also when the member gave up on something before.
        deadline_ =
            std::max(deadline_, std::chrono::steady_clock::now() + std::chrono::seconds(kLeaveSeconds));
        bool pressed = true;
        const bool removed = screen_->presentedViewController() != room_;
        if ((byHand() || !studentB()) && !removed) {
            room_->interactiveView()->outRoomBtn()->sendActionsForControlEvents(
                platform::ControlEventTouchUpInside);
            say("pressed the leave button of its main view");
            if (evaluates()) {
                std::shared_ptr<OVCourseEvaluationView> evaluation;
                pressed = await([&] { return (evaluation = popUp<OVCourseEvaluationView>()) != nullptr; },
                                "the course evaluation");
                if (pressed) {
                    evaluation->setScore(kEvaluationScore);
                    evaluation->content()->setText(evaluationComment(account_));
                    say(fmt::format("gave the course evaluation {} stars and the comment \"{}\"",
                                    kEvaluationScore, evaluationComment(account_)));
                    evaluation->doneAction();
                }
            } else {
                std::shared_ptr<OVAlertView> confirmation;
                pressed = await([&] { return (confirmation = popUp<OVAlertView>()) != nullptr; },
                                "the leave's confirmation");
                if (pressed) {
                    say("confirmed \"" + confirmation->content()->text() + "\"");
                    confirmation->doneAction();
                }
            }
            if (!pressed) room_->logoutRoom(nullptr);
        }
        const bool dismissed =
            await([&] { return screen_->presentedViewController() == nullptr; }, "the end of the leave");
        std::weak_ptr<InteractiveViewController> weak = room_;
        room_.reset();
        const bool released = await([&] { return weak.expired(); }, "the release of the room controller");
        const bool silent = OrviMediaManager::sharedInstance()->playingStreams().empty();
        OrviSDKManager::getConnectManager()->disconnect();
        OrviMediaManager::sharedInstance()->aveStop();
        platform::RunLoop::main().runFor(0.2);  // the engine ends on the main queue
        say(std::string(pressed ? "  ✓ " : "  ✗ ") +
            (studentB() || removed ? "removed by the teacher"
             : evaluates()         ? "left through the leave button and the course evaluation"
                                   : "left through the leave button and its confirmation"));
        say(std::string(dismissed ? "  ✓ " : "  ✗ ") + "the room was left and dismissed");
        say(std::string(released ? "  ✓ " : "  ✗ ") + "the room controller was released");
        say(std::string(silent ? "  ✓ " : "  ✗ ") + "no stream plays after the leave");
        return pressed && dismissed && released && silent;
    }

    MemberOptions options_;
    const DemoMember& account_;
    Checklist checklist_;
    std::shared_ptr<Observer> observer_;
    std::shared_ptr<V3_UserManager> users_;
    std::shared_ptr<platform::Window> window_ = platform::Window::create();
    bool asking_ = false;  // a search of a page's text is under way
    std::shared_ptr<platform::ViewController> screen_ = std::make_shared<platform::ViewController>();
    std::shared_ptr<InteractiveViewController> room_;
    std::chrono::steady_clock::time_point deadline_;
    // What watch() has seen already.
    std::vector<std::weak_ptr<platform::ProgressHUD>> seenHuds_;
    bool offlineShown_ = false;
    std::string badge_;
    std::size_t chatRowsSeen_ = 0;
    bool clockSeen_ = false;
    std::optional<int64_t> countAtRemoval_;
    std::size_t removalMark_ = 0;  // the events before the teacher's cue of the removal
    std::set<std::string> cues_;
    std::string input_;
    bool inputEnded_ = false;
    // The room controller's signalling connect, as the member hears it (watchConnect).
    struct ConnectWatch {
        bool pending = false;   // the member's completion waits among the connect's
        bool timedOut = false;  // a connect failed with "连接超时"
    };
    std::shared_ptr<ConnectWatch> connectWatch_ = std::make_shared<ConnectWatch>();
    // By hand: the typed commands not run yet, and what the member does next on its own cues.
    std::deque<std::string> commands_;
    std::deque<std::function<void()>> chores_;
    bool over_ = false;              // the member leaves: the teacher's leave, or the class ended for it
    std::set<std::string> playing_;  // the members whose streams it plays in a tile
    std::map<std::string, std::string> documents_;  // a document window's id → what it showed
    std::set<std::string> prepared_;                // the document windows whose page it readied
    bool onStage_ = false;
    bool handRaised_ = false;
    bool clockShown_ = false;
    bool cardOpen_ = false;
};

}  // namespace

int runMember(const MemberOptions& options) {
    const auto* account = findMember(options.name);
    if (account == nullptr) {
        std::cerr << "orvi-demo: unknown member " << options.name << '\n';
        return 2;
    }
    // SIGINT and SIGTERM only set the flag: the member leaves the room at its next turn.
    struct sigaction action {};
    action.sa_handler = [](int signalNumber) { memberStopSignal = signalNumber; };
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return Member(options, *account).run();
}

}  // namespace orvi::demo
