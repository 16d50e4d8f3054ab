// The followers' script in the conducted class.
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/room/OVNewInteractiveView.h"
#include "live/tools/OVStudentHandsView.h"
#include "media/OrviMediaManager.h"
#include "tools/orvi-demo/DemoMedia.h"
#include "tools/orvi-demo/DemoMember.h"

namespace orvi::demo {

// Plays one non-teaching member's part in the lesson as a single straight run: each step waits for
// something the others did, records or cues what it saw, and a step that fails ends the script
// with false. The role predicates pick the branches, and the cues keep the separate members in
// step, so moving or dropping one can leave another member waiting until its deadline. Student A's
// branch hands over to backOnStage() after the outage, Student B's to bannedFromChat() before it.
bool Member::follow() {
    const auto& teacher = member(Role::Teacher);
    const auto& a = member(Role::StudentA);
    if (!await([&] { return checklist_.met("status", kTeacher, "stream"); }, "the teacher's stream status") ||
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
        // A panel that did not open leaves the card unrecorded, but the script goes on either way.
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
    // The mark is taken before this wait, so a stream status that comes in while the link recovers
    // still counts as new in backOnStage().
    if (!awaitLink()) return false;
    if (studentA() && !backOnStage(beforeOutage)) return false;
    if (!watchStream(teacher, kToneHz, "after")) return false;
    if (!studentA() && (!awaitCue({Role::StudentA}, kBackOnStageCue) || !watchAgain(a, 0))) return false;
    if (!boardSeenAgain()) return false;
    cue(kRecoveredCue);

    // The take-down waits for the recovery cues: sooner, it could end Student A's stream while a
    // member was still watching it again.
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
        // Waited for even when the picture failed; the picture has to come first because the
        // removal takes the room away.
        const bool removed =
            await([&] { return checklist_.met("hud", "", "您已被主讲移出课堂"); }, "the removal");
        return pictured && removed;
    }
    if (!awaitCue({Role::Teacher}, kRemovingCue)) return false;
    const int64_t before = countAtRemoval_ ? *countAtRemoval_ : observer_->lastCount;
    if (!awaitRemoval(before, removalMark_)) return false;
    cue(kRemovalSeenCue);
    return awaitCue({Role::Teacher}, kClassOverCue) && roomPicture();
}

// Needs three things at once: both controller flags, the engine publishing, and a stream status
// recorded since the mark. The flags alone could still stand from before the outage; with 12
// entries at the mark, an announcement among those 12 does not count.
bool Member::backOnStage(std::size_t mark) {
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

// Takes the ban message as the go-ahead, presses the chat entry as a user would and checks that no
// input view came up. An input that did open does not change the return value, which stays true;
// it shows only as the missing no-chat-input record.
bool Member::bannedFromChat() {
    if (!await([&] { return checklist_.met("system-message", "", "系统消息:你已被禁言!"); }, "the chat ban"))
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

}  // namespace orvi::demo
