// What a member saw and what it expects (the checklist), and the SDK's events it records there.
#pragma once

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/json/Json.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "sdk/v3/manager/RpcManagerDelegate.h"
#include "sdk/v3/manager/StatusManagerDelegate.h"
#include "sdk/v3/manager/V3_UserManager.h"
#include "tools/orvi-demo/DemoScript.h"

#include <algorithm>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <vector>

namespace orvi::demo {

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

}  // namespace orvi::demo
