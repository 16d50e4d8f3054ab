// A member by hand: it answers what comes, and the teacher runs the commands typed on its
// standard input.
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/room/OVNewInteractiveView.h"
#include "live/tools/OVStudentHandsView.h"
#include "live/tools/UIView+BusinessLogic.h"
#include "platform/core/RunLoop.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "sdk/v3/manager/OrviUser.h"
#include "tools/orvi-demo/DemoMember.h"
#include "ui/popups/OVAlertView.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <fmt/format.h>
#include <sstream>
#include <string_view>

namespace orvi::demo {

// Two queues drive the session: noticeByHand compares the room's views with the state last
// announced, prints what changed and puts the reactions in chores_, while typed lines wait in
// commands_. playByHand sits in the run loop until there is an entry to take or a reason to stop,
// then takes one entry a turn, chores first. runCommand checks a line against kCommands and hands
// the commands about a member to memberCommand, which presses the controls of the member list.
// over_ is the shared end mark, set by noticeByHand and the leave command and read by playByHand
// between entries.
std::string Member::commandWords() {
    std::string words;
    for (const auto& c : kCommands) words += (words.empty() ? "" : ", ") + std::string(c.word);
    return words;
}

// Leaves the teacher out because runCommand refuses the teacher as a MEMBER; the two must agree,
// or the hint would offer a name that is then rejected.
std::string Member::memberNames() {
    std::string names;
    for (const auto& m : kMembers)
        if (m.role != Role::Teacher)
            names += fmt::format("{}{} ({})", names.empty() ? "" : ", ", m.name, m.userId);
    return names;
}

// Matches the whole name or the whole user id, case included. The result points into kMembers, so
// it stays valid when the room's user list changes; noticeByHand relies on that when it keeps the
// pointer in a chore.
const DemoMember* Member::memberNamed(const std::string& word) {
    for (const auto& m : kMembers)
        if (word == m.name || word == m.userId) return &m;
    return nullptr;
}

// Goes from session to account to demo member: the user list gives the user_extend, its user_id is
// looked up in kMembers. Null can therefore mean a session not listed, an extend that does not
// parse, or an account outside kMembers.
const DemoMember* Member::memberOfSession(const std::string& sessionId) const {
    for (const auto& u : users_->getUserArr()) {
        if (u.session_id != sessionId) continue;
        if (auto user = OrviUser::fromUserExtend(u.user_extend)) return memberNamed(user->user_id);
    }
    return nullptr;
}

// Compares accounts, not sessions, so one listed session of the member is enough.
bool Member::inRoom(const DemoMember& who) const {
    return std::ranges::any_of(users_->getUserArr(), [&](const User& u) {
        auto user = OrviUser::fromUserExtend(u.user_extend);
        return user && user->user_id == who.userId;
    });
}

bool Member::playByHand() {
    if (teacher()) {
        // The cast relies on the teacher's room_ being this controller, and selfTempStatus must
        // already be set. The reference outlives the temporary pointer because room_ keeps the
        // controller.
        const auto& own = std::static_pointer_cast<TeacherInteractiveViewController>(room_)->selfTempStatus;
        say(fmt::format("its controller published camera and microphone (audio id {}, video id {})",
                        own->stream_info.aid, own->stream_info.vid));
        say("type a command and Enter: " + commandWords() + " (help says more)");
    }
    for (;;) {
        // Waiting for the next entry may take a day; the work itself gets kChoreSeconds, counted
        // anew for each entry, so idle time is not charged to it.
        deadline_ = std::chrono::steady_clock::now() + std::chrono::hours(24);
        platform::RunLoop::main().runUntil(
            [&] {
                watch();
                return over_ || connectWatch_->timedOut || interrupted() || !chores_.empty() ||
                       !commands_.empty();
            },
            24 * 3600);
        // Checked before over_, so a timeout or an interruption counts as failure even when the
        // class has also ended. Entries still queued are dropped on both returns.
        if (connectWatch_->timedOut || interrupted()) return false;
        if (over_) return true;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(int(kChoreSeconds));
        if (!chores_.empty()) {
            // Taken off the queue before it runs, so what gets queued meanwhile lines up behind it
            // without touching the running callable.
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

// Speaks only when a view differs from the remembered state (playing_, onStage_, documents_,
// clockShown_, cardOpen_), so it can be called over and over. Reactions that press buttons or wait
// are queued as chores instead of being run here.
void Member::noticeByHand() {
    const auto& main = room_->interactiveView();
    for (const auto& m : kMembers) {
        if (m.name == name()) continue;
        auto stream = playedTile(m);
        // Equal means no change: no tile and no entry in playing_, or both present. A tile whose
        // stream is replaced while it plays is not announced again.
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
    if (studentA() && !handRaised_ && playing_.contains(member(Role::Teacher).name)) {
        // Set when the chore is queued, not when it runs; otherwise further calls before then
        // would queue the hand again.
        handRaised_ = true;
        chores_.emplace_back([this] {
            room_->interactiveView()->studentHandsView()->handsBtnAction();
            say("raised its hand (the hands-up button of its main view)");
        });
    }
    if (auto self = std::dynamic_pointer_cast<FollowerInteractiveViewController>(room_)) {
        // Both are needed: isUP with no selfTempStatus still counts as off stage.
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
        // The first look at a document creates an empty entry, which never equals shown because
        // that holds the label text, so a new document is announced. Later a changed url or label,
        // such as after a page turn, is announced again.
        if (documents_[id] == shown) continue;
        documents_[id] = shown;
        say("its document window shows " + shown);
        // The page loads and says it is ready, as a document page does; the room then tells it
        // its page.
        if (!teacher() && !pageSide(window->webView()).real() && prepared_.insert(id).second) {
            // The window may be gone by the time the chore runs; a weak pointer lets it go, and
            // the chore then does nothing.
            std::weak_ptr<OVGestureWebView> weak = window;
            chores_.emplace_back([this, weak] {
                auto web = weak.lock() ? weak.lock()->webView() : nullptr;
                if (web &&
                    await([&] { return pageSide(web).simulateLoadFinished(); }, "the document's page load"))
                    pageSide(web).simulateScriptMessage(OVNewInteractiveView::kHandlerName,
                                                        {{"orviPrepared", "1"}});
            });
        }
    }
    auto clock = BusinessLogic::taggedSubview<OVClockView>(*main, BusinessLogic::kClockTag);
    // Only appearing and vanishing count, so the ticking seconds print nothing.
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
            // Returning false keeps the session in handsRaised for the next call; returning true
            // drops it once its chore is queued.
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
    // Skipped when the teacher's leaving has just set over_, so the end is announced with one
    // reason only.
    if (screen_->presentedViewController() != room_ && !over_) {
        say("its room was closed");
        over_ = true;
    }
}

// The arguments text in kCommands doubles as the grammar: "MEMBER" asks for one member in the
// room, an empty text allows no arguments, and other commands check their own below. A blank line
// does nothing.
void Member::runCommand(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    std::vector<std::string> args;
    in >> word;
    for (std::string arg; in >> arg;) args.push_back(arg);
    if (word.empty()) return;
    const auto command = std::ranges::find_if(kCommands, [&](const Command& c) { return word == c.word; });
    if (command == kCommands.end()) {
        say(fmt::format("unknown command \"{}\"; accepted: {}", word, commandWords()));
        return;
    }
    const std::string usage =
        fmt::format("usage: {}{}{}", command->word, *command->arguments ? " " : "", command->arguments);
    const std::string_view takes = command->arguments;
    // Reads args.front(), so callers check for exactly one argument first. The whole word must be
    // a number in range: with 1 as the minimum, "2x", "+5" and "0" all give nothing.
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
        if (who == nullptr || who->role == Role::Teacher)
            return say(
                fmt::format("{}: no member \"{}\"; MEMBER is one of {}", word, args.front(), memberNames()));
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
        // playByHand returns at its next turn, so lines typed after this one are not run.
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
        // For "count-down 90" time is 90, the length in seconds, which Observer prints on receipt;
        // currentTime is this machine's clock at sending.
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

void Member::memberCommand(const std::string& word, const DemoMember& who) {
    auto row = memberRow(who);
    if (!row) return closeMemberList();
    // Taken before the press, so a notice that comes at once still counts and older ones do not:
    // with 12 events recorded, only the 13th onwards can match.
    const std::size_t mark = checklist_.size();
    if (word == "invite") {
        row->videoAction();
    } else if (word == "mute") {
        row->audioAction();
    } else if (word == "ban") {
        row->chatBtnAction();
    } else {
        // Every word other than invite, mute and ban ends up here, so a new MEMBER command in
        // kCommands needs its own branch above or it would press the exit button.
        row->exitBtnAction();
        std::shared_ptr<OVAlertView> confirmation;
        if (!await([&] { return (confirmation = popUp<OVAlertView>()) != nullptr; }, "the confirmation"))
            return closeMemberList();
        say("confirmed \"" + confirmation->content()->text() + "\"");
        confirmation->doneAction();
    }
    say(fmt::format("{}: pressed the control on {}'s row of its member list", word, who.nickname));
    // The result is ignored: without a notice the list is still closed. Any "hud" event after the
    // mark ends the wait, whatever its text.
    await([&] { return checklist_.newestSince(mark, "hud").has_value(); }, "the notice of its " + word);
    closeMemberList();
}

void Member::turnPage(int64_t page) {
    auto window = openDocument();
    if (!window) return;
    if (turnTo(*window, page)) say(fmt::format("turned the document to page {}", page));
}

}  // namespace orvi::demo
