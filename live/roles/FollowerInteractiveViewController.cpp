/*
 * Runs the room screen shared by the student, the assistant and the listener, with takesTheStage()
 * setting the listener apart. Set-up picks the menu, runs the inherited set-up, wires the main
 * view's callbacks and then asks for the room status. The answer passes through applyRoomStatus(),
 * also used after a reconnection, which sets the chat and audio ban flags that publishing later
 * reads. Menu taps are mapped from position to operation according to role and help switch.
 * Asynchronous callbacks hold the controller weakly, so an answer that comes after it is gone does
 * nothing.
 */
#include "live/roles/FollowerInteractiveViewController.h"

#include "live/room/OVRoomBanModel.h"
#include "live/room/OrviLiveUIManager.h"
#include "platform/core/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"

#include <fmt/format.h>

namespace {

constexpr const char* kFollowerTag = "FollowerInteractiveViewController";
// The main view's hover menus: the student's and the assistant's, and the listener's.
constexpr int64_t kFollowerMenu = 1;
constexpr int64_t kListenerMenu = 3;

}  // namespace

FollowerInteractiveViewController::FollowerInteractiveViewController(const RoomControllerStart& start,
                                                                     FollowerRole role)
    : InteractiveViewController(start), followerRole_(role) {}

FollowerInteractiveViewController::~FollowerInteractiveViewController() = default;

// Works only while a shared pointer owns the controller; in the constructor shared_from_this()
// would throw. The static cast holds because the object is of this class or one derived from it.
std::shared_ptr<FollowerInteractiveViewController> FollowerInteractiveViewController::selfPtr() {
    return std::static_pointer_cast<FollowerInteractiveViewController>(shared_from_this());
}

// ---- Set-up and view wiring ---------------------------------------------------------------------------

void FollowerInteractiveViewController::viewDidLoad() {
    // The main view exists before the inherited set-up lays it out: its type decides its controls.
    interactiveView()->setInteractiveUserType(1);
    interactiveView()->setHoverButtonType(takesTheStage() ? kFollowerMenu : kListenerMenu);
    grantBrush = false;
    isUP = false;
    InteractiveViewController::viewDidLoad();
    configCallBack();
    annimation = false;
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    fetchRoomStatus([weak](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
        // The error is not looked at: a failed request shows as an empty reply, which
        // applyRoomStatus() ignores.
        if (auto room = weak.lock()) room->applyRoomStatus(reply);
    });
}

FollowerInteractiveViewController::MenuOperation FollowerInteractiveViewController::menuOperation(
    bool listener, bool help, int64_t index) {
    using Op = MenuOperation;
    // Items in menu order; help only appears while the library's help switch is on.
    static constexpr Op follower[] = {Op::Setting, Op::Help, Op::MemberList, Op::ImagePicker};
    static constexpr Op listenerItems[] = {Op::Setting, Op::Help};
    std::vector<Op> items = listener ? std::vector<Op>(std::begin(listenerItems), std::end(listenerItems))
                                     : std::vector<Op>(std::begin(follower), std::end(follower));
    // Removing help moves the later items up. For a student, index 1 is Help with the switch on
    // and MemberList with it off; for a listener with it off, index 1 is past the end and gives
    // None.
    if (!help) std::erase(items, Op::Help);
    if (index < 0 || index >= static_cast<int64_t>(items.size())) return Op::None;
    return items[static_cast<size_t>(index)];
}

void FollowerInteractiveViewController::configCallBack() {
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    interactiveView()->didMenuBlock = [weak](int64_t index) {
        auto room = weak.lock();
        if (!room) return;
        // Read at each tap, so a switch changed since set-up is taken into account.
        const bool help = OrviLiveUIManager::sharedInstance().showHelp();
        switch (menuOperation(!room->takesTheStage(), help, index)) {
            case MenuOperation::Setting:
                room->showSetting();
                break;
            case MenuOperation::Help:
                room->showHelpView();
                break;
            case MenuOperation::MemberList:
                room->showMember();
                break;
            case MenuOperation::ImagePicker:
                room->showImagePicker();
                break;
            case MenuOperation::None:
                break;
        }
    };
    // The hand's state goes to the room as it is; the control itself keeps the count-down.
    interactiveView()->handsUpBlock = [](bool up) {
        OrviRpcIOManager::sharedInstance()->sendRpcHandsUp(up, nullptr);
    };
}

void FollowerInteractiveViewController::applyRoomStatus(const std::optional<platform::Json>& reply) {
    if (!reply) return;
    const auto properties = orvi::readRoomStatusProperties(*reply);
    // Closes the chat input and ends editing in the whole key window, so a member who has just
    // been banned is not left typing.
    auto closeChatInput = [this] {
        if (textInputChatView) textInputChatView->close();
        if (auto window = platform::Application::shared().keyWindow()) window->endEditing(true);
    };
    // A part missing from the reply leaves its flags as they were. The system messages are added
    // whenever a status with the ban on is applied, so a reconnection can show them again.
    if (properties.ban) {
        allBan = properties.ban->room_speak;
        if (allBan) {
            addSystemMessage("系统消息:课堂已开启全体禁言");
            closeChatInput();
        }
        // Not announced here; published() and reannounceOwnStream() read it to mark the own record
        // as muted.
        audioAllBan = properties.ban->room_mute;
    }
    if (properties.privilege) {
        oneBan = properties.privilege->bannedFromChat();
        if (oneBan) {
            addSystemMessage("系统消息:你已被禁言!");
            closeChatInput();
        }
    }
}

void FollowerInteractiveViewController::Make() {
    auto trophy = imgView();
    // The last flight left the image shrunk, so it goes back to full size before the next one.
    trophy->setTransform(platform::AffineTransform::identity());
    // The far corner of rect, moved in by the inset on both axes. For a rect at (100, 50) of 200
    // by 100, that is (300 - inset, 150 - inset).
    const platform::Point end{rect.origin.x + rect.size.width - kTrophyCornerInset,
                              rect.origin.y + rect.size.height - kTrophyCornerInset};
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    platform::animateWithDuration(
        kTrophyFlightSeconds,
        [&] {
            trophy->setCenter(end);
            trophy->setTransform(platform::AffineTransform::scale(kTrophyEndScale, kTrophyEndScale));
        },
        [weak](bool) {
            // The flag drops only when the flight has ended.
            if (auto room = weak.lock()) room->annimation = false;
        });
}

void FollowerInteractiveViewController::showMember() {
    // The listener's menu has no such item, so this guards against calls from elsewhere.
    if (!takesTheStage()) {
        platform::logWarn(kFollowerTag, "a listener has no member list");
        return;
    }
    saveMethodLog(fmt::format("MARK: -[{} showMember], {}", className(), __LINE__));
    auto list = OVMamberView::initWithFrame();
    list->setTag(OVMamberView::kViewTag);
    list->setNum(userNumCount);
    list->setShowTeacherStyle(false);
    if (auto block = memberListActionBlock()) list->setActionBlock(std::move(block));
    // Filled before it is shown, so the list does not appear empty first.
    updateMemberList(*list);
    list->showInView(view());
}
