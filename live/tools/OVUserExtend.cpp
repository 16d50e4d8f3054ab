/*
 * Builds the user extension for a room login and rewrites a member's extension text when one
 * privilege changes. Both builders start from init, which sets the channel, share one helper for
 * the fields common to every entry, and then add the identity from the profile or the URL. The
 * rewrite uses no record of this type: it parses the text, maps it to OrviUser, changes one flag
 * and writes the text again.
 */
#include "live/tools/OVUserExtend.h"

#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/tools/ModelMapping.h"
#include "live/tools/OVPrivilege.h"
#include "live/tools/URLQuery.h"
#include "platform/core/Log.h"
#include "sdk/JsonUtils.h"

OVUserExtend OVUserExtend::init() {
    OVUserExtend record;
    record.channel = OVApiRoomInManager::sharedInstance().userChannel();
    return record;
}

platform::Json OVUserExtend::loginPrivilege() {
    return {{"person_mute", 0}, {"person_authorization", 0}, {"person_cup", 0}, {"speak", 0}};
}

namespace {

void fillCommon(OVUserExtend& record, const OVRoomModel& room, OVUserExtend::Text sessionToken) {
    record.sdk = OVUserExtend::kSdkIOS;
    record.room_name = room.room_name;
    record.session_token = std::move(sessionToken);
    record.privilege = OVUserExtend::loginPrivilege();
    // Empty texts rather than absent ones, so these three keys still appear in the JSON.
    record.version_code = "";
    record.os = "";
    record.device = "";
}

}  // namespace

OVUserExtend OVUserExtend::forSignedInUser(int32_t role, const OVUser& user, const OVRoomModel& room,
                                           Text sessionToken) {
    OVUserExtend record = init();
    fillCommon(record, room, std::move(sessionToken));
    record.role = role;
    record.user_id = std::to_string(user.userId);
    record.user_nickname = user.userNickname;
    record.user_avatar = user.userAvatar;
    record.login_id = record.user_id;
    return record;
}

OVUserExtend OVUserExtend::forAppURL(const OVURLRoomInfoModel& url, const OVRoomModel& room,
                                     Text sessionToken) {
    OVUserExtend record = init();
    fillCommon(record, room, std::move(sessionToken));
    const int64_t role = orvi::integerValueOfText(url.role.value_or(""));
    // A number outside the 32-bit range becomes 0 instead of being narrowed: 4294967297 could
    // otherwise wrap to 1, the teacher role.
    record.role = role >= INT32_MIN && role <= INT32_MAX ? static_cast<int32_t>(role) : 0;
    record.user_id = url.login_id;
    record.login_id = url.login_id;
    // A "%2541" in the URL is "%41" after the first decoding and "A" after this one. If decoding
    // fails, the nickname stays absent and the entry goes on.
    if (url.user_nickname) {
        // The URL's values were decoded once when it was read; the nickname comes encoded twice.
        if (auto decoded = orvi::percentDecode(*url.user_nickname)) {
            record.user_nickname = std::move(*decoded);
        } else {
            platform::logWarn("room", "app URL nickname left out: {}", decoded.error());
        }
    }
    return record;
}

platform::Json OVUserExtend::toJSONObject() const {
    // The mapping follows fields(), which leaves out session_token; listing it there would send
    // the token to the whole room.
    return orvi::modelToJSONObject(*this);
}

std::string OVUserExtend::toJSONString() const {
    return platform::dumpJson(toJSONObject());
}

OrviUser OVUserExtend::readMember(std::string_view text) {
    return OrviUser::fromUserExtend(text).value_or(OrviUser{});
}

std::optional<OVUserExtend::PrivilegeRewrite> OVUserExtend::rewritePrivilege(std::string_view memberText,
                                                                             PrivilegeWriter writer,
                                                                             bool roomWideMuteOn) {
    auto value = JsonUtils::getDictionaryByJsonString(memberText);
    if (!value || !value->is_object()) {
        platform::logWarn("room", "privilege change skipped: member text unreadable");
        return std::nullopt;
    }
    auto mapped = platform::mapRecord<OrviUser>(*value, JsonUtils::kReadPolicy);
    if (!mapped) return std::nullopt;
    OrviUser& member = mapped->record;

    // The privilege counts as present either as a nested object or as a string that holds one.
    const bool hadObject =
        member.privilege.is_object() ||
        (member.privilege.is_string() && platform::mapping::embeddedObject(member.privilege));
    OVPrivilege privilege = OVPrivilege::fromValue(member.privilege);
    // Works on a reference, so the new value lands in the privilege object as well as in the
    // result. With an existing object 0 gives 1, while 1 or 2 gives 0; without one the result is
    // 1, whatever fromValue filled in.
    auto toggle = [&](int64_t& flag) {
        flag = (!hadObject || flag == 0) ? 1 : 0;
        return flag;
    };

    PrivilegeRewrite out;
    switch (writer) {
        case PrivilegeWriter::MuteSwitch:
            out.value = toggle(privilege.person_mute);
            out.notice = out.value == 1 ? "已静音" : "已取消静音";
            break;
        case PrivilegeWriter::BrushGrant:
            out.value = toggle(privilege.person_authorization);
            out.notice = out.value == 1 ? "已授权" : "已取消授权";
            break;
        case PrivilegeWriter::ChatBan:
            out.value = toggle(privilege.person_speak);
            out.notice = out.value == 1 ? "已禁言" : "已取消禁言";
            break;
        case PrivilegeWriter::RoomWideMute:
            // Set from the room's state, not toggled, so repeating the call gives the same flag.
            // This case and the next leave the notice absent.
            out.value = privilege.person_mute = roomWideMuteOn ? 1 : 0;
            break;
        case PrivilegeWriter::OffStage:
            out.value = privilege.person_authorization = 0;
            break;
    }
    // Put back as a nested object even when it arrived as a string.
    member.privilege = privilege.toJSONObject();

    platform::Json written = platform::writeRecord(member, JsonUtils::kReadPolicy);
    // Drops the keys the incoming text did not have, so the rewrite adds no default values for
    // them. The privilege is exempt because it may have just been created.
    for (const auto& field : mapped->fields) {
        if (field.presence == platform::Presence::Absent && field.key != "privilege")
            written.erase(std::string(field.key));
    }
    // Removed even if the incoming text carried one, because the room's members can read the
    // result.
    written.erase("session_token");
    out.text = JsonUtils::getJsonStringByDictionary(written);
    return out;
}
