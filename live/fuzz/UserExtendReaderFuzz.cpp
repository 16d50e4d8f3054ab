// Fuzz target: arbitrary bytes as a member's user extension and as a room status reply. Reading
// never crashes; a privilege rewrite of an object gives an object with the five privilege keys and
// no session token, and rewriting that again works; the property lists merge into a record or
// nothing.
#include "live/room/OVRoomBanModel.h"
#include "live/tools/OVPrivilege.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const OrviUser member = OVUserExtend::readMember(text);
    OVPrivilege::fromValue(member.privilege);

    using Writer = OVUserExtend::PrivilegeWriter;
    for (Writer writer :
         {Writer::MuteSwitch, Writer::BrushGrant, Writer::ChatBan, Writer::RoomWideMute, Writer::OffStage}) {
        auto rewrite = OVUserExtend::rewritePrivilege(text, writer, true);
        if (!rewrite) continue;
        auto json = platform::parseJson(rewrite->text);
        check(json.ok() && json->is_object() && !json->contains("session_token"));
        const platform::Json& privilege = json->at("privilege");
        check(privilege.is_object() && privilege.size() == 5);
        auto again = OVUserExtend::rewritePrivilege(rewrite->text, writer, false);
        check(again.has_value());
    }

    platform::JsonParseOptions options;
    options.logErrors = false;
    if (auto reply = platform::parseJson(text, options)) {
        orvi::readRoomStatusProperties(*reply);
        OVRoomBanModel::modelWithJSON(*reply);
    }
    return 0;
}
