// Fuzz target: arbitrary bytes as an app URL, as given and behind the "orviclient://?" prefix. A
// URL that is accepted has a decimal room id and a role of 1 to 5 (or none); written again with
// every value percent-encoded it reads back to the same fields; the user extension built from it is
// a JSON object of at most twelve keys without a session token, and its privileges can be rewritten.
#include "foundation/catalog/CatalogSupport.h"
#include "live/tools/OVURLRoomInfoModel.h"
#include "live/tools/OVUserExtend.h"
#include "platform/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void appendPair(std::string& url, const char* key, const std::optional<std::string>& value) {
    if (!value) return;
    url += url.back() == '?' ? "" : "&";
    url += key;
    url += '=';
    url += orvi::catalog::percentEncode(*value);
}

void readURL(std::string_view text) {
    auto parsed = OVURLRoomInfoModel::fromAppURL(text);
    if (!parsed) {
        check(!parsed.error().empty());
        return;
    }
    const OVURLRoomInfoModel& url = *parsed;
    if (url.room_id) {
        check(!url.room_id->empty() && url.room_id->find_first_not_of("0123456789") == std::string::npos);
    }
    if (url.role) check(url.role->size() == 1 && (*url.role)[0] >= '1' && (*url.role)[0] <= '5');

    std::string again = "orviclient://?";
    appendPair(again, "room_id", url.room_id);
    appendPair(again, "role", url.role);
    appendPair(again, "nickname", url.user_nickname);
    appendPair(again, "token", url.token);
    appendPair(again, "login_id", url.login_id);
    appendPair(again, "pwd", url.room_password);
    appendPair(again, "phone_num", url.phone_num);
    auto back = OVURLRoomInfoModel::fromAppURL(again);
    check(back.ok());
    check(back->room_id == url.room_id && back->role == url.role &&
          back->user_nickname == url.user_nickname && back->token == url.token &&
          back->login_id == url.login_id && back->room_password == url.room_password &&
          back->phone_num == url.phone_num);

    OVRoomModel room;
    room.room_name = url.user_nickname;
    const std::string extension = OVUserExtend::forAppURL(url, room, "token").toJSONString();
    auto json = platform::parseJson(extension);
    check(json.ok() && json->is_object() && json->size() <= 12 && !json->contains("session_token"));
    check(OVUserExtend::rewritePrivilege(extension, OVUserExtend::PrivilegeWriter::MuteSwitch).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    readURL(text);
    readURL("orviclient://?" + std::string(text));
    return 0;
}
