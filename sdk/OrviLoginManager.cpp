/*
 * Builds the request body for each sign-in, sign-out and room call, posts it through BasePost and
 * keeps the signed-in identity. An accepted sign-in fills the token and user record, keptIdentity
 * adds the token and device to the room logins that need them, and sign-out empties all three. The
 * role, room info and call-back calls take their identity from arguments instead. mu_ guards the
 * kept fields and is not held while a caller's block runs, so a block may use the accessors.
 */
#include "sdk/OrviLoginManager.h"

#include "platform/core/Log.h"
#include "sdk/NSObject+ParserModel.h"
#include "sdk/OVApiManager.h"
#include "sdk/v3/manager/ResponseUtils.h"

#include <charconv>

namespace {

constexpr const char* kOrviLoginManagerTag = "OrviLoginManager";

// The room id as an integer: its leading decimal number, 0 when there is none.
int64_t roomNumber(const std::string& roomId) {
    // from_chars leaves this 0 when it finds no number or one too large for int64_t. "12ab" gives
    // 12 and "ab12" gives 0; a leading space or plus sign also gives 0, because from_chars skips
    // neither.
    int64_t value = 0;
    std::from_chars(roomId.data(), roomId.data() + roomId.size(), value);
    return value;
}

// A sign-in is taken only from a reply whose "errorcode" is the integer 0 (D12): a missing, null or
// text code would otherwise keep an empty token and an empty user as a session.
bool signInAccepted(const platform::Json& reply) {
    if (!reply.is_object()) return false;
    const auto code = reply.find("errorcode");
    // The end check must come first, as the iterator is dereferenced after it. The type check
    // refuses 0.0 and "0" as well as null, and it keeps get from being called on a value of
    // another type.
    return code != reply.end() && code->is_number_integer() && code->get<int64_t>() == 0;
}

}  // namespace

platform::OpStatus OrviLoginManager::signInStatus(const std::optional<platform::Json>& reply,
                                                  const std::optional<platform::NetError>& error) {
    using platform::OpStatus;
    // A transport error is reported ahead of anything in the reply. Description "timed out" with
    // detail "after 10 s" reads "timed out (after 10 s)"; an empty detail adds no brackets.
    if (error) {
        // The transport's cause (refused, timed out, unknown host, TLS …) and curl's detail.
        return OpStatus::failure(error->description +
                                 (error->detail.empty() ? "" : " (" + error->detail + ")"));
    }
    if (!reply || !reply->is_object()) return OpStatus::failure("the reply is not a JSON object");
    // Only a missing or non-integer code returns from this branch. An integer other than 0 falls
    // through to the next check, which can then quote the service's own message.
    if (!signInAccepted(*reply)) {
        const auto code = reply->find("errorcode");
        if (code == reply->end() || !code->is_number_integer())
            return OpStatus::failure(
                "the reply has no whole-number errorcode: " +
                (code != reply->end() ? platform::dumpJson(*code) : std::string("none")));
    }
    if (const auto code = ResponseUtils::getCode(reply); code != 0) {
        // The message is dumped as JSON whatever its type, so an errormsg that is not a text can
        // still be shown.
        const auto message = reply->find("errormsg");
        return OpStatus::failure("the service refused it: " +
                                 (message != reply->end() ? platform::dumpJson(*message) : "no errormsg") +
                                 " (errorcode " + std::to_string(code) + ")");
    }
    return OpStatus::success();
}

OrviLoginManager& OrviLoginManager::sharedInstance() {
    // Never deleted, so the reply handlers below can capture this without keeping the object alive
    // themselves.
    static OrviLoginManager* instance = new OrviLoginManager();
    return *instance;
}

std::optional<std::string> OrviLoginManager::device() const {
    std::lock_guard lock(mu_);
    return device_;
}

void OrviLoginManager::setDevice(std::optional<std::string> device) {
    std::lock_guard lock(mu_);
    device_ = std::move(device);
}

std::optional<std::string> OrviLoginManager::token() const {
    std::lock_guard lock(mu_);
    return token_;
}

void OrviLoginManager::setToken(std::optional<std::string> token) {
    std::lock_guard lock(mu_);
    token_ = std::move(token);
}

std::optional<OrviSysUserModel> OrviLoginManager::orviUserModel() const {
    std::lock_guard lock(mu_);
    return orviUserModel_;
}

void OrviLoginManager::setOrviUserModel(std::optional<OrviSysUserModel> model) {
    std::lock_guard lock(mu_);
    orviUserModel_ = std::move(model);
}

void OrviLoginManager::loginOrviUserSystem(const std::string& phone, const std::string& pwd,
                                           const std::string& device, Block block) {
    // Kept before the request is sent, whatever its outcome: a refused sign-in leaves the new
    // device in place beside the earlier token and user record.
    setDevice(device);
    platform::Json body = {{"user_phone_num", phone}, {"user_password", pwd}, {"user_device", device}};
    const std::string url = OVApiManager::sharedInstance().userLoginURL();
    BasePost::sessionPostWithBaseURL(
        url, body,
        [this, block, url](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
            // The status serves the log only; whether the session is kept is decided by
            // signInAccepted below. The password is not part of the logged text.
            if (const auto status = signInStatus(reply, error); !status.ok())
                platform::logWarn(kOrviLoginManagerTag, "the sign-in at {} failed: {}", url, status.text());
            if (reply && signInAccepted(*reply)) {
                // The token and record change under one lock. The lock ends with this branch,
                // before the block is called, because mu_ is not recursive and the block may call
                // token() or orviUserModel().
                std::lock_guard lock(mu_);
                auto token = reply->find("token");
                // An accepted reply whose token is missing or not a text stores the empty text, so
                // token() then returns a value rather than nothing.
                token_ = token != reply->end() && token->is_string()
                             ? std::optional(token->get<std::string>())
                             : std::optional<std::string>("");
                auto user = reply->find("user");
                // A missing "user" is read as an empty object, so under ParserModel's policy the
                // record's fields get their empty values instead of staying absent.
                orviUserModel_ = ParserModel::parser<OrviSysUserModel>(
                    user != reply->end() ? *user : platform::Json::object());
            }
            // Comes last because it moves the reply away, and the steps above still read from it.
            // The block is called for failures too.
            if (block) block(std::move(reply), std::move(error));
        });
}

void OrviLoginManager::logoutOrviUserSystem(const std::optional<std::string>& device,
                                            const std::optional<std::string>& token, Block block) {
    // The identity sent is the one passed in, not the kept one; an absent token or device goes out
    // as the empty text.
    platform::Json body = {{"user_token", token.value_or("")}, {"user_device", device.value_or("")}};
    BasePost::sessionPostWithBaseURL(
        OVApiManager::sharedInstance().userLogoutURL(), body,
        [this, block](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
            // The block runs before the fields are cleared, so it can still read the kept token,
            // device and user. The lock is taken only afterwards, since an accessor called from
            // the block would otherwise deadlock.
            if (block) block(std::move(reply), std::move(error));
            std::lock_guard lock(mu_);
            device_.reset();
            token_.reset();
            orviUserModel_.reset();
        });
}

void OrviLoginManager::getRoomRoleWithRoomID(const std::string& roomId,
                                             const std::optional<std::string>& token,
                                             const std::optional<std::string>& device, Block block) {
    // The room id is sent as the text given here, while the room logins that send
    // course_chapter_id convert it with roomNumber.
    platform::Json body = {{"course_chapter_id", roomId},
                           {"user_device", device.value_or("")},
                           {"user_token", token.value_or("")}};
    BasePost::sessionPostWithBaseURL(OVApiManager::sharedInstance().getUserRoleURL(), body, std::move(block));
}

void OrviLoginManager::getRoomInfo(const std::string& alias, int64_t type,
                                   const std::optional<std::string>& device,
                                   const std::optional<std::string>& token, Block block) {
    platform::Json body = {{"course_chapter_alias", alias},
                           {"request_type", type},
                           {"user_device", device.value_or("")},
                           {"user_token", token.value_or("")}};
    BasePost::sessionPostWithBaseURL(OVApiManager::sharedInstance().roomInfoURL(), body, std::move(block));
}

void OrviLoginManager::getRoomInfo(const std::string& alias, Block block) {
    // The short form asks with request type 2 and no identity, so user_device and user_token are
    // sent as empty texts.
    getRoomInfo(alias, 2, std::nullopt, std::nullopt, std::move(block));
}

platform::Json OrviLoginManager::keptIdentity(platform::Json body) const {
    std::lock_guard lock(mu_);
    // Works on its own copy of the body and overwrites either key if present. Token and device are
    // read under one lock, so a sign-out cannot clear one between the two reads. Before any
    // sign-in both are empty texts.
    body["user_token"] = token_.value_or("");
    body["user_device"] = device_.value_or("");
    return body;
}

void OrviLoginManager::loginRoomWithRoomID(const std::string& roomId, Block block) {
    // The converted id means "12ab" is sent as the number 12, and an id without leading digits as
    // 0.
    auto body = keptIdentity({{"course_chapter_id", roomNumber(roomId)}, {"encryption", 0}});
    BasePost::sessionPostWithBaseURL(OVApiManager::sharedInstance().roomLoginURL(), body, std::move(block));
}

void OrviLoginManager::loginRoomWithRoomID(const std::string& roomId, const std::string& pwd, Block block) {
    auto body = keptIdentity({{"course_chapter_id", roomNumber(roomId)}, {"encryption", 1}, {"pwd", pwd}});
    BasePost::sessionPostWithBaseURL(OVApiManager::sharedInstance().roomLoginURL(), body, std::move(block));
}

void OrviLoginManager::loginWhiteListRoomWithRoomID(const std::string& roomId, const std::string& /*role*/,
                                                    Block block) {
    // This login differs from the others in its body: the id goes under course_id as unconverted
    // text, and the encryption code is the text "2", not a number. The role is not sent.
    auto body = keptIdentity({{"course_id", roomId}, {"encryption", "2"}});
    BasePost::sessionPostWithBaseURL(OVApiManager::sharedInstance().roomLoginURL(), body, std::move(block));
}

void OrviLoginManager::loginCallBackRoomWithRoomID(const std::string& roomId, const std::string& loginId,
                                                   const std::string& nickName, const std::string& token,
                                                   int32_t role, Block block) {
    // The kept identity is left out: the caller's token goes under "token", not "user_token", and
    // no device is sent. A kept sign-in is neither used nor changed.
    platform::Json body = {{"encryption", 3},      {"room_id", roomId}, {"login_id", loginId},
                           {"nickname", nickName}, {"token", token},    {"role", role}};
    BasePost::sessionPostWithBaseURL(OVApiManager::sharedInstance().roomLoginCallbackURL(), body,
                                     std::move(block));
}

void OrviLoginManager::loginOrderRoomWithRoomID(const std::string& roomId, Block block) {
    // Same body as the open room login except for the code 4.
    auto body = keptIdentity({{"course_chapter_id", roomNumber(roomId)}, {"encryption", 4}});
    BasePost::sessionPostWithBaseURL(OVApiManager::sharedInstance().roomLoginURL(), body, std::move(block));
}

void OrviLoginManager::resetForTesting() {
    // Brings the shared instance back to its initial state, with all three fields absent. A
    // sign-in reply that arrives later can fill the token and record again.
    std::lock_guard lock(mu_);
    device_.reset();
    token_.reset();
    orviUserModel_.reset();
}
