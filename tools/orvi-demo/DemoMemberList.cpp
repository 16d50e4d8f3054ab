// The room's member list, as a member opens it and presses the controls of a row.
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/tools/OVMamberView.h"
#include "sdk/v3/manager/OrviUser.h"
#include "tools/orvi-demo/DemoMember.h"

#include <fmt/format.h>

namespace orvi::demo {

// Opens the list through whichever controller class room_ is, then polls: each turn looks up the
// session the room now gives for the user id of `who` and searches the list's two sections for
// that user's cell. The row is returned only once both sessions agree, so a press acts on the
// present one. The list stays open for the caller to press and then close.
std::shared_ptr<OVMemberTableViewCell> Member::memberRow(const DemoMember& who) {
    if (auto teacherRoom = std::dynamic_pointer_cast<TeacherInteractiveViewController>(room_))
        teacherRoom->showMember();
    else if (auto follower = std::dynamic_pointer_cast<FollowerInteractiveViewController>(room_))
        follower->showMember();
    std::shared_ptr<OVMamberView> list;
    if (!await(
            [&] {
                return (list = room_->view()->viewWithTag<OVMamberView>(OVMamberView::kViewTag)) != nullptr;
            },
            "the member list"))
        return nullptr;
    pause(kListOpening);
    room_->view()->layoutIfNeeded();
    // The row that acts on the member's present session (after a reconnection the list may
    // still hold an earlier one for a while).
    std::shared_ptr<OVMemberTableViewCell> row;
    // Declared outside the predicate, like `row`, so that the line after a failed wait can name
    // both sessions. If the user is listed twice, the later entry wins.
    std::string current;
    const bool found = await(
        [&] {
            // Forgets the cell of the turn before, which the list may have replaced since.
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
    // A row without a match means the list knows the member, but under another session.
    if (!found && row)
        say(fmt::format("its member list holds {}'s session {}, the room {}", who.nickname,
                        row->model().user.session_id, current));
    return found ? row : nullptr;
}

// Waits out the closing animation even when no list was open.
void Member::closeMemberList() {
    if (auto list = room_->view()->viewWithTag<OVMamberView>(OVMamberView::kViewTag)) list->hidden();
    pause(kListOpening);
}

bool Member::memberAction(const DemoMember& who, const std::string& what,
                          const std::function<void(OVMemberTableViewCell&)>& press,
                          const std::string& notice) {
    auto row = memberRow(who);
    if (!row) return false;
    // Taken before the press, so that the same notice from an earlier action cannot end the wait.
    const std::size_t mark = checklist_.size();
    press(*row);
    say(fmt::format("pressed {} on {}'s row of its member list", what, who.nickname));
    // An empty notice skips the wait and counts as success.
    const bool shown = notice.empty() || await([&] { return checklist_.metSince(mark, "hud", "", notice); },
                                               "the notice " + notice);
    closeMemberList();
    return shown;
}

}  // namespace orvi::demo
