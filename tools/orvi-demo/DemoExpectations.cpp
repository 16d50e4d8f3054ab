// What each member must see, and must not, written down before it connects.
#include "tools/orvi-demo/DemoMember.h"

#include <fmt/format.h>

namespace orvi::demo {

// Fills the member's checklist with what it has to see during the demo's lesson and what must not
// happen, chosen by its role. The teacher gets one list and the other members another, narrowed by
// tests such as late(), listener() and realPages(); both then run into the same closing entries on
// the link, Student A's tile and Student B's removal. An entry is a kind, whom it concerns, a
// detail and a text for the reader. The detail "after" marks what is due once the outage is over,
// so it stands beside the entry for the same thing before the outage.
void Member::expectations() {
    auto& c = checklist_;
    if (teacher()) {
        c.expect("status", kTeacher, "stream", "its controller's \"stream\" status, published at the login");
        c.expect("status", kTeacher, "rtmp", "its controller's live-push status \"rtmp\"");
        c.expect("own-tile", kTeacher, {}, "its own tile in the main view");
        // Student C is left out, as it joins late; its arrival is the separate "in" entry further
        // down.
        for (const char* who : withFurtherStudents({kAssistant, kStudentA, kStudentB, kListener}))
            c.expect("in-at-login", who, {}, std::string(who) + " in the room at its login");
        c.expect("hand-up", kStudentA, {}, "Student A's raised hand (RPC 1004)");
        c.expect("hand-down", kStudentA, {}, "Student A's hand lowered at the end of its count (RPC 1011)");
        c.expect("badge", "", "1", "its hands badge showing 1");
        c.expect("badge", "", "0", "its hands badge back at 0 (hidden) after it showed 1");
        // The listener is in the login list above but not in this one: an answer from it is
        // forbidden below.
        for (const char* who : withFurtherStudents({kStudentA, kStudentB, kAssistant}))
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
        // Only pictures are asked for here, not the three entries of expectMedia: the teacher has
        // muted Student A by then, so its tone can't come back with the recovery. The "silent"
        // entry below takes the place of the audio.
        c.expect("pictures", kStudentA, "after",
                 "≥ 90 % of Student A's pictures, over ≥ 5 s after the recovery");
        c.expect("silent", kStudentA, "after", "Student A's audio still silent after the recovery");
        c.expect("hud", "", "移除成功", "\"移除成功\" once it removed Student B");
    } else {
        // Both cases make the same entry and differ only in the text: a late member learns the
        // status at its login, the others have it pushed to them.
        c.expect("status", kTeacher, "stream",
                 late() ? "the teacher's \"stream\" status at its login"
                        : "the teacher's \"stream\" status pushed");
        expectMedia(kTeacher, "", "the teacher's");
        // A late student's controller decides the page at its login, once that lands.
        if (!late()) {
            c.expect("page-hides", "", {}, "the class-status page hidden while the teacher streams");
            c.forbid("page-wrong", "", {}, "the class-status page shown while the teacher streams");
        }
        // A late member comes into a lesson under way, so it is held to what it finds at its
        // login; the others are held to the events as they happen. The teacher is in this list
        // because the member checked here is not the teacher.
        if (late()) {
            for (const char* who :
                 withFurtherStudents({kTeacher, kAssistant, kStudentA, kStudentB, kListener}))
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
        // Asked of Student A too, about its own tile.
        c.expect("tile-place", kStudentA, {}, "Student A's tile at the teacher's place, scaled");
        c.expect("page", "", std::to_string(kDocumentPage), "the document at the teacher's page");
        // The label is built from the same constants as the page entry above, so they can't drift
        // apart: page 3 of 5 would give "3/5".
        c.expect("page-label", "", fmt::format("{}/{}", kDocumentPage, kDocumentPages),
                 fmt::format("its document's label \"{}/{}\" once the page was ready", kDocumentPage,
                             kDocumentPages));
        // After the outage, what the room's replay puts back.
        c.expect("tile-place", kStudentA, "after",
                 "after the recovery Student A's new tile at the teacher's place, scaled");
        c.expect("page", "", "after", "after the recovery the document at the teacher's page");
        // The detail is now the phase and no longer the label, so the page numbers are left only
        // in the text.
        c.expect(
            "page-label", "", "after",
            fmt::format("after the recovery its document's label \"{}/{}\"", kDocumentPage, kDocumentPages));
        // This holds for the listener as well. What is forbidden to it above is the detail
        // "shown", which is a different entry from "after".
        c.expect("clock", "", "after",
                 "after the recovery its clock (tag 2100) at the count-down's time left");
        // The room stores no strokes: a late student hears none of those drawn before it came,
        // but a real page draws the strokes its service kept for the board.
        if (!late()) c.expect("stroke", kTeacher, {}, "the teacher's stroke (RPC 4010)");
        // With real pages the drawn stroke and its colour are due from late members too. Without
        // them only a member that was there for the stroke can hand it on, so a late one gets
        // neither entry.
        if (realPages()) {
            c.expect("stroke-drawn", "", {}, "the teacher's stroke on its document page (asked in the page)");
            c.expect("stroke-colour", "", {},
                     "the stroke's colour where it passes, in the picture of its document");
        } else if (!late()) {
            c.expect("stroke-drawn", "", {}, "the teacher's stroke handed to its document page (orviAction)");
        }
        // A real page is asked itself which page it shows, and of how many.
        if (realPages()) {
            const auto shows = fmt::format("page {} of {}", kDocumentPage, kDocumentPages);
            c.expect("page-state", "", {}, "its document page showing " + shows + " (asked in the page)");
            c.expect("page-state", "", "after", "after the recovery its document page showing " + shows);
        }
        if (listener()) c.forbid("card", "", {}, "an answer card opened");
        // Media from Student A before the outage is asked only of these members, while its
        // pictures after the recovery are asked below of all but Student A itself.
        if (watchesStudentA()) {
            c.expect("status", kStudentA, "stream", "Student A's \"stream\" status once on stage");
            expectMedia(kStudentA, "", "Student A's");
        }
        if (studentA()) {
            c.expect("on-stage", "", {}, "on stage at the teacher's invitation: its controller published");
            c.expect("hud", "", "你已被静音", "\"你已被静音\" when the teacher muted it");
            // Being on stage is asked twice, before and after the outage, so a Student A that
            // doesn't publish again after the recovery can't pass on the strength of the first
            // time.
            c.expect("on-stage", "", "after", "still on stage after the recovery: it publishes");
            c.expect("off-stage", "", {}, "taken off stage by the assistant: it stopped publishing");
        }
        if (studentB()) {
            c.expect("system-message", "", "系统消息:你已被禁言!",
                     "\"系统消息:你已被禁言!\" when the teacher banned it from chat");
            c.expect("no-chat-input", "", {}, "its chat entry opening no input while banned");
            c.expect("hud", "", "您已被主讲移出课堂", "\"您已被主讲移出课堂\" when the teacher removed it");
        }
        // The teacher isn't muted, so its sound is due again along with its pictures. For Student
        // A, muted by now, the entry below asks for pictures alone.
        expectMedia(kTeacher, "after", "the teacher's");
        if (!studentA())
            c.expect("pictures", kStudentA, "after",
                     "≥ 90 % of Student A's pictures, over ≥ 5 s after the recovery");
    }
    expectLink();
    c.expect("tile-gone", kStudentA, {}, "Student A's tile gone once it was taken off stage");
    // Student B is the one removed, so it can't watch its own leaving from inside the room; its
    // own sign is the notice expected above. It also has entries for after the recovery, so the
    // removal has to come later than the outage.
    if (!studentB()) {
        c.expect("out", kStudentB, {}, "Student B removed from the room");
        c.expect("count-drop", "", {}, "the room's member count dropped with Student B's removal");
    }
}

// Adds what the outage must show on the member's own side, whatever its role. The link's fall and
// return and both states of the indicator are asked of all; the entries that need a long outage
// depend on the kind of link.
void Member::expectLink() {
    auto& c = checklist_;
    c.expect("link-down", "", {}, "its signalling link dropped");
    c.expect("link-up", "", {}, "its link back and the room logged into again");
    c.expect("offline", "", "on", "its offline indicator on while the link was down");
    c.expect("offline", "", "off", "its offline indicator off once the link was back");
    // A KCP link notices the loss only when its watchdog finds it silent (14 s), by when the
    // sockets are back: its outage is short.
    if (!account_.kcp) {
        // Both entries rest on the same 6 s: an outage of 5 s would meet neither, one of 7 s calls
        // for both.
        c.expect("outage", "", {}, "the outage longer than 6 s");
        c.expect("offline-notice", "", {}, "\"努力加载中...\" once the outage passed 6 s");
    }
}

// Adds three entries for one sender's stream: enough pictures, enough sound, and the right
// frequency in that sound. who and phase go into the entry itself, whose only into the text, so it
// has to be a possessive: "the teacher's" with "after" reads "≥ 90 % of the teacher's pictures,
// over ≥ 5 s after the recovery".
void Member::expectMedia(const char* who, const std::string& phase, const std::string& whose) {
    // A phase other than "after" adds nothing to the text but still goes into the entries as their
    // detail.
    const std::string when = phase == "after" ? " after the recovery" : "";
    checklist_.expect("pictures", who, phase, "≥ 90 % of " + whose + " pictures, over ≥ 5 s" + when);
    checklist_.expect("audio", who, phase, "≥ 90 % of " + whose + " tone, over ≥ 5 s" + when);
    // Kept apart from the amount of audio, since sound of the right length could still have the
    // wrong pitch.
    checklist_.expect("tone", who, phase,
                      "the tone's frequency in what it played of " + whose + " stream" + when);
}

}  // namespace orvi::demo
