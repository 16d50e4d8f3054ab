/*
 * Holds the signed-in session, keeps it in one archive file and carries out sign-in, sign-out and
 * profile changes against the service. A sign-in reply is mapped to the flat text fields, adepte
 * builds the user from them, and saveRoot writes the archive; later readers get the session back
 * through rootEntity. Apart from token, device and flag_password the flat fields are not archived,
 * so a loaded session has its account data in user. Sign-out removes the file, and a profile
 * change loads the stored session, alters one field and saves it again.
 */
#include "foundation/session/RootClass.h"

#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/records/OVUserExtendsModel.h"
#include "foundation/session/NSObject+Archive.h"
#include "foundation/tools/ModelMapping.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/web/ChromiumEngine.h"
#include "sdk/OrviLoginManager.h"

namespace {

constexpr std::string_view kRootClassTag = "RootClass";

// An absent text counts as 0, so a reply without "user_sex_id" gives a user whose userSex is 0.
int64_t integerOf(const std::optional<std::string>& text) {
    return text ? orvi::integerValueOfText(*text) : 0;
}

}  // namespace

// ---- Storage ------------------------------------------------------------------------------

std::optional<RootClass> RootClass::rootEntity() {
    return Archive::loadArchive<RootClass>(kArchiveName);
}

bool RootClass::saveRoot() const {
    auto saved = Archive::saveArchive(*this, kArchiveName);
    if (!saved) platform::logWarn(kRootClassTag, "session not saved: {}", saved.error());
    return saved.ok();
}

void RootClass::deleteRoot() {
    std::string path = Archive::archivePath(kArchiveName);
    // Having no archive is a normal state here, so it ends quietly instead of going on to a
    // removal.
    if (!platform::FileManager::fileExists(path)) return;
    auto removed = platform::FileManager::removeItem(path);
    if (!removed) platform::logWarn(kRootClassTag, "{}", removed.error());
}

// Builds the user from scratch, so a nested "user" record in the reply is replaced as a whole, not
// merged. The id texts become integers on the way, as "10001" becomes 10001.
void RootClass::adepte(RootClass& session) {
    OVUser user;
    user.userId = integerOf(session.user_id);
    user.userNickname = session.user_nickname;
    user.phoneNum = session.user_phone_num;
    user.userSex = integerOf(session.user_sex_id);
    user.userArea = integerOf(session.user_area_id);
    user.userAvatar = session.user_avatar_url;
    user.userBirthday = session.user_birthday;
    user.user_extends = session.user_extends;
    user.numType = integerOf(session.num_type);
    session.user = std::move(user);
}

std::optional<RootClass> RootClass::modelWithJSON(const platform::Json& reply) {
    return orvi::modelWithJSON<RootClass>(reply);
}

RootClass RootClass::initWithDictionary(const platform::Json& dictionary) {
    RootClass session;
    if (!dictionary.is_object()) return session;
    // The pointer refers into the dictionary and is null for an absent key as well as for a null
    // value.
    auto read = [&](const char* key) -> const platform::Json* {
        auto it = dictionary.find(key);
        return it == dictionary.end() || it->is_null() ? nullptr : &*it;
    };
    if (auto* v = read("token")) session.token = orvi::textValue(*v);
    if (auto* v = read("device")) session.device = orvi::textValue(*v);
    // A "user" that is present but not an object still gives a user, with every field at its
    // default.
    if (auto* v = read("user")) session.user = OVUser::initWithDictionary(*v);
    if (auto* v = read("flagPassword")) session.flag_password = orvi::textValue(*v);
    return session;
}

platform::Json RootClass::toDictionary() const {
    platform::Json out = platform::Json::object();
    if (token) out["token"] = *token;
    if (device) out["device"] = *device;
    if (user) out["user"] = user->toDictionary();
    if (flag_password) out["flagPassword"] = *flag_password;
    return out;
}

RootClass RootClass::copy() const {
    RootClass c;
    c.token = token;
    c.device = device;
    c.flag_password = flag_password;
    // The user's own copy() leaves out four fields, so saving a copied session can store less than
    // saving the original.
    if (user) c.user = user->copy();
    return c;
}

void RootClass::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeString(token, "token");
    coder.encodeString(device, "device");
    coder.encodeObject(user, "user");
    coder.encodeString(flag_password, "flagPassword");
}

void RootClass::initWithCoder(const platform::KeyedUnarchiver& coder) {
    token = coder.decodeString("token");
    device = coder.decodeString("device");
    user = coder.decodeObject<OVUser>("user");
    flag_password = coder.decodeString("flagPassword");
}

// ---- Account operations -------------------------------------------------------------------

void RootClass::sign(const std::string& phone, const std::string& pwd, const std::string& device,
                     const std::shared_ptr<platform::Button>& ctrlBtn, SignBlock block) {
    if (ctrlBtn) ctrlBtn->setEnabled(false);
    // A weak reference, so a call still running does not keep the button of a closed screen alive.
    std::weak_ptr<platform::Button> button = ctrlBtn;
    OrviLoginManager::sharedInstance().loginOrviUserSystem(
        phone, pwd, device,
        [device, button, block](std::optional<platform::Json> reply,
                                std::optional<platform::NetError> error) {
            auto finish = [&](std::optional<RootClass> session, std::optional<platform::NetError> err) {
                if (block) block(std::move(session), std::move(err));
            };
            // With neither reply nor error the caller gets (nothing, nothing), the same pair as
            // for a refusal.
            if (error || !reply) {
                finish(std::nullopt, std::move(error));
            } else if (!reply->is_object()) {
                // Neither a session nor a refusal: the caller hears of it as a failed request.
                platform::logWarn(kRootClassTag, "sign-in reply is not a JSON object");
                finish(std::nullopt, platform::NetError::make(platform::urlerror::CannotDecodeContentData,
                                                              "sign-in reply is not a JSON object"));
            } else if (!orvi::isAccepted(*reply)) {
                // Only the integer 0 signs in (D12): a missing, null or text code is a refusal.
                const std::string why = orvi::errormsgOf(*reply);
                PushVC::showMBProgressHUDInWindow(why.empty() ? "登录失败" : why);
                finish(std::nullopt, std::nullopt);
            } else {
                platform::logInfo(kRootClassTag, "{}", platform::jsonLogText(*reply));
                RootClass session = modelWithJSON(*reply).value_or(RootClass{});
                // The device of this call wins over one in the reply.
                session.device = device;
                // Must run before saveRoot: the archive takes user but not the flat fields it is
                // made from.
                adepte(session);
                auto& defaults = platform::UserDefaults::standardUserDefaults();
                // A reply without a phone number clears the saved one, so that of an earlier
                // account does not stay behind.
                if (session.user_phone_num) {
                    defaults.setObject(*session.user_phone_num, kPhoneNumKey);
                } else {
                    defaults.removeObjectForKey(kPhoneNumKey);
                }
                session.saveRoot();
                defaults.setBool(true, kFirstLoginKey);
                PushVC::showMBProgressHUDInWindow(platform::localizedString("登录成功"));
                finish(std::move(session), std::nullopt);
            }
            // Comes after every branch and after the caller's block, which therefore runs while
            // the button is still disabled.
            if (auto b = button.lock()) b->setEnabled(true);
        });
}

void RootClass::logout(LogoutBlock block) const {
    // Reply and error are both ignored: the archive is removed even when the service cannot be
    // reached.
    OrviLoginManager::sharedInstance().logoutOrviUserSystem(
        device, token, [block](std::optional<platform::Json>, std::optional<platform::NetError>) {
            platform::forgetChromiumHistory();  // the pages' addresses carried the session's token
            std::string path = Archive::archivePath(kArchiveName);
            if (!platform::FileManager::fileExists(path)) return;
            auto removed = platform::FileManager::removeItem(path);
            // The file is removed before this check, so a caller without a block is signed out
            // too.
            if (!block) return;
            if (removed) {
                block(true, std::nullopt);
            } else {
                block(false, removed.error());
            }
        });
}

void RootClass::modifyInfo(int64_t type, const std::string& value, ModifyBlock block) const {
    platform::Json parameters = platform::Json::object();
    switch (type) {
        case kAvatar:
            parameters["user_avatar_url"] = value;
            break;
        case kNickname:
            parameters["user_nickname"] = value;
            break;
        case kSex:
            parameters["user_sex_id"] = value;
            break;
        case kArea:
            parameters["user_area_id"] = value;
            break;
        case kIntroduction:
            parameters["user_extends"] = OVUserExtendsModel{value, 0}.toJSONString();
            break;
        default:
            // Null marks an unknown type: the request still goes out, but without a field, device
            // or token.
            parameters = nullptr;
            break;  // no parameters at all
    }
    if (!parameters.is_null()) {
        parameters["user_device"] = device.value_or("");
        parameters["user_token"] = token.value_or("");
    }
    OVBasePost::postWithParameters(
        parameters, OVApiRoomInManager::sharedInstance().userUpdateInfoURL(),
        [type, value, block](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
            if (error) {
                if (block) block(std::nullopt, std::move(error));
                return;
            }
            // Only an accepted change is stored; a refusal never counts as success.
            if (!reply || !reply->is_object() || orvi::errorcodeOf(*reply) != 0) {
                if (reply) platform::logInfo(kRootClassTag, "profile change refused; nothing stored");
                if (block) block(std::nullopt, std::nullopt);
                return;
            }
            // Loaded afresh, as the archive may have changed while the request ran; if it is gone,
            // nothing is stored but the block still gets the reply.
            if (auto stored = rootEntity()) {
                // A session stored without a user gets an empty one, so that the accepted value
                // has a place.
                if (!stored->user) stored->user.emplace();
                OVUser& user = *stored->user;
                switch (type) {
                    case kAvatar:
                        user.userAvatar = value;
                        break;
                    case kNickname:
                        user.userNickname = value;
                        break;
                    case kSex:
                        // The service was sent the text; the record keeps a number, so "1" is
                        // stored as 1.
                        user.userSex = orvi::integerValueOfText(value);
                        break;
                    case kArea:
                        user.userArea = orvi::integerValueOfText(value);
                        break;
                    case kIntroduction:
                        user.user_extends =
                            OVUserExtendsModel{value, OVUserExtendsModel::windowFlagOf(stored->user_extends)}
                                .toJSONString();
                        break;
                    default:
                        break;
                }
                // Writes the whole session back; token and device come from the load above, not
                // from the object that sent the request.
                stored->saveRoot();
            }
            if (block) block(std::move(reply), std::nullopt);
        });
}
