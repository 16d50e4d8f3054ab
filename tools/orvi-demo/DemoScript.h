// The class's script as the members play it: the members' nicknames, the scripted session's
// count-down and answer card, the cues between the members, the document and its stroke, and the
// page's side of a web view; and the lines a member prints.
#pragma once

#include "platform/json/Json.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewTesting.h"
#include "sdk/v3/manager/User.h"
#include "tools/orvi-demo/Demo.h"

#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvi::demo {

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
inline PageSide pageSide(const platform::WebView& web) {
    return PageSide(web);
}
inline PageSide pageSide(const std::shared_ptr<platform::WebView>& web) {
    return PageSide(*web);
}
// The members' nicknames, which name them in the checklists.
constexpr const char* kTeacher = member(Role::Teacher).nickname;
constexpr const char* kStudentA = member(Role::StudentA).nickname;
constexpr const char* kStudentB = member(Role::StudentB).nickname;
constexpr const char* kStudentC = member(Role::LateStudent).nickname;
constexpr const char* kAssistant = member(Role::Assistant).nickname;
constexpr const char* kListener = member(Role::Listener).nickname;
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
std::string documentUrl();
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
extern volatile sig_atomic_t memberStopSignal;

// A line on standard output (what the conductor relays) and in the member's log.
void say(const std::string& line);
// The nickname of a member (from its user_extend), or nothing when the member list does not
// know that session (yet, or any more).
std::optional<std::string> nicknameOf(const std::string& sessionId);
std::string nameOf(const User& u);
std::string ownSessionId();

}  // namespace orvi::demo
