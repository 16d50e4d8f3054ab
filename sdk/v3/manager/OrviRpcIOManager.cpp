#include "sdk/v3/manager/OrviRpcIOManager.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "sdk/JsonUtils.h"
#include "sdk/NSObject+ParserModel.h"
#include "sdk/OVApiManager.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKFLog.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/NSObject+BasePost.h"
#include "sdk/v3/manager/ResponseUtils.h"
#include "sdk/v3/manager/RoomCalls.h"
#include "sdk/v3/manager/UserManagerDelegate.h"

#include <fmt/format.h>
#include <mutex>

namespace {
constexpr const char* kOrviRpcIOManagerTag = "OrviRpcIOManager";
constexpr int32_t kTeacher = 1;

using Action = OrviRpcIOManager::Action;
using Route = OrviRpcIOManager::Route;

// A JSON text made with the SDK's dictionary-to-JSON helper ("" when it cannot be written).
std::string jsonText(const platform::Json& value) {
    return ParserModel::dicToJsonString(value).value_or("");
}

// "user_id" of a member's user_extend as it stands there ("" when absent), and as text.
platform::Json userIdOf(const User& user) {
    auto value = JsonUtils::getDictionaryByJsonString(user.user_extend);
    if (!value || !value->is_object() || !value->contains("user_id") || (*value)["user_id"].is_null())
        return "";
    return (*value)["user_id"];
}
std::string text(const platform::Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// A flag of a privilege object, or of a JSON text holding one: a number, or a text of a number.
bool privilegeFlag(const platform::Json& privilege, const char* key) {
    platform::Json object = privilege;
    if (object.is_string())
        object = JsonUtils::getDictionaryByJsonString(object.get<std::string>()).value_or(platform::Json());
    if (!object.is_object() || !object.contains(key)) return false;
    const auto& v = object[key];
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_string()) {
        try {
            return std::stod(v.get<std::string>()) != 0;
        } catch (...) {
            return false;
        }
    }
    return false;
}
}  // namespace

std::optional<Route> OrviRpcIOManager::route(int64_t type, int32_t ownRole, bool messageIsOwnSession) {
    const bool teacher = ownRole == kTeacher;
    switch (type) {
        case kHandsUp:
            return Route{Action::HandsUp, 1};
        case kHandsDown:
            return Route{Action::HandsUp, 0};
        case kOnStage:
        case kOffStage:
            if (teacher || !messageIsOwnSession) return std::nullopt;
            return Route{Action::OnStage, type == kOnStage ? 1 : 0};
        case kOnStageError:
            return Route{Action::OnStageError};
        case kKick:
            if (teacher) return std::nullopt;
            return Route{Action::Kick};
        case kAllBan:
            return Route{Action::AllBan};
        case kUserOut:
            return Route{Action::UserOut};
        case kLotterShow:
            return Route{Action::Lotter, 0};
        case kLotterDraw:
            return Route{Action::Lotter, 1};
        case kLotterClose:
            return Route{Action::Lotter, 2};
        case kStageSnapshotOn:
            return Route{Action::OnStageSnapShot, 1};
        case kStageSnapshotOff:
            return Route{Action::OnStageSnapShot, 0};
        case kFilePageChange:
            return Route{Action::FilePageChange};
        case kFileAction:
            return Route{Action::FileAction};
        case kCountDownStart:
            return Route{Action::CountDown, 1};
        case kCountDownStop:
            return Route{Action::CountDown, 0};
        case kVideoSnapShot:
            return Route{Action::VideoSnapShot};
        case kAnswerData:
            return Route{Action::AnswerData};
        case kAnswerClose:
            return Route{Action::AnswerClose};
        case kAudioAllBan:
            return Route{Action::AudioAllBan};
        case kFileSnapShot:
            return Route{Action::FileSnapShot};
        default:
            return Route{Action::CustemDefine};
    }
}

bool OrviRpcIOManager::isPrivileged(int64_t type) {
    switch (type) {
        case kOnStage:
        case kOffStage:
        case kKick:
        case kAllBan:
        case kLotterShow:
        case kLotterDraw:
        case kLotterClose:
        case kStageSnapshotOn:
        case kStageSnapshotOff:
        case kFilePageChange:
        case kCountDownStart:
        case kCountDownStop:
        case kVideoSnapShot:
        case kAnswerClose:
        case kAudioAllBan:
        case kFileSnapShot:
        case kFileAction:
            return true;
        default:
            return false;
    }
}

namespace {
std::mutex roomRolesMu;
std::map<std::string, int32_t> roomRoles;

bool isCommandingRole(int32_t role) {
    return role == 1 || role == 3 || role == 6;
}
}  // namespace

void OrviRpcIOManager::setRoomRoles(std::map<std::string, int32_t> roles) {
    std::lock_guard lock(roomRolesMu);
    roomRoles = std::move(roles);
}

int32_t OrviRpcIOManager::commandingRole(const OrviUser& member) {
    std::lock_guard lock(roomRolesMu);
    if (roomRoles.empty()) return member.role;
    if (auto it = roomRoles.find(member.user_id); it != roomRoles.end() && !member.user_id.empty())
        return it->second;
    return isCommandingRole(member.role) ? 2 : member.role;
}

bool OrviRpcIOManager::commands(const std::optional<OrviUser>& member) {
    return member && isCommandingRole(commandingRole(*member));
}

bool OrviRpcIOManager::senderMayCommand(int64_t type, const std::optional<OrviUser>& sender) {
    if (!isPrivileged(type)) return true;
    if (!sender) return false;
    if (isCommandingRole(commandingRole(*sender))) return true;
    return type == kFileAction && privilegeFlag(sender->privilege, "person_authorization");
}

void OrviRpcIOManager::deliver(OrviRpcIODelegate& d, const Route& r, const Rpc& rpc) {
    const bool flag = r.argument != 0;
    switch (r.action) {
        case Action::VideoSnapShot:
            return d.receiveRpcVideoSnapShot(rpc);
        case Action::FileSnapShot:
            return d.receiveRpcFileSnapShot(rpc);
        case Action::FileAction:
            return d.receiveRpcFileAction(rpc);
        case Action::FilePageChange:
            return d.receiveRpcFilePageChange(rpc);
        case Action::AllBan:
            return d.receiveRpcAllBan(rpc);
        case Action::OnStage:
            return d.receiveRpcOnStage(rpc, flag);
        case Action::OnStageError:
            return d.receiveRpcOnStageError(rpc);
        case Action::OnStageSnapShot:
            return d.receiveRpcOnStageSnapShot(rpc, flag);
        case Action::AudioAllBan:
            return d.receiveRpcAudioAllBan(rpc);
        case Action::HandsUp:
            return d.receiveRpcHandsUp(rpc, flag);
        case Action::CountDown:
            return d.receiveRpcCountDown(rpc, flag);
        case Action::AnswerData:
            return d.receiveRpcAnswerData(rpc);
        case Action::AnswerClose:
            return d.receiveRpcAnswerClose(rpc);
        case Action::Lotter:
            return d.receiveRpcLotter(rpc, r.argument);
        case Action::Kick:
            return d.receiveRpcKick(rpc);
        case Action::UserOut:
            return d.receiveRpcUserOut(rpc);
        case Action::CustemDefine:
            return d.reciveRpcCustemDefine(rpc);
    }
}

std::shared_ptr<OrviRpcIOManager> OrviRpcIOManager::sharedInstance() {
    static const std::shared_ptr<OrviRpcIOManager> instance = [] {
        std::shared_ptr<OrviRpcIOManager> made(new OrviRpcIOManager());
        if (auto rpcs = OrviSDKManager::getRpcManager()) rpcs->addDelegate(made);
        return made;
    }();
    return instance;
}

void OrviRpcIOManager::setDelegate(std::weak_ptr<OrviRpcIODelegate> delegate) {
    std::lock_guard lock(mu_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<OrviRpcIODelegate> OrviRpcIOManager::delegate() const {
    std::lock_guard lock(mu_);
    return delegate_.lock();
}

// ---- sending ----

void OrviRpcIOManager::send(bool unicast, const std::optional<std::string>& sessionId, int32_t type,
                            const std::optional<std::string>& message,
                            const std::optional<std::string>& snapshot, std::shared_ptr<Receipt<>> receipt) {
    if (snapshot) {
        std::lock_guard lock(recordsMu_);
        ownRecords_[*snapshot] = OwnRecord{type, message.value_or(""), ++recordsStored_};
    }
    platform::dispatchMain([unicast, sessionId, type, message, snapshot,
                            receipt = std::move(receipt)]() mutable {
        auto users = OrviSDKManager::getUserManager();
        auto rpcs = OrviSDKManager::getRpcManager();
        if (!users || !users->isLogin() || !rpcs) {
            platform::logWarn(kOrviRpcIOManagerTag, "发送信领失败，没登陆或者掉线");
            // The caller's failure branch runs, so a command sent while the link is down
            // ends rather than waiting for an answer that never comes.
            if (receipt)
                receipt->onError(OrviSDK::formatOperationError(OrviSDK::errorMessage(orvi::kNotConnected)));
            return;
        }
        if (unicast) {
            rpcs->sendUnicastRpc(message.value_or(""), snapshot, type, 0, sessionId.value_or(""),
                                 std::move(receipt));
        } else {
            rpcs->sendBroadcastRpc(message.value_or(""), snapshot, type, 0, std::move(receipt));
        }
    });
}

void OrviRpcIOManager::sendRPC(int32_t type, const std::optional<std::string>& message,
                               std::shared_ptr<Receipt<>> receipt) {
    send(false, std::nullopt, type, message, std::nullopt, std::move(receipt));
}

void OrviRpcIOManager::sendRPC(int32_t type, const std::optional<std::string>& message,
                               const std::optional<std::string>& snapshot,
                               std::shared_ptr<Receipt<>> receipt) {
    send(false, std::nullopt, type, message, snapshot, std::move(receipt));
}

void OrviRpcIOManager::sendSessionId(const std::optional<std::string>& sessionId, int32_t type,
                                     const std::optional<std::string>& message,
                                     const std::optional<std::string>& snapshot,
                                     std::shared_ptr<Receipt<>> receipt) {
    send(true, sessionId, type, message, snapshot, std::move(receipt));
}

void OrviRpcIOManager::sendRpcUpdateFileSnapShot(const std::string& message,
                                                 const std::optional<std::string>& snapshot,
                                                 std::shared_ptr<Receipt<>> receipt) {
    sendRPC(kFileSnapShot, message, snapshot, std::move(receipt));
}

void OrviRpcIOManager::sendRpcUpdateVideoSnapShot(const std::string& message,
                                                  const std::optional<std::string>& snapshot,
                                                  std::shared_ptr<Receipt<>> receipt) {
    sendRPC(kVideoSnapShot, message, snapshot, std::move(receipt));
}

void OrviRpcIOManager::sendRpcFilePageChange(const std::string& message,
                                             const std::optional<std::string>& snapshot,
                                             std::shared_ptr<Receipt<>> receipt) {
    sendRPC(kFilePageChange, message, snapshot, std::move(receipt));
}

void OrviRpcIOManager::sendRpcFileAction(const std::string& message, const std::optional<std::string>&,
                                         std::shared_ptr<Receipt<>> receipt) {
    if (auto rpcs = OrviSDKManager::getRpcManager())
        rpcs->sendBroadcastRpcWithSocket(message, kFileAction, 0, std::move(receipt));
}

void OrviRpcIOManager::sendRpcOnStageError(const std::string& message, std::shared_ptr<Receipt<>> receipt) {
    sendRPC(kOnStageError, message, std::move(receipt));
}

void OrviRpcIOManager::sendRpcUserOutWithReceiptDelegate(std::shared_ptr<Receipt<>> receipt) {
    sendRPC(kUserOut, std::string(), std::move(receipt));
}

void OrviRpcIOManager::sendRpcKick(const User& user, std::shared_ptr<Receipt<>> receipt) {
    sendSessionId(user.session_id, kKick, std::string(), std::nullopt, std::move(receipt));
}

void OrviRpcIOManager::sendRpcHandsUp(bool up, std::shared_ptr<Receipt<>> receipt) {
    auto users = OrviSDKManager::getUserManager();
    if (!users) return;
    std::weak_ptr<OrviRpcIOManager> weak = weak_from_this();
    users->getSelfUser(Receipt<User>::init(
        [weak, up, receipt](const User& user) {
            if (auto self = weak.lock()) self->sendRPC(up ? kHandsUp : kHandsDown, user.session_id, receipt);
        },
        nullptr));
}

void OrviRpcIOManager::sendRpcOnStage(const std::optional<User>& user, bool on, const std::string& streamId,
                                      std::shared_ptr<Receipt<>> receipt) {
    if (on) {
        if (!user) return;
        const platform::Json userId = userIdOf(*user);
        sendRPC(kStageSnapshotOn, jsonText({{"user_id", userId}}), fmt::format("startSpeak_{}", text(userId)),
                receipt);
        sendRPC(kOnStage, user->session_id, std::move(receipt));
        return;
    }
    if (!user) {
        sendRPC(kOffStage, orvi::currentSessionId(), std::move(receipt));
        return;
    }
    sendRPC(kStageSnapshotOff, jsonText({{"user_id", userIdOf(*user)}, {"stream_id", streamId}}),
            fmt::format("stopSpeak_{}", streamId), receipt);
    sendRPC(kOffStage, user->session_id, std::move(receipt));
}

// The room-wide switches: the course action is posted first and the RPC sent only when it answered
// errorcode 0; the receipt then hears the RPC's outcome. A refused or failed course action reaches
// the receipt's error, so that the caller keeps its state.
void OrviRpcIOManager::courseAction(const std::string& roomId, const char* key, bool on,
                                    const std::optional<std::string>& loginId, int32_t type,
                                    std::shared_ptr<Receipt<>> receipt) {
    platform::Json body = {{"course_id", roomId},
                           {"flag_user", 0},
                           {"key", platform::Json::array({key})},
                           {"value", platform::Json::array({on ? 1 : 0})},
                           {"login_id", loginId.value_or("")}};
    std::weak_ptr<OrviRpcIOManager> weak = weak_from_this();
    std::string k = key;
    BasePost::sessionPostWithBaseURL(
        OVApiManager::sharedInstance().courseActionURL(), body,
        [weak, k, on, type, receipt](std::optional<platform::Json> result,
                                     std::optional<platform::NetError> error) {
            auto self = weak.lock();
            if (!self) return;
            if (!result || ResponseUtils::getCode(result) != 0) {
                platform::logWarn(kOrviRpcIOManagerTag, "course action {} refused or failed: no RPC", k);
                // A refusal hands over the reply, a failed post the SDK's HTTP error text.
                if (receipt) {
                    receipt->onError(result ? platform::dumpJson(*result)
                                            : OrviSDK::formatHttpError(OrviSDK::errorMessage(
                                                  error ? error->description : "no reply")));
                }
                return;
            }
            self->sendRPC(type, jsonText({{k, on ? 1 : 0}}), receipt);
        });
}

void OrviRpcIOManager::sendRpcAllBanWithRoomID(const std::string& roomId, bool ban,
                                               const std::optional<std::string>& loginId,
                                               std::shared_ptr<Receipt<>> receipt) {
    courseAction(roomId, "room_speak", ban, loginId, kAllBan, std::move(receipt));
}

void OrviRpcIOManager::sendRpcAudioAllBanWithRoomID(const std::string& roomId, bool ban,
                                                    const std::optional<std::string>& loginId,
                                                    std::shared_ptr<Receipt<>> receipt) {
    courseAction(roomId, "room_mute", ban, loginId, kAudioAllBan, std::move(receipt));
}

void OrviRpcIOManager::sendRpcOneBanWithRoomID(const std::string& roomId, bool ban,
                                               const std::string& targetUserId, BanBlock block) {
    platform::Json body = {{"course_id", roomId},
                           {"flag_user", 1},
                           {"key", platform::Json::array({"person_speak"})},
                           {"target_user_id", targetUserId},
                           {"value", platform::Json::array({ban ? 1 : 0})}};
    BasePost::sessionPostWithBaseURL(OVApiManager::sharedInstance().courseActionURL(), body,
                                     std::move(block));
}

void OrviRpcIOManager::onStageDeleteSnapshot(const std::string& userId, std::shared_ptr<Receipt<>> receipt) {
    deleteSnapshot(fmt::format("startSpeak_{}", userId), std::move(receipt));
}

void OrviRpcIOManager::downStageDeleteSnapshot(const std::string& streamId,
                                               std::shared_ptr<Receipt<>> receipt) {
    deleteSnapshot(fmt::format("stopSpeak_{}", streamId), std::move(receipt));
}

std::map<std::string, OrviRpcIOManager::OwnRecord> OrviRpcIOManager::ownRecords() const {
    std::lock_guard lock(recordsMu_);
    return ownRecords_;
}

void OrviRpcIOManager::forgetOwnRecords() {
    std::lock_guard lock(recordsMu_);
    ownRecords_.clear();
}

void OrviRpcIOManager::storeAgain(const std::string& name, int64_t type, const std::string& message,
                                  std::shared_ptr<Receipt<>> receipt) {
    send(true, orvi::currentSessionId(), static_cast<int32_t>(type), message, name, std::move(receipt));
}

void OrviRpcIOManager::deleteSnapshot(const std::optional<std::string>& name,
                                      std::shared_ptr<Receipt<>> receipt) {
    platform::logInfo(kOrviRpcIOManagerTag, "delete snapshot {}", name.value_or(""));
    if (name) {
        std::lock_guard lock(recordsMu_);
        ownRecords_.erase(*name);
    }
    if (auto rpcs = OrviSDKManager::getRpcManager()) rpcs->deleteSnapshot(name, std::move(receipt));
}

// ---- receiving ----

void OrviRpcIOManager::onRpcReceive(const Rpc& rpc) {
    platform::logInfo(kOrviRpcIOManagerTag, "onRpcReceive:{} type {}", rpc.message, rpc.type);
    auto users = OrviSDKManager::getUserManager();
    if (!users) return;
    // A record this client stored again for itself (storeAgain) commands nothing here.
    if (const std::string own = orvi::currentSessionId();
        !own.empty() && rpc.send_session_id == own && rpc.receive_session_id == own)
        return;
    // The own member from the list when it is there, so RPCs are routed in the order they came
    // with the room's other pushes (a member's leave, handled at once, never overtakes its RPC).
    if (const std::string own = orvi::currentSessionId(); !own.empty()) {
        for (const auto& member : users->getUserArr()) {
            if (member.session_id == own) return routeForSelf(rpc, member);
        }
    }
    std::weak_ptr<OrviRpcIOManager> weak = weak_from_this();
    users->getSelfUser(Receipt<User>::init(
        [weak, rpc](const User& own) {
            if (auto self = weak.lock()) self->routeForSelf(rpc, own);
        },
        [](const std::string&) {
            OrviSDKFLog::sharedInstance().Log(platform::Json("接收信令时获取自己用户信息失败"));
        }));
}

void OrviRpcIOManager::routeForSelf(const Rpc& rpc, const User& own) {
    const auto ownUser = OrviUser::fromUserExtend(own.user_extend);
    const int32_t ownRole = ownUser ? ownUser->role : 0;
    auto r = route(rpc.type, ownRole, rpc.message == orvi::currentSessionId());
    if (!r) return;
    if (!isPrivileged(rpc.type)) return deliverChecked(rpc, *r);

    auto users = OrviSDKManager::getUserManager();
    if (!users) return;
    // A listed sender is checked at once, so RPCs keep their order; another is looked up first.
    for (const auto& member : users->getUserArr()) {
        if (member.session_id == rpc.send_session_id) return commandIfAllowed(rpc, *r, member);
    }
    std::weak_ptr<OrviRpcIOManager> weak = weak_from_this();
    const Route checked = *r;
    users->getUser(rpc.send_session_id, Receipt<User>::init(
                                            [weak, rpc, checked](const User& sender) {
                                                if (auto self = weak.lock())
                                                    self->commandIfAllowed(rpc, checked, sender);
                                            },
                                            [rpc](const std::string& error) {
                                                platform::logWarn(
                                                    kOrviRpcIOManagerTag,
                                                    "RPC {} from unknown session {} refused: {}", rpc.type,
                                                    rpc.send_session_id, error);
                                            }));
}

void OrviRpcIOManager::commandIfAllowed(const Rpc& rpc, const Route& route, const User& sender) {
    auto user = OrviUser::fromUserExtend(sender.user_extend);
    if (!senderMayCommand(rpc.type, user)) {
        platform::logWarn(
            kOrviRpcIOManagerTag,
            "RPC {} from \"{}\" (session {}, role {}) refused: not a teacher, assistant or creator", rpc.type,
            user ? user->user_nickname : "", rpc.send_session_id, user ? commandingRole(*user) : 0);
        return;
    }
    deliverChecked(rpc, route);
}

void OrviRpcIOManager::deliverChecked(const Rpc& rpc, const Route& r) {
    if (auto d = delegate()) deliver(*d, r, rpc);
}
