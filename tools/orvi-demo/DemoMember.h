// One member of the classroom demo, as one object: the member's life (DemoMember.cpp), what it
// must see (DemoExpectations.cpp) and sees (DemoWatch.cpp), the member list (DemoMemberList.cpp),
// the by-hand console (DemoByHand.cpp), the teacher's script (DemoTeacher.cpp), the followers'
// (DemoFollower.cpp), the board (DemoBoard.cpp) and the answer card (DemoAnswerCard.cpp).
#pragma once

#include "live/board/OVGestureWebView.h"
#include "live/room/InteractiveViewController.h"
#include "live/tools/OVClockView.h"
#include "live/tools/OVH5AnswerView.h"
#include "live/tools/OVMemberTableViewCell.h"
#include "platform/json/Json.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebView.h"
#include "sdk/v3/manager/V3_UserManager.h"
#include "tools/orvi-demo/DemoChecklist.h"
#include "tools/orvi-demo/DemoScript.h"

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvi::demo {

class Member {
public:
    Member(const MemberOptions& options, const DemoMember& account) : options_(options), account_(account) {}

    int run();

private:
    Role role() const { return account_.role; }
    bool teacher() const { return role() == Role::Teacher; }
    bool late() const { return role() == Role::LateStudent; }
    bool listener() const { return role() == Role::Listener; }
    bool assistant() const { return role() == Role::Assistant; }
    bool studentA() const { return role() == Role::StudentA; }
    bool studentB() const { return role() == Role::StudentB; }
    // The members who answer the card: the students who were there when it came, and the assistant.
    bool answers() const { return !teacher() && !late() && !listener(); }
    // The members who play Student A's stream while it is on stage with its microphone open.
    bool watchesStudentA() const { return !studentA() && !late(); }
    // The members who leave through the course evaluation.
    bool evaluates() const { return demo::evaluates(role()); }
    std::string name() const { return account_.name; }
    bool byHand() const { return options_.byHand; }
    // The members who answer a card that opens: by hand every student and the assistant.
    bool answersCards() const { return byHand() ? !teacher() && !listener() : answers(); }

    // A line meant for the conductor (and the other members it hands it to): by hand nobody reads
    // it, so it goes to the log only.
    void cue(const std::string& line);

    // What each member must see, and must not, written down before it connects.
    void expectations();

    // The link's drop and return.
    void expectLink();

    void expectMedia(const char* who, const std::string& phase, const std::string& whose);

    // ---- What the member sees -------------------------------------------------------------------

    // Looks at the room view between the turns of the main loop: notices, the offline indicator,
    // the hands badge, the chat's system messages, the count-down clock; and reads the cues the
    // conductor relays.
    void watch();

    // The late student's clock starts at the time the count-down has left.
    void judgeClock(const OVClockView& clock);
    // What the count-down has left by the teacher's cue of its start; none before the cue.
    std::optional<double> countDownLeft() const;

    // The standard input, read between the turns without blocking (and without making the
    // terminal's input non-blocking for the shell): the conductor's relay, "<member> <cue>" lines;
    // by hand the teacher's typed commands (the other members read none).
    void readInput();
    bool cued(const DemoMember& who, const std::string& cue) const {
        return cues_.contains(std::string(who.name) + " " + cue);
    }
    // A cue of the form "@name=value" a member gave, its value.
    std::optional<double> cueValue(const DemoMember& who, const std::string& cue) const;
    // Waits until each of `members` gave the cue.
    bool awaitCue(const std::vector<const DemoMember*>& members, const std::string& cue);
    bool awaitCue(std::initializer_list<Role> roles, const std::string& cue);
    // The members of the class but those of the roles `but`.
    std::vector<const DemoMember*> everyone(std::initializer_list<Role> but = {}) const;
    // Those members (by nickname, or by role) and a larger class's further students.
    std::vector<const char*> withFurtherStudents(std::initializer_list<const char*> nicknames) const;
    std::vector<const DemoMember*> withFurtherStudents(std::initializer_list<Role> roles) const;

    // Whether the room's pages run on the page engine (chromium) and answer for themselves.
    static bool realPages() { return platform::webEngine() == platform::WebEngineKind::Chromium; }

    // The class-status page: a follower's is hidden while the teacher streams; the teacher's never
    // shows.
    void judgeClassStatus(const std::string& when);

    // Writes "room-<member>.png" of the room view into $ORVI_SNAPSHOT_DIR (the conductor's output
    // folder); true unless that folder is set and the picture could not be written.
    bool roomPicture();

    // A member's stream, once the room controller plays it in a tile of the main view.
    std::shared_ptr<OrviStatus> playedTile(const DemoMember& who);

    // A stream to watch: the member's, its tone (0: its pictures only), and whether that tone must
    // stay silent (a muted member) rather than be heard.
    struct Watched {
        const DemoMember& who;
        double hz = 0;
        bool silent = false;
    };
    bool watchStream(const DemoMember& who, double hz, const std::string& phase);
    // Waits for the controller to play each member's stream, watches them together for a little
    // over five seconds and judges their pictures and (when `hz`) their tone; the marks go under
    // `phase`. At most one of them listens (the played PCM is every stream mixed).
    bool watchStreams(const std::vector<Watched>& watched, const std::string& phase);

    // Pumps the main loop, looking at the room between the turns, until `done` holds or the
    // member's time is up.
    // A connect that failed with "连接超时" ends the wait as well.
    // A signal, or (by hand) a service gone for good, ends it too, without a word: the member
    // then leaves at once (endEarly).
    bool await(const std::function<bool()>& done, const std::string& what);

    // The SDK hands a connect's result to every completion waiting on it; while the room
    // controller's connect waits, the member adds one of its own, to hear the "连接超时" that ends a
    // connect with no session within the SDK's connect time-out (the controller only shows an
    // alert then, and the member would wait for a room login that never comes).
    void watchConnect();
    // Pumps the main loop for that long, looking at the room.
    void pause(double seconds);

    // Why the member must stop at once: a signal (SIGINT, SIGTERM), or, by hand, its signalling
    // link down for longer than options_.unreachableSeconds (the services are gone: the SDK would
    // try to come back for ever).
    bool interrupted();

    // Leaves the room at once and ends the process: the room logout first, so that the others see
    // the member go at once (over KCP too, where a vanished member is only noticed when its link's
    // watchdog gives up), then the controller's own leave, all within kStopLeaveSeconds. Exits
    // 128 + the signal, or 1 when the services were gone.
    [[noreturn]] void endEarly();
    // Runs `call` with a completion and waits for its result; true on success.
    bool request(const std::string& what, const std::function<void(std::shared_ptr<Receipt<>>)>& call);

    // Signs in with the member's account of the service API; the session is stored for the room.
    bool signIn();

    // Signs in and enters the class by its alias through the entry road, which presents the room
    // controller of the member's role; the controller connects and logs into the room (the
    // teacher's publishes at once after it).
    bool enter();

    // ---- The member list ------------------------------------------------------------------------

    // Opens the room's member list and finds the row of `who`, as a user would; nothing when the
    // list or the row does not come.
    std::shared_ptr<OVMemberTableViewCell> memberRow(const DemoMember& who);
    // Closes the open member list.
    void closeMemberList();
    // Presses a control of `who`'s row in the member list and waits for the notice it brings (when
    // it brings one).
    bool memberAction(const DemoMember& who, const std::string& what,
                      const std::function<void(OVMemberTableViewCell&)>& press, const std::string& notice);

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

    static std::string commandWords();
    // The members a command may name, by name and user id.
    static std::string memberNames();
    static const DemoMember* memberNamed(const std::string& word);
    // The member whose session that is, by the member list.
    const DemoMember* memberOfSession(const std::string& sessionId) const;
    bool inRoom(const DemoMember& who) const;

    // By hand the member plays its role on its own cues until the class ends for it: the teacher
    // on its "leave", a follower once the teacher left or removed it. Between the turns it prints
    // what it sees (noticeByHand); what it does in answer, and the teacher's typed commands, run
    // one at a time, each bounded to kChoreSeconds. It waits for nobody: what comes, it answers.
    bool playByHand();

    // What a member sees by hand, a line each: the streams it plays, its stage, the document
    // windows' pages, the clock, the answer card; and what it answers on its own: Student A
    // raises its hand once it plays the teacher, the teacher puts a raised hand on stage, those
    // who answer cards answer one that opens, a follower readies a document page that opens and
    // leaves once the teacher has gone.
    void noticeByHand();

    // Runs one typed command; a word it does not know, or wrong arguments, it names with what it
    // takes, and carries on.
    void runCommand(const std::string& line);

    // Presses the control of `who`'s row in the member list that the command names (for "remove"
    // it confirms); the notice it brings is printed as it shows.
    void memberCommand(const std::string& word, const DemoMember& who);

    // Turns the document to `page` (of kDocumentPages), as its page reports a turn.
    void turnPage(int64_t page);

    // Turns the open document to `page`: a real page by the window's page buttons, pressed until
    // the page reports that page (each press turns it one way or the other); on the scripted
    // engine the page's report of the turn. False when the page never got there.
    bool turnTo(OVGestureWebView& window, int64_t page);

    // Draws a stroke on the open document: on a real page the pen of the room's board tools (its
    // first colour, kStrokeColour), which every page takes and which keeps the windows in place,
    // and a finger's drag across the page, landing on the document window as on a screen
    // (the window's recognisers see it, the page under it draws it and reports it); on the
    // scripted engine the page's report of kStroke. True once the page holds the stroke (a real
    // one) or took the report.
    bool drawStroke(OVGestureWebView& window);

    // Where a real page shows `text` (the innermost element showing it, its centre in the view),
    // asked again until the page shows it; none when the wait gave up.
    std::optional<platform::Point> findInPage(const std::shared_ptr<platform::WebView>& web,
                                              const std::string& text, const std::string& what);

    // What a board page shows (its "orviState()"): page, count, strokes, where the last stroke
    // passes and its colour; none when the page did not answer.
    std::optional<platform::Json> pageState(const std::shared_ptr<platform::WebView>& web,
                                            const std::string& what);

    // ---- The teacher ----------------------------------------------------------------------------

    // The teacher: its controller published at the login. Student A's hand shows on its badge; a
    // scripted session (plain SDK calls on the teacher's link, nothing of the room controller)
    // sends a count-down and an answer card, collects the answers and closes the card; the teacher
    // invites Student A on stage, mutes it and bans Student B from chat from its member list; the
    // late student comes; the link drops and returns, and the teacher plays Student A again (still
    // muted); after the assistant took Student A off stage the teacher removes Student B, and
    // leaves last.
    bool teach();

    // The teacher drags Student A's tile to another place, opens a document from its list page,
    // turns it to a page and draws on it (the pages' messages on the web-view stand-in).
    bool board();

    // The teacher's document window, opened from its list page when it is not open yet, with its
    // page loaded; none when a wait gave up.
    std::shared_ptr<OVGestureWebView> openDocument();

    // A follower finds Student A's tile at the teacher's place (scaled to its main view) and the
    // document at the teacher's page.
    bool boardSeen();

    // A real page holds the teacher's stroke (its page, asked) and shows it: the stroke's colour
    // where it passes, in the rendered view.
    bool strokeShown(const std::shared_ptr<platform::WebView>& web, const std::string& phase);

    // After the outage the room puts back what the teacher had: Student A's tile (a new one, played
    // anew) at the teacher's place, the document at its page, and the stored count-down's clock at
    // the time it has left.
    bool boardSeenAgain();

    // Student A's tile at the teacher's place from the board cue, and the document window at the
    // teacher's page with its label once its page says it is ready (`phase` "" or "after"). The
    // window, or none when a wait gave up.
    std::shared_ptr<OVGestureWebView> boardPlaced(const std::string& phase);

    // Whether the page was handed the teacher's stroke: orviAction with the payload as a string.
    static bool drewStroke(const platform::WebView& page);

    // Once the teacher muted Student A, what it plays of Student A falls silent.
    bool judgeSilence(const DemoMember& who);

    // ---- The followers --------------------------------------------------------------------------

    // A follower: its controller plays the teacher's stream; Student A raises its hand, goes on
    // stage (everyone plays it) and is muted; Student B is banned from chat; those who answer give
    // the card's page their answer and see the session close the card; everyone sees the link drop
    // and return and plays the teacher and Student A again; the assistant takes Student A off
    // stage; the teacher removes Student B; the others leave, the students and the assistant
    // through the evaluation.
    bool follow();

    // Student A after the recovery: its controller still publishes and announced its stream to the
    // room again (its "stream" status back since the events before the outage, `mark`).
    bool backOnStage(std::size_t mark);

    // After the recovery, once Student A announced its stream again: its pictures (and `hz`, its
    // tone, which its mute keeps silent) as the controller plays them anew.
    bool watchAgain(const DemoMember& who, double hz);

    // The session closes the card once every answer is in (RPC 4027): the panel goes.
    bool awaitCardClosed();

    // Student B, banned from chat: the system message, and its chat entry opens no input.
    bool bannedFromChat();

    // Waits until no tile of `who` is left in the main view.
    bool awaitTileGone(const DemoMember& who);

    // Student B's removal seen: it left (an event after the first `mark`), and the member count
    // fell below `before`.
    bool awaitRemoval(int64_t before, std::size_t mark);

    // The open answer-card panel, shown on the controller's view, if any.
    std::shared_ptr<OVH5AnswerView> answerPanel() const;

    // Answers the card through its page: the page says it loaded and sends the option. The
    // controller opens the card on the RPC.
    bool answerCard();

    // Waits for the link to drop and to come back (the conductor stops the signalling sockets),
    // and for the offline indicator to go.
    bool awaitLink();

    // Prints what the member's app process used (CPU, memory), with a cue for the conductor's table.
    void reportUsage();

    // Leaves as a user does, through the leave button of its main view: the students and the
    // assistant through the course evaluation (five stars and a comment naming them), the others
    // through the confirmation; Student B was removed. True when the room was dismissed, the
    // controller released after it and no stream plays any more. (Whether "General.log" brackets
    // the stay with 625 … 626, and whether the evaluation reached the service API, is judged by
    // the conductor.)
    bool leave();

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

}  // namespace orvi::demo
