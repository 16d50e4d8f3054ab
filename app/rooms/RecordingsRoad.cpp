/*
 * Leads from a tapped class to its recordings list, checking first whether the user may see it.
 * requestVerification posts a pre-check, then asks the login manager for the user's relation to
 * the class, and roadOnRole turns that answer into one of three roads: straight in, through the
 * paid-room login, or through the password box. The roads that succeed meet in pushRecordVC, which
 * builds the list screen. The callbacks hold the opening screen weakly and stop when it is gone,
 * and they carry their own copy of the room. Session data is read afresh at each step, not passed
 * along.
 */
#include "app/rooms/RecordingsRoad.h"

#include "app/rooms/OVRecordingManagerViewController.h"
#include "app/rooms/OVUserModel.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/ModelMapping.h"
#include "live/room/OVPasswordView.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "sdk/OrviLoginManager.h"

#include <cstdlib>
#include <fmt/format.h>

namespace RecordingsRoad {

namespace {

constexpr const char* kRoadTag = "recordings-road";
using RoadWeak = std::weak_ptr<platform::ViewController>;

// 0 stands for nobody signed in: either no session or a session without a user.
int64_t roadUserId() {
    auto session = RootClass::rootEntity();
    return session && session->user ? session->user->userId : 0;
}

// The relations that must pass the paid or password check; any other value goes straight to the
// list in roadOnRole.
bool roadStudentOrListener(int64_t relation) {
    return relation == 2 || relation == 4 || relation == 5;
}

bool roadShowsHud(Opener opener) {
    return opener != Opener::CalendarList;
}

// A refusal's own text, "网络异常" when it gives none.
void roadShowRefusal(const platform::Json& reply) {
    const std::string why = orvi::errormsgOf(reply);
    PushVC::showMBProgressHUDInWindow(why.empty() ? platform::localizedString("网络异常") : why);
}

// Takes down every HUD on the screen's view, not just the one requestVerification put up.
void roadHideHud(platform::ViewController& screen) {
    platform::ProgressHUD::hideAllHUDsForView(*screen.view(), true);
}

// Falls back to the key window when the screen's view is not in a window, so the result can still
// be null if there is no key window either.
std::shared_ptr<platform::View> roadWindowOf(platform::ViewController& screen) {
    if (auto* w = screen.view()->window()) return w->shared_from_this();
    return platform::Window::keyWindow();
}

// The paid class: the session's identity handed to the login manager, then the paid room's login.
void roadPaid(const RoadWeak& weak, const OVRoomModel& room, int64_t relation, Opener opener) {
    // Without a session the defaults are used, so the manager gets user id "0" and an empty
    // nickname rather than the call being skipped.
    auto session = RootClass::rootEntity().value_or(RootClass{});
    auto& manager = OrviLoginManager::sharedInstance();
    manager.setToken(session.token);
    manager.setDevice(session.device);
    OrviSysUserModel user;
    user.user_id = fmt::format("{}", session.user ? session.user->userId : 0);
    user.user_nickname = session.user ? session.user->userNickname.value_or("") : "";
    manager.setOrviUserModel(user);
    // The login call is given only the room id, so token, device and user have to be set on the
    // shared manager before it.
    manager.loginOrderRoomWithRoomID(room.room_id.value_or(""), [weak, room, relation, opener](
                                                                    std::optional<platform::Json> reply,
                                                                    std::optional<platform::NetError> error) {
        auto screen = weak.lock();
        if (!screen) return;
        if (!reply || !reply->is_object()) {
            platform::logWarn(kRoadTag, "paid-room check without a readable reply; the list stays closed");
            if (error) {
                PushVC::errorReport(*error);
            } else {
                PushVC::showMBProgressHUDInWindow(platform::localizedString("网络异常"));
            }
            return;
        }
        const int64_t code = orvi::errorcodeOf(*reply);
        // Must be tested before the general refusal below, which would otherwise take −100 for an
        // error and show its text. Here the user is sent on to ordering instead: the search screen
        // is told to close first, then the room travels with the order notification.
        if (code == -100) {
            auto& centre = platform::NotificationCenter::defaultCenter();
            centre.post("CloseSearchVC");
            centre.post("OrderVC", platform::NotificationObject::value(room));
            return;
        }
        if (code != 0) {  // also a code that is missing or no integer (D12)
            platform::logWarn(kRoadTag, "paid-room check refused; the list stays closed");
            roadShowRefusal(*reply);
            return;
        }
        pushRecordVC(screen, room, relation, opener);
    });
}

void roadPassword(const RoadWeak& weak, platform::ViewController& screen, const OVRoomModel& room,
                  int64_t relation, Opener opener) {
    // From the calendar the list always gets role 0; from elsewhere it gets the relation. With
    // relation 4, a calendar opening passes 0 and a search opening passes 4.
    const int64_t role = opener == Opener::CalendarList ? 0 : relation;
    auto pop = OVPasswordView::initWithDidBlock([weak, room, role, opener](const std::string& typed) {
        auto self = weak.lock();
        if (!self) return;
        if (room.room_password && !room.room_password->empty() && typed != *room.room_password) {
            PushVC::showMBProgressHUDInWindow(platform::localizedString("密码错误"));
            return;
        }
        pushRecordVC(self, room, role, opener);
    });
    // The calendar's box is laid over the whole window, the others' over the screen's own view.
    pop->showInView(opener == Opener::CalendarList ? roadWindowOf(screen) : screen.view());
}

void roadOnRole(const RoadWeak& weak, const OVRoomModel& room, Opener opener,
                const std::optional<platform::Json>& reply) {
    auto screen = weak.lock();
    if (!screen) return;
    roadHideHud(*screen);
    if (reply && !orvi::isAccepted(*reply)) {  // also a code that is missing or no integer (D12)
        roadShowRefusal(*reply);
        return;
    }
    const auto user = reply ? OVUserModel::modelWithJSON(*reply) : std::nullopt;
    const int64_t relation = user ? user->user_relation : 0;
    if (!roadStudentOrListener(relation)) {
        pushRecordVC(screen, room, relation, opener);
    } else if (room.course_chapter_encryption == 4) {
        roadPaid(weak, room, relation, opener);
    } else if (std::atoll(room.room_encryption.value_or("").c_str()) == 1) {
        roadPassword(weak, *screen, room, relation, opener);
    } else {
        pushRecordVC(screen, room, relation, opener);
    }
}

}  // namespace

// The calendar sends the class id as a number, so "123" becomes 123 and text that is no whole
// number gives nullopt. The other openers send the id as text unchanged, with role and login id
// added, and never give nullopt.
std::optional<platform::Json> preCheckBody(const OVRoomModel& room, Opener opener, int64_t userId) {
    if (opener == Opener::CalendarList) {
        const auto course = orvi::wholeNumberOfText(room.room_id.value_or(""));
        if (!course) return std::nullopt;
        return platform::Json{{"course_id", *course}, {"tag", "media"}};
    }
    return platform::Json{{"role", 1},
                          {"course_id", room.room_id.value_or("")},
                          {"tag", "media"},
                          {"login_id", fmt::format("{}", userId)}};
}

void requestVerification(const std::shared_ptr<platform::ViewController>& screen, const OVRoomModel& room,
                         Opener opener) {
    if (!screen) return;
    // Built before the HUD is shown, so the early return for a bad id leaves no HUD behind.
    const auto body = preCheckBody(room, opener, roadUserId());
    if (!body) {
        platform::logWarn(kRoadTag, "a class id that is no whole number; nothing sent");
        PushVC::showMBProgressHUDInWindow(platform::localizedString("课程不存在"));
        return;
    }
    // Stays empty for the calendar, which makes the hide in the last callback do nothing.
    std::weak_ptr<platform::ProgressHUD> hud;
    if (roadShowsHud(opener)) hud = platform::ProgressHUD::showHUDAddedTo(screen->view(), true);
    RoadWeak weak = screen;
    OVBasePost::postWithParametersHasDeviceAndToken(
        *body, OVOutdoorApiManager::shareInstance().videoSelect(),
        [weak, room, opener](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            auto self = weak.lock();
            if (!self) return;
            roadHideHud(*self);
            if (!reply) {
                pushRecordVC(self, room, 0, opener);
                return;
            }
            // The pre-check's content is only logged; what happens next depends on the role reply.
            platform::logDebug(kRoadTag, "{}", reply->dump());
            auto session = RootClass::rootEntity().value_or(RootClass{});
            OrviLoginManager::sharedInstance().getRoomRoleWithRoomID(
                room.room_id.value_or(""), session.token, session.device,
                [weak, room, opener](std::optional<platform::Json> roleReply,
                                     std::optional<platform::NetError>) {
                    roadOnRole(weak, room, opener, roleReply);
                });
        },
        [hud](OVBasePost::Outcome) {
            // Also after a reply the request layer keeps to itself (−100, −1, 40): the road ends
            // there, and its HUD goes.
            if (auto shown = hud.lock()) shown->hideAnimated(true);
        });
}

void pushRecordVC(const std::shared_ptr<platform::ViewController>& screen, const OVRoomModel& room,
                  int64_t role, Opener opener) {
    if (!screen) return;
    auto list = std::make_shared<OVRecordingManagerViewController>();
    // The list is filled in completely before it is pushed, since the push may already load its
    // view.
    list->loginid = fmt::format("{}", roadUserId());
    list->userRole = role;
    list->room = room;
    if (opener != Opener::SearchResults) {
        PushVC::pushVC(*screen, list);
        return;
    }
    // The search screen is dismissed first and the list is pushed from the completion, onto the
    // navigation controller of the selected tab, because the search screen is no longer there to
    // push from. The lambda owns the list until then; if no such controller is found, the list is
    // released and nothing opens.
    screen->dismissViewController(true, [list] {
        if (auto nav = getRootTabbarSelectNavigationController()) {
            list->hidesBottomBarWhenPushed = true;
            nav->pushViewController(list, true);
        }
    });
}

// Null when there is no key window, when its root is not a tab bar controller, or when the
// selected tab is not a navigation controller; a cast of a null pointer simply stays null. Callers
// must check.
std::shared_ptr<platform::NavigationController> getRootTabbarSelectNavigationController() {
    auto window = platform::Window::keyWindow();
    auto tabs = std::dynamic_pointer_cast<platform::TabBarController>(window ? window->rootViewController()
                                                                             : nullptr);
    return tabs ? std::dynamic_pointer_cast<platform::NavigationController>(tabs->selectedViewController())
                : nullptr;
}

}  // namespace RecordingsRoad
