// The teacher's script in the conducted class.
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/room/OVNewInteractiveView.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "tools/orvi-demo/DemoMedia.h"
#include "tools/orvi-demo/DemoMember.h"
#include "ui/popups/OVAlertView.h"

#include <algorithm>
#include <ctime>
#include <fmt/format.h>

namespace orvi::demo {

// Plays the script as chains of `||`: the first step that fails returns false, and neither the
// later steps nor their cues happen. Its own waits for the others' cues keep the next change to
// the room back until they have judged the present one.
bool Member::teach() {
    // The cast is unchecked, so this may run only for the member whose controller is the
    // teacher's, once that has set its status.
    const auto& own = std::static_pointer_cast<TeacherInteractiveViewController>(room_)->selfTempStatus;
    say(
        fmt::format("its controller published camera and microphone at the room login (audio id {}, video id "
                    "{}): the status \"stream\"",
                    own->stream_info.aid, own->stream_info.vid));
    // Compares the status object itself, so a tile of the same user with another stream does not
    // count. A mismatch records nothing and the script goes on.
    if (auto tile = room_->interactiveView()->getStreamView(account_.userId); tile && tile->stream() == own) {
        say("shows its own tile");
        checklist_.record("own-tile", kTeacher, true);
    }
    judgeClassStatus("once it published");
    if (!await([&] { return checklist_.met("hand-up", kStudentA) && checklist_.met("badge", "", "1"); },
               "Student A's hand on the badge"))
        return false;

    auto io = OrviRpcIOManager::sharedInstance();
    // One time goes into both the payload and the cue, so every member reckons from the same
    // start: 30 s after it, 150 of the 180 s are left.
    const auto now = static_cast<int64_t>(std::time(nullptr));
    const std::string countDown = platform::Json{{"time", kCountDownSeconds}, {"currentTime", now}}.dump();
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
                // The listener and the late student are not waited for, as neither answers this
                // card. An answer other than kOption leaves the wait open.
                return std::ranges::all_of(
                    withFurtherStudents({kStudentA, kStudentB, kAssistant}),
                    [&](const char* who) { return checklist_.met("answer", who, kOption); });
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
    const auto& a = member(Role::StudentA);
    const auto& b = member(Role::StudentB);
    // Student A must be heard before it is muted: the teacher judges the tone itself, then waits
    // until the others named here have judged it too.
    if (!memberAction(
            a, "the stage control", [](auto& row) { row.videoAction(); }, "已上台") ||
        !await([&] { return checklist_.met("status", kStudentA, "stream"); }, "Student A's stream") ||
        !await([&] { return checklist_.met("badge", "", "0"); }, "the hands badge back at 0") ||
        !watchStream(a, kStudentToneHz, "") ||
        !awaitCue(withFurtherStudents({Role::Assistant, Role::StudentB, Role::Listener}), kWatchedACue))
        return false;

    // The silence can only be judged after the mute. The ban counts once Student B itself reports
    // it, not just when the teacher's notice shows.
    if (!memberAction(
            a, "the microphone control", [](auto& row) { row.audioAction(); }, "已静音") ||
        !judgeSilence(a) ||
        !memberAction(
            b, "the chat-ban control", [](auto& row) { row.chatBtnAction(); }, "已禁言") ||
        !awaitCue({Role::StudentB}, kBannedCue) || !board())
        return false;

    // Student C is called in only after the board is set, so it has to find the moved tile and the
    // turned page as a latecomer. The wait for the board cue includes it.
    cue(kLateJoinerCue);
    if (!await([&] { return checklist_.met("in", kStudentC); }, "Student C") ||
        !awaitCue(everyone({Role::Teacher}), kBoardSeenCue))
        return false;
    cue(kBeforeOutageCue);

    // The link drops and comes back; Student A, still on stage, plays again (muted: silent).
    if (!awaitLink() || !awaitCue({Role::StudentA}, kBackOnStageCue) || !watchAgain(a, kStudentToneHz))
        return false;
    cue(kRecoveredCue);

    // The assistant takes Student A off stage; then the teacher removes Student B.
    if (!awaitCue(everyone({Role::Teacher}), kRecoveredCue) || !awaitTileGone(a) ||
        !awaitCue(everyone(), kTileGoneCue))
        return false;
    cue(kRemovingCue);
    // Gives the followers a second to note their member count and events before the removal
    // changes them.
    pause(kCueMargin);
    const int64_t before = observer_->lastCount;
    const std::size_t mark = checklist_.size();
    // Goes through memberRow rather than memberAction, because a confirmation stands between the
    // press and the notice; so the list has to be closed here too.
    auto row = memberRow(b);
    if (!row) return false;
    row->exitBtnAction();
    say("pressed the remove control on Student B's row of its member list");
    std::shared_ptr<OVAlertView> confirmation;
    if (!await([&] { return (confirmation = popUp<OVAlertView>()) != nullptr; }, "the confirmation"))
        return false;
    say("confirmed \"" + confirmation->content()->text() + "\"");
    confirmation->doneAction();
    if (!await([&] { return checklist_.met("hud", "", "移除成功"); }, "the notice 移除成功")) return false;
    closeMemberList();
    // Student B is left out, being the one removed.
    if (!awaitRemoval(before, mark) ||
        !awaitCue(everyone({Role::Teacher, Role::StudentB}), kRemovalSeenCue) || !roomPicture())
        return false;
    // Taken before the cue, so that a quick leaver is counted, while an "out" from earlier in the
    // class is not taken for leaving now.
    const std::size_t over = checklist_.size();
    cue(kClassOverCue);
    // The teacher leaves last.
    return await(
        [&] {
            return std::ranges::all_of(
                withFurtherStudents({kStudentA, kAssistant, kListener, kStudentC}),
                [&](const char* who) { return checklist_.metSince(over, "out", who); });
        },
        "the others' leaving");
}

}  // namespace orvi::demo
