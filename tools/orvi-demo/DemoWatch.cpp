// What the member sees between the turns of its main loop, the cues it reads, and the streams it
// watches.
#include "live/room/OVNewInteractiveView.h"
#include "live/tools/OVHandsView.h"
#include "live/tools/UIView+BusinessLogic.h"
#include "media/OrviMediaManager.h"
#include "platform/ui/Render.h"
#include "tools/orvi-demo/DemoMedia.h"
#include "tools/orvi-demo/DemoMember.h"
#include "ui/popups/OVPopHUDView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

namespace orvi::demo {

// Turns what one member's room shows into log lines and checklist entries, and waits for such
// entries and for cues. watch() takes in the input and the connection first, then compares the
// views with what earlier passes stored, so that a lasting state is not reported again on each
// pass. readInput() fills the cues that cueValue() and, through it, the clock check draw on. The
// awaiting methods return false when their condition does not come, and some wait for entries that
// watch() itself records. The methods that judge or picture the room use room_ unchecked, so the
// member must have entered it before they are called.
void Member::watch() {
    readInput();
    watchConnect();
    if (!room_) return;
    for (const auto& hud : platform::ProgressHUD::visibleHUDs()) {
        // The stored references are weak, so remembering a notice does not keep it alive, and an
        // expired one yields null, which matches no visible notice.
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
        // The same title can come as a notice or as this pop-up. Whichever is seen first sets the
        // entry, and the check on it keeps the pop-up from being logged again on later passes.
        if (pop && pop->title() == OVNewInteractiveView::kOfflineTitle &&
            !checklist_.met("offline-notice", "")) {
            say("saw the offline notice \"" + pop->title() + "\"");
            checklist_.record("offline-notice", "", true);
        }
    }
    // The indicator counts from the link's drop on (before the first login it runs as well).
    const bool spinning = main->offlineActivity() && main->offlineActivity()->isAnimating();
    // Only a change against offlineShown_ is recorded, and only once the drop itself is on the
    // checklist. awaitLink() relies on the "off" entry made here.
    if (checklist_.met("link-down", "") && spinning != offlineShown_) {
        offlineShown_ = spinning;
        say(std::string("its offline indicator is ") + (spinning ? "on" : "off"));
        checklist_.record("offline", "", true, spinning ? "on" : "off");
    }
    if (teacher()) {
        const auto& hands = main->handsView();
        // A hidden badge counts as "0", whatever text its label still holds.
        const std::string badge = hands->isHidden() ? "0" : hands->handLabel()->text();
        // The first "0" is passed over because badge_ is still empty. Badges read as "0", "1", "0"
        // over three passes therefore give two reports, "1" and then the return to "0".
        if (badge != badge_ && (badge != "0" || !badge_.empty())) {
            say("its hands badge shows " + (hands->isHidden() ? std::string("nothing (0)") : badge));
            checklist_.record("badge", "", true, badge);
        }
        badge_ = badge;
    }
    const auto& rows = main->chatView()->dataSource();
    // chatRowsSeen_ lasts between passes, so a row is examined once. This relies on new rows being
    // added at the end: with 4 rows seen and 6 present, only indexes 4 and 5 are read.
    for (; chatRowsSeen_ < rows.size(); ++chatRowsSeen_) {
        const auto& row = rows[chatRowsSeen_];
        if (row.messageType != OVChatModel::kSystem) continue;
        say("saw the system message \"" + row.chat.message + "\" in its chat");
        checklist_.record("system-message", "", true, row.chat.message);
    }
    if (byHand()) {
        noticeByHand();
    } else if (!clockSeen_ && !checklist_.met("link-down", "")) {
        // The clock is judged on the first pass that finds it, and not looked for once the link's
        // drop is recorded.
        if (auto clock = BusinessLogic::taggedSubview<OVClockView>(*main, BusinessLogic::kClockTag)) {
            clockSeen_ = true;
            say(fmt::format("its count-down clock (tag 2100) shows {}:{} ({} s left)",
                            clock->minute()->text(), clock->second()->text(), clock->allSec()));
            checklist_.record("clock", "", true, "shown");
            judgeClock(*clock);
        }
    }
}

// Compares the clock with the time left by the teacher's cue, for a late member only. Without that
// cue nothing is judged. Two seconds either way are allowed: with 100 s left, a clock at 98 passes
// and one at 97 is only logged.
void Member::judgeClock(const OVClockView& clock) {
    if (!late()) return;
    const auto left = countDownLeft();
    if (!left) return;
    const bool ok = std::abs(double(clock.allSec()) - *left) <= 2.0;
    say(fmt::format("the count-down has {:.0f} s left; its clock {} that", *left,
                    ok ? "shows" : "does not show"));
    if (ok) checklist_.record("clock", "", true, "time-left");
}

// The cue's value is taken as the start in wall-clock seconds, the same scale as std::time. Ten
// seconds after it the result is kCountDownSeconds less 10, and it goes negative once the
// count-down has run out.
std::optional<double> Member::countDownLeft() const {
    const auto start = cueValue(member(Role::Teacher), kCountDownCue);
    if (!start) return std::nullopt;
    return kCountDownSeconds - (double(std::time(nullptr)) - *start);
}

void Member::readInput() {
    // By hand only the teacher reads standard input; a conducted member reads it whatever its
    // role.
    if (inputEnded_ || (byHand() && !teacher())) return;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    char buffer[1024];
    // The zero time-out makes poll return at once, so the main loop is not held up. The read
    // follows only when poll reports something, as it would block otherwise.
    while (poll(&in, 1, 0) > 0) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        // End of input and a read error both end reading for good, but complete lines already in
        // input_ are still split below.
        if (n <= 0) {
            inputEnded_ = true;
            break;
        }
        input_.append(buffer, std::size_t(n));
    }
    // Input may arrive cut anywhere, so only text up to a newline is taken: "ab\ncd" gives the
    // line "ab" and leaves "cd" for the next read to complete.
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
    if (!countAtRemoval_ && cued(member(Role::Teacher), kRemovingCue)) {
        // Taken once, in the same call that reads the cue, so that later changes of the count
        // cannot alter it. The mark is the checklist's size then, which lets a wait such as
        // awaitRemoval() ignore earlier entries.
        countAtRemoval_ = observer_->lastCount;
        removalMark_ = checklist_.size();
    }
}

// Looks for a line of the form "name cue=number". Parsing stops at the first character that does
// not fit, so "teacher x=12.5,3" yields 12.5, and text that is no number yields 0 rather than
// nothing.
std::optional<double> Member::cueValue(const DemoMember& who, const std::string& cue) const {
    const std::string prefix = std::string(who.name) + " " + cue + "=";
    for (const auto& c : cues_)
        if (c.starts_with(prefix)) return std::atof(c.c_str() + prefix.size());
    return std::nullopt;
}

// Waits until every listed member has given the cue; an empty list is satisfied at once.
bool Member::awaitCue(const std::vector<const DemoMember*>& members, const std::string& cue) {
    return await(
        [&] { return std::ranges::all_of(members, [&](const DemoMember* m) { return cued(*m, cue); }); },
        "the cue " + cue);
}

bool Member::awaitCue(std::initializer_list<Role> roles, const std::string& cue) {
    std::vector<const DemoMember*> members;
    for (const Role r : roles) members.push_back(&member(r));
    return awaitCue(members, cue);
}

// Leaves members out by role, so the calling member stays in the list unless its own role is
// given.
std::vector<const DemoMember*> Member::everyone(std::initializer_list<Role> but) const {
    std::vector<const DemoMember*> out;
    for (const auto* m : classMembers(options_.students))
        if (std::ranges::find(but, m->role) == but.end()) out.push_back(m);
    return out;
}

std::vector<const char*> Member::withFurtherStudents(std::initializer_list<const char*> nicknames) const {
    std::vector<const char*> out(nicknames);
    // The numbering goes on after the fixed students and includes the last: a class of 5 with 3
    // fixed ones adds 4 and 5, and a class of 3 adds none.
    for (int k = kMemberStudents + 1; k <= options_.students; ++k) out.push_back(furtherStudent(k).nickname);
    return out;
}

std::vector<const DemoMember*> Member::withFurtherStudents(std::initializer_list<Role> roles) const {
    std::vector<const DemoMember*> out;
    for (const Role r : roles) out.push_back(&member(r));
    // Addresses are stored, so furtherStudent() has to return a reference that outlives this call.
    for (int k = kMemberStudents + 1; k <= options_.students; ++k) out.push_back(&furtherStudent(k));
    return out;
}

void Member::judgeClassStatus(const std::string& when) {
    // Layout runs first so that the page's state is current when it is read.
    room_->view()->layoutIfNeeded();
    const auto& main = room_->interactiveView();
    const auto& page = main->roomStatusView();
    // Being unhidden is not enough: the page must also sit directly in the main view to count as
    // shown.
    const bool shown = !page->isHidden() && page->superview() == main;
    say(fmt::format("class-status page {} {}", shown ? "shown" : "hidden", when));
    if (!late()) checklist_.record(shown ? "page-wrong" : "page-hides", "", true);
}

bool Member::roomPicture() {
    const auto& view = room_->view();
    view->layoutIfNeeded();
    // Fresh frames are taken after layout and before the snapshot, so the picture holds the
    // current video in its final place.
    platform::takeFreshFrames(*view);
    const auto path = platform::saveSnapshot(*view, "room-" + name());
    if (!path.empty()) {
        say("wrote a picture of its room view: " + path);
        return true;
    }
    const char* dir = std::getenv("ORVI_SNAPSHOT_DIR");
    // No directory named means no picture was asked for, which counts as success; only a failed
    // write into a named one returns false.
    if (dir == nullptr || *dir == '\0') return true;
    say(fmt::format("could not write a picture of its room view into {}", dir));
    return false;
}

std::shared_ptr<OrviStatus> Member::playedTile(const DemoMember& who) {
    auto tile = room_->interactiveView()->getStreamView(who.userId);
    auto stream = tile ? tile->stream() : nullptr;
    // A tile alone does not count: its stream needs a view and the media manager must be playing
    // it, otherwise the result is null.
    return stream && stream->view && OrviMediaManager::sharedInstance()->isPlay(stream) ? stream : nullptr;
}

bool Member::watchStream(const DemoMember& who, double hz, const std::string& phase) {
    return watchStreams({{who, hz}}, phase);
}

// Waits for a playing tile for each entry, then measures them all together and judges each. False
// means only that a tile never came; poor pictures or sound still return true and show as absent
// checklist entries.
bool Member::watchStreams(const std::vector<Watched>& watched, const std::string& phase) {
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
    // The meters start after all the tiles are there, so none of them counts time spent waiting
    // for another member's tile.
    for (const auto& w : watched)
        media.push_back(std::make_unique<PlayedMedia>(*OrviMediaManager::sharedInstance(), w.hz));
    const double enough = kMediaSeconds + 0.5;
    std::string what = "five seconds of";
    for (const auto& w : watched)
        what += fmt::format(" {}'s pictures{}", w.who.nickname, w.hz > 0 && !w.silent ? " and tone" : "");
    // The result is not used: if the wait runs out, the streams are judged on what did arrive.
    await(
        [&] {
            bool done = true;
            for (std::size_t i = 0; i < watched.size(); ++i) {
                // The controller may play the stream again (a new tile) after a reconnection.
                if (auto again = playedTile(watched[i].who); again && again != streams[i]) streams[i] = again;
                // look() comes before the test of done, so each stream is sampled on every pass,
                // even when an earlier one still falls short.
                media[i]->look(streams[i]->view);
                // Tone is required only with a positive hz and no silent flag; otherwise enough
                // seconds of pictures will do.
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
        // Without a tone frequency there is no sound to judge, so only the pictures count.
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

// Returns false only when the mute cue does not come. A tone that is still heard returns true and
// leaves the "silent" entry unrecorded.
bool Member::judgeSilence(const DemoMember& who) {
    if (!awaitCue({who.role}, kMutedCue)) return false;
    pause(kMuteSettling);
    PlayedMedia media(*OrviMediaManager::sharedInstance(), kStudentToneHz);
    // The frames with the tone per quarter second, for the log; silent when the last second
    // played frames and none of them carried the tone.
    std::string timeline;
    int lastFrames = 0, lastTone = 0;
    const int quarters = int(kSilenceSeconds * 4);
    for (int q = 0; q < quarters; ++q) {
        // The meter's counts are running totals, so each quarter is a difference: frames going
        // from 100 to 112 and tone frames from 40 to 43 print as 3/12.
        const int framesBefore = media.framesPlayed(), toneBefore = media.toneFrames();
        pause(0.25);
        const int frames = media.framesPlayed() - framesBefore, tone = media.toneFrames() - toneBefore;
        timeline += fmt::format(" {}/{}", tone, frames);
        // Only the last four quarters decide, so a tone still fading out earlier does no harm.
        // With 12 quarters these are q = 8 to 11.
        if (q >= quarters - 4) lastFrames += frames, lastTone += tone;
    }
    say(fmt::format("after the mute, the played frames with {}'s tone per quarter second:{}", who.nickname,
                    timeline));
    // Frames must have been played, since a stalled playback would otherwise pass as silence.
    const bool silent = lastFrames > 0 && lastTone == 0;
    if (silent) checklist_.record("silent", who.nickname, true);
    return true;
}

// Any positive hz is passed with the silent flag set, so this expects pictures to go on without
// the tone, not with it.
bool Member::watchAgain(const DemoMember& who, double hz) {
    pause(kCueMargin);
    return watchStreams({{who, hz, hz > 0}}, "after");
}

bool Member::awaitTileGone(const DemoMember& who) {
    if (!await([&] { return room_->interactiveView()->getStreamView(who.userId) == nullptr; },
               std::string(who.nickname) + "'s tile to go"))
        return false;
    say(std::string(who.nickname) + "'s tile is gone from its main view");
    checklist_.record("tile-gone", who.nickname, true);
    // The cue goes out only after the tile has really gone, so whoever waits for it can rely on
    // that.
    cue(kTileGoneCue);
    return true;
}

// Both signs are needed: Student B's leaving recorded since the mark, and a lower member count. A
// negative count is not accepted as a drop: with 6 before, 5 passes while 6 and -1 do not.
bool Member::awaitRemoval(int64_t before, std::size_t mark) {
    if (!await([&] { return checklist_.metSince(mark, "out", kStudentB); }, "Student B's leaving") ||
        !await([&] { return observer_->lastCount >= 0 && observer_->lastCount < before; },
               "the member count to drop"))
        return false;
    say(fmt::format("the room's member count dropped from {} to {}", before, observer_->lastCount));
    checklist_.record("count-drop", "", true);
    return true;
}

// The steps are waited for in order, and a failed one skips the rest. The last depends on watch(),
// which records "off" only for a change seen after the drop was recorded.
bool Member::awaitLink() {
    return await([&] { return checklist_.met("link-down", ""); }, "the link to drop") &&
           await([&] { return checklist_.met("link-up", ""); }, "the link to return") &&
           await([&] { return checklist_.met("offline", "", "off"); }, "the offline indicator to go");
}

}  // namespace orvi::demo
