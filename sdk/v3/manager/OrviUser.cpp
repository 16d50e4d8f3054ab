/*
 * Builds member records either from separate values or from JSON text, sharing no state between
 * the two ways.
 */
#include "sdk/v3/manager/OrviUser.h"

#include "sdk/JsonUtils.h"

// The role is stored as given, with no range check. Neighbouring strings share a type, so swapping
// sessionId and loginId at a call still compiles.
OrviUser OrviUser::initWithUserId(std::string userId, int32_t role, std::string userNickname,
                                  std::string sessionId, std::string loginId, platform::Json privilege,
                                  std::string sessionToken, std::string versionCode, std::string device,
                                  std::string os, std::string sdk) {
    OrviUser user;
    user.user_id = std::move(userId);
    user.role = role;
    user.user_nickname = std::move(userNickname);
    user.sessionId = std::move(sessionId);
    user.login_id = std::move(loginId);
    user.privilege = std::move(privilege);
    user.session_token = std::move(sessionToken);
    user.version_code = std::move(versionCode);
    user.device = std::move(device);
    user.os = std::move(os);
    user.sdk = std::move(sdk);
    return user;
}

std::optional<OrviUser> OrviUser::fromUserExtend(std::string_view userExtend) {
    auto value = JsonUtils::getDictionaryByJsonString(userExtend);
    // The empty test must come first because is_object() reads through the optional; text such as
    // [1] ends here, before field mapping.
    if (!value || !value->is_object()) return std::nullopt;
    return JsonUtils::parser<OrviUser>(*value);
}
