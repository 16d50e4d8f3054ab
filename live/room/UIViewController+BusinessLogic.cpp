/*
 * Leads a screen from a room alias or an app URL to a presented room controller. search looks the
 * room up, businessHandle finds the user's relation to it, and the relation picks intoMyRoom or,
 * for students, the path through payment and password to fetchUserWithPwd. Both send the login
 * that fits the room type and hand its reply to goLiveVC. The steps share two values attached to
 * the screen: the room record and, for app-URL entries, the URL's parameters. The latter must be
 * cleared when an entry ends, or the next search on that screen would count as an app-URL entry.
 */
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/ModelMapping.h"
#include "live/room/OVPasswordView.h"
#include "live/room/OVUserRelation.h"
#include "live/room/RoomControllerRegistry.h"
#include "live/room/UIViewController+BusinessLogic.h"
#include "platform/core/Associated.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "sdk/OrviLoginManager.h"

#include <algorithm>
#include <cctype>
#include <variant>

using platform::Json;
using platform::NetError;
using platform::ViewController;

namespace BusinessLogic {

namespace {

// The values hang on the screen under these keys, so two screens do not share an entry.
constexpr const char* kRoomMKey = "BusinessLogic.roomM";
constexpr const char* kTempRoomMKey = "BusinessLogic.tempRoomM";
constexpr const char* kOnlyInteractive = "目前只支持互动房间";
constexpr const char* kNotBought = "课程未购买，请购买";
constexpr const char* kWrongPassword = "密码有误";
constexpr const char* kMissingCallBackParameters = "回调验证房间缺少参数";
constexpr const char* kSignInFirst = "请先登录欧维系统";
constexpr int64_t kNotBoughtCode = -100;
constexpr int64_t kWrongPasswordCode = -1;

using Screen = std::shared_ptr<ViewController>;

// Keeps the entering screen alive until a completion has run.
Screen keep(ViewController& vc) {
    // Completions capture this pointer and not the reference, which would dangle if the screen
    // closed before the reply. The screen must itself be owned by a shared_ptr, or
    // shared_from_this throws.
    return vc.shared_from_this();
}

void post(const char* name, platform::NotificationObject object = {}) {
    platform::NotificationCenter::defaultCenter().post(name, std::move(object));
}

void showBusy(ViewController& vc) {
    platform::ProgressHUD::showHUDAddedTo(vc.view(), true);
}

// Hides the busy indicators (not the text messages) shown on a view.
void hideBusy(platform::View* view, bool animated) {
    // goLiveVC passes the key window here, which may be null.
    if (!view) return;
    for (auto& hud : platform::ProgressHUD::HUDsForView(*view))
        if (hud->mode() == platform::ProgressHUDMode::Indeterminate) hud->hideAnimated(animated);
}

void hideBusy(ViewController& vc, bool animated) {
    hideBusy(vc.view().get(), animated);
}

// A role written as a whole decimal number; nothing for any other text.
std::optional<int64_t> roleNumber(const std::optional<std::string>& text) {
    // Eighteen digits always fit an int64_t, whose largest value has nineteen. "2" gives 2; "-1",
    // "+3", " 2" and empty text give nothing. The unsigned char matters because isdigit is
    // undefined for negative values.
    if (!text || text->empty() || text->size() > 18 ||
        !std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::nullopt;
    return orvi::integerValueOfText(*text);
}

// The stored session's token and device go with the room logins.
void copySessionIntoLoginManager() {
    // Without a session both values are set to nothing, so those of an earlier login do not stay
    // behind in the shared manager.
    auto session = RootClass::rootEntity();
    auto& login = OrviLoginManager::sharedInstance();
    login.setToken(session ? session->token : std::nullopt);
    login.setDevice(session ? session->device : std::nullopt);
}

// Common start of a room-login reply: hides the busy indicator; a transport failure shows its text
// and ends the entry. True when the reply is to be judged.
bool replyArrived(ViewController& vc, const std::optional<NetError>& error) {
    // Hidden before the error is looked at, so the indicator goes away on failure too.
    hideBusy(vc, false);
    if (error) {
        PushVC::errorReport(*error);
        clearCallBackInfo(vc);
        return false;
    }
    return true;
}

// Sends the app-URL room login, or, when the URL gave none of its parameters, says so and ends
// the entry (false).
bool sendCallBackLogin(ViewController& vc, const OVRoomModel& model, OrviLoginManager::Block block) {
    auto temp = tempRoomM(vc);
    // One parameter is enough to go on. Those missing are sent as empty text, and a missing or
    // non-decimal role as 0.
    if (!temp || (!temp->login_id && !temp->user_nickname && !temp->token && !temp->role)) {
        hideBusy(vc, false);
        PushVC::showTextHUD(vc, kMissingCallBackParameters);
        clearCallBackInfo(vc);
        return false;
    }
    OrviLoginManager::sharedInstance().loginCallBackRoomWithRoomID(
        model.room_id.value_or(""), temp->login_id.value_or(""), temp->user_nickname.value_or(""),
        temp->token.value_or(""), static_cast<int32_t>(roleNumber(temp->role).value_or(0)), std::move(block));
    return true;
}

// A room type outside 0 to 4 has no room login: the entry ends without a word.
void endUnknownRoomType(ViewController& vc, int64_t type) {
    platform::logWarn("room", "room type {} has no room login", type);
    hideBusy(vc, false);
    clearCallBackInfo(vc);
}

// Sends the room login of the room type: the class password goes with type 1 when `pwd` is given
// (the student's login). False when the entry ended instead (a call-back room without URL
// parameters); a type outside 0 to 4 sends nothing and ends the entry, but counts as handled.
bool sendRoomLogin(ViewController& vc, const OVRoomModel& model, int64_t type, const std::string* pwd,
                   OrviLoginManager::Block done) {
    auto& login = OrviLoginManager::sharedInstance();
    const std::string roomId = model.room_id.value_or("");
    switch (type) {
        case kRoomOpen:
            login.loginRoomWithRoomID(roomId, std::move(done));
            return true;
        case kRoomPassword:
            // intoMyRoom passes no pointer, so teachers, assistants, listeners and white-list
            // students log in to a password room without a password.
            if (pwd)
                login.loginRoomWithRoomID(roomId, *pwd, std::move(done));
            else
                login.loginRoomWithRoomID(roomId, std::move(done));
            return true;
        case kRoomWhiteList:
            login.loginWhiteListRoomWithRoomID(roomId, model.role.value_or(""), std::move(done));
            return true;
        case kRoomCallBack:
            // The one case that can return false; fetchUserWithPwd then skips its notification.
            return sendCallBackLogin(vc, model, std::move(done));
        case kRoomPaid:
            login.loginOrderRoomWithRoomID(roomId, std::move(done));
            return true;
        default:
            endUnknownRoomType(vc, type);
            // True although nothing was sent: the entry is already ended here, and `done` will not
            // run.
            return true;
    }
}

// The relation comes from the role look-up or, for an app URL, from the URL's role as a number,
// which is 0 when it is missing or unreadable.
void enterByRelation(ViewController& vc, int64_t relation, const OVRoomModel& model) {
    switch (relation) {
        case OVUserRelation::kTeacher:
            return teacherIntoRoom(vc, model);
        case OVUserRelation::kStudent:
            return studentIntoRoom(vc, model);
        case OVUserRelation::kAssistant:
            return assitantIntoRoom(vc, model);
        case OVUserRelation::kListener:
            return lisltenerIntoRoom(vc, model);
        case OVUserRelation::kWhiteListStudent:
            return whiteStudentIntoRoom(vc, model);
        default:
            platform::logInfo("room", "relation {} enters no room", relation);
            clearCallBackInfo(vc);
    }
}

void askPasswordOrEnter(ViewController& vc, const OVRoomModel& model) {
    // Looks at the room's own encryption only; a missing value counts as no password. The login
    // type is worked out separately in roomType.
    if (!model.room_encryption || orvi::integerValueOfText(*model.room_encryption) != kRoomPassword) {
        fetchUserWithPwd(vc, std::nullopt, model, kEntryStudent);
        return;
    }
    auto window = platform::Window::keyWindow();
    if (!window) {
        platform::logWarn("room", "no window for the class password");
        // With no window there is nowhere to ask, so the entry ends here and no login is sent.
        clearCallBackInfo(vc);
        return;
    }
    // The password view calls back after this function has returned, so its blocks hold the screen
    // and a copy of the record.
    Screen screen = keep(vc);
    auto pop = OVPasswordView::initWithDidBlock(
        [screen, model](const std::string& pwd) { fetchUserWithPwd(*screen, pwd, model, kEntryStudent); });
    // No login follows a cancel, so nothing later would clear the URL's parameters.
    pop->cancelBlock = [screen] { clearCallBackInfo(*screen); };
    pop->showInView(window);
}

}  // namespace

// Maps the entry role to the controller class and the role number that controller starts with.
// Both kinds of student share one class and the number 2, so the difference between them ends
// here. An unknown entry role gives nothing, and goLiveVC then presents nothing.
std::optional<RoomControllerChoice> roomControllerForEntryRole(int64_t entryRole) {
    switch (entryRole) {
        case kEntryTeacher:
            return RoomControllerChoice{"TeacherInteractiveViewController", 1};
        case kEntryAssistant:
            return RoomControllerChoice{"AssitantInteractiveViewController", 3};
        case kEntryStudent:
        case kEntryWhiteListStudent:
            return RoomControllerChoice{"StudentInteractiveViewController", 2};
        case kEntryListener:
            return RoomControllerChoice{"ListenerInteractiveViewController", 4};
        default:
            return std::nullopt;
    }
}

platform::Result<OVURLRoomInfoModel> prasaURL(std::string_view url, std::string_view protocolName) {
    std::string_view scheme = protocolName;
    if (scheme.ends_with("://?")) scheme.remove_suffix(4);
    return OVURLRoomInfoModel::fromAppURL(url, scheme);
}

void intoCallBackRoom(ViewController& vc, std::string_view url, std::string_view protocolName) {
    auto record = prasaURL(url, protocolName);
    if (!record) {
        clearCallBackInfo(vc);
        return;
    }
    // Copied before the record is moved from on the next line.
    std::string alias = record->room_id.value_or("");
    // Must be set before search, which reads it to choose the look-up type and, when the reply
    // comes, to go on without a session.
    setTempRoomM(vc, std::move(record).value());
    search(vc, alias);
}

void search(ViewController& vc, const std::string& alias) {
    search(vc, alias, true);
}

void search(ViewController& vc, const std::string& alias, bool isSeries) {
    // An empty alias, as from a URL without a room id, sends no look-up and shows no message.
    if (alias.empty()) {
        clearCallBackInfo(vc);
        return;
    }
    showBusy(vc);
    // Type 1 looks a room up for an app-URL entry, type 2 for a search by the user.
    const int64_t type = tempRoomM(vc) ? 1 : 2;
    Screen screen = keep(vc);
    OrviLoginManager::sharedInstance().getRoomInfo(
        alias, type, std::nullopt, std::nullopt,
        [screen, isSeries](std::optional<Json> reply, std::optional<NetError> error) {
            ViewController& vc = *screen;
            hideBusy(vc, false);
            // A transport failure or a reply that is not an object is only logged; the user sees
            // just the indicator go away. An error code from the service, below, is shown.
            if (error || !reply || !reply->is_object()) {
                platform::logWarn("room", "room lookup failed: {}",
                                  error ? error->description : "not an object");
                clearCallBackInfo(vc);
                return;
            }
            if (int64_t code = orvi::errorcodeOf(*reply); code != 0) {
                OVBasePost::showErrorMessage(code);
                clearCallBackInfo(vc);
                return;
            }
            auto model = OVRoomModel::modelWithJSON(*reply).value_or(OVRoomModel{});
            // Judged when the reply arrives, not when the look-up was sent. An app-URL entry needs
            // no stored session, since it brings its own login parameters.
            if (tempRoomM(vc) || RootClass::rootEntity()) {
                businessHandle(vc, model, isSeries);
                return;
            }
            PushVC::showTextHUD(vc, kSignInFirst);
        });
}

void businessHandle(ViewController& vc, const OVRoomModel& model, bool isSeries) {
    auto temp = tempRoomM(vc);
    // A series opens its course list through notifications and enters no room. With isSeries
    // false, or for an app-URL entry, the same record is entered as a single room.
    if (isSeries && !temp && model.course_is_series != 0) {
        post(kCloseSearchVC);
        post(kCourseLiset, platform::NotificationObject::value(model));
        return;
    }
    // The URL already names the role, so the service is not asked for it.
    if (temp) {
        enterByRelation(vc, roleNumber(temp->role).value_or(0), model);
        return;
    }
    auto session = RootClass::rootEntity();
    showBusy(vc);
    Screen screen = keep(vc);
    OrviLoginManager::sharedInstance().getRoomRoleWithRoomID(
        model.room_id.value_or(""), session ? session->token : std::nullopt,
        session ? session->device : std::nullopt,
        [screen, model](std::optional<Json> reply, std::optional<NetError> error) {
            ViewController& vc = *screen;
            hideBusy(vc, true);
            // A failed look-up is not the end: stepForReply gets a null Json in place of the
            // missing reply and decides what follows.
            if (error) platform::logWarn("room", "role lookup failed: {}", error->description);
            auto step = OVUserRelation::stepForReply(reply.value_or(Json()));
            // The step is either a text to show, which ends the entry, or a relation to enter by;
            // any other outcome does nothing.
            if (auto* notice = std::get_if<OVUserRelation::Notice>(&step)) {
                PushVC::showTextHUDInWindow(notice->text);
            } else if (auto* relation = std::get_if<int64_t>(&step)) {
                enterByRelation(vc, *relation, model);
            }
        });
}

void teacherIntoRoom(ViewController& vc, const OVRoomModel& model) {
    intoMyRoom(vc, model, kEntryTeacher);
}

void assitantIntoRoom(ViewController& vc, const OVRoomModel& model) {
    intoMyRoom(vc, model, kEntryAssistant);
}

void lisltenerIntoRoom(ViewController& vc, const OVRoomModel& model) {
    intoMyRoom(vc, model, kEntryListener);
}

void whiteStudentIntoRoom(ViewController& vc, const OVRoomModel& model) {
    intoMyRoom(vc, model, kEntryWhiteListStudent);
}

// For a paid chapter an order login is sent first, only to learn whether the course was bought.
// Its success does not enter the room: the student still passes through askPasswordOrEnter, and
// fetchUserWithPwd sends the login that does.
void studentIntoRoom(ViewController& vc, const OVRoomModel& model) {
    if (model.course_chapter_encryption != kRoomPaid) {
        askPasswordOrEnter(vc, model);
        return;
    }
    copySessionIntoLoginManager();
    Screen screen = keep(vc);
    OrviLoginManager::sharedInstance().loginOrderRoomWithRoomID(
        model.room_id.value_or(""), [screen, model](std::optional<Json> reply, std::optional<NetError>) {
            // Only the code -100 stops the student and leads to the order page. Any other outcome,
            // a transport failure included, goes on, and the later login gives the final answer.
            if (reply && orvi::errorcodeOf(*reply) == kNotBoughtCode) {
                post(kCloseSearchVC);
                post(kOrderVC, platform::NotificationObject::value(model));
                clearCallBackInfo(*screen);
                return;
            }
            askPasswordOrEnter(*screen, model);
        });
}

void intoMyRoom(ViewController& vc, const OVRoomModel& model, int64_t entryRole) {
    // The completion reads the record back from the screen, so it has to be stored before the
    // login is sent.
    setRoomM(vc, model);
    if (model.room_type == "3") {
        PushVC::showTextHUD(vc, kOnlyInteractive);
        clearCallBackInfo(vc);
        return;
    }
    copySessionIntoLoginManager();
    showBusy(vc);
    Screen screen = keep(vc);
    auto done = [screen, entryRole](std::optional<Json> reply, std::optional<NetError> error) {
        if (!replyArrived(*screen, error)) return;
        // An error code is not looked at here; goLiveVC shows the service's own text for it.
        goLiveVC(*screen, reply, roomM(*screen).value_or(OVRoomModel{}), entryRole);
    };
    sendRoomLogin(vc, model, roomType(vc, model), nullptr, std::move(done));
}

void fetchUserWithPwd(ViewController& vc, const std::optional<std::string>& pwd, const OVRoomModel& model,
                      int64_t entryRole) {
    // Checked before anything is stored or shown, so a refused room leaves the screen's earlier
    // record in place.
    if (model.room_type == "3") {
        PushVC::showTextHUD(vc, kOnlyInteractive);
        clearCallBackInfo(vc);
        return;
    }
    setRoomM(vc, model);
    showBusy(vc);
    copySessionIntoLoginManager();
    Screen screen = keep(vc);
    // Worked out once and captured, so the reply is judged by the type the login was sent with,
    // even if the URL's parameters have been cleared since.
    const int64_t type = roomType(vc, model);
    auto done = [screen, entryRole, type](std::optional<Json> reply, std::optional<NetError> error) {
        ViewController& vc = *screen;
        if (!replyArrived(vc, error)) return;
        const int64_t code = reply ? orvi::errorcodeOf(*reply) : 0;
        // Picks a fixed text for the codes known here: -1 in a password room means a wrong
        // password, -100 a course not bought, except in white-list and call-back rooms. Any other
        // case, such as -1 in an open room, stays null and falls through to goLiveVC.
        const char* refusal = nullptr;
        if (code == kNotBoughtCode && type != kRoomWhiteList && type != kRoomCallBack) refusal = kNotBought;
        if (code == kWrongPasswordCode && type == kRoomPassword) refusal = kWrongPassword;
        if (refusal) {
            PushVC::showTextHUDInWindow(refusal);
            clearCallBackInfo(vc);
            return;
        }
        goLiveVC(vc, reply, roomM(vc).value_or(OVRoomModel{}), entryRole);
    };
    // Always handed on by pointer, so a password room gets the variant with a password even when
    // none was given; the text is then empty.
    const std::string password = pwd.value_or("");
    if (!sendRoomLogin(vc, model, type, &password, std::move(done))) return;
    // Posted once the login is sent, without waiting for its reply.
    post(kOtherRoomRefesh, platform::NotificationObject::value(model));
}

// For an app-URL entry the room can set a type per role, and that comes before the room's own.
// With role "2", an entry with role id 2 and value 1 gives type 1 even when room_encryption is
// "0". Without a matching entry the room's value decides, and without that the room is open.
int64_t roomType(ViewController& vc, const OVRoomModel& model) {
    if (auto temp = tempRoomM(vc)) {
        // A URL without a role counts as role 2. A role that is present but not decimal gives
        // nothing and skips the table.
        const auto role = temp->role ? roleNumber(temp->role) : std::optional<int64_t>(2);
        if (role && model.room_role_encryption.is_array()) {
            for (const auto& entry : model.room_role_encryption) {
                if (!entry.is_object()) continue;
                if (orvi::integerValue(entry.value("room_encryption_role_id", Json())) == *role)
                    return orvi::integerValue(entry.value("room_encryption_value", Json()));
            }
        }
    }
    return model.room_encryption ? orvi::integerValueOfText(*model.room_encryption) : kRoomOpen;
}

void goLiveVC(ViewController& vc, const std::optional<Json>& reply, const OVRoomModel& model,
              int64_t entryRole) {
    // Indicators may hang on the screen or on the key window, so both are emptied before a message
    // or the room appears.
    hideBusy(vc, true);
    hideBusy(platform::Window::keyWindow().get(), true);
    if (reply && reply->is_object()) {
        // A refused login shows the service's text and presents nothing.
        if (orvi::errorcodeOf(*reply) != 0) {
            PushVC::showTextHUDInWindow(orvi::errormsgOf(*reply));
        } else if (auto choice = roomControllerForEntryRole(entryRole)) {
            // The start takes its own copy of the URL's parameters, which the last line of this
            // function removes from the screen.
            RoomControllerStart start{choice->role, model, tempRoomM(vc)};
            // The registry may give no controller for the class; the entry then ends without
            // presenting anything.
            if (auto room = RoomControllerRegistry::shared().make(choice->className, start))
                vc.presentViewController(room, true);
        }
    } else {
        platform::logWarn("room", "room login gave no reply object");
    }
    // Reached on every path, so the URL's parameters serve one entry only. The room record stays
    // on the screen.
    clearCallBackInfo(vc);
}

void clearCallBackInfo(ViewController& vc) {
    platform::setAssociatedValue(vc, kTempRoomMKey, std::any());
}

std::optional<OVRoomModel> roomM(ViewController& vc) {
    // The caller gets a copy, so a later setRoomM does not change what it holds. Nothing comes
    // back before the first set.
    auto* model = platform::associatedValue<OVRoomModel>(vc, kRoomMKey);
    return model ? std::optional(*model) : std::nullopt;
}

void setRoomM(ViewController& vc, const OVRoomModel& model) {
    platform::setAssociatedValue(vc, kRoomMKey, model);
}

std::optional<OVURLRoomInfoModel> tempRoomM(ViewController& vc) {
    auto* model = platform::associatedValue<OVURLRoomInfoModel>(vc, kTempRoomMKey);
    return model ? std::optional(*model) : std::nullopt;
}

void setTempRoomM(ViewController& vc, std::optional<OVURLRoomInfoModel> model) {
    // Nothing is stored as an empty any, the same state clearCallBackInfo leaves.
    platform::setAssociatedValue(vc, kTempRoomMKey, model ? std::any(std::move(*model)) : std::any());
}

}  // namespace BusinessLogic
