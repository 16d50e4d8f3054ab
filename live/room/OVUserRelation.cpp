/*
 * Turns a room-role reply into one next step: a notice, a relation to enter with, or nothing. The
 * error code is judged first, so a relation sent along with an error is ignored.
 */
#include "live/room/OVUserRelation.h"

#include "foundation/net/ServiceReply.h"
#include "foundation/tools/ModelMapping.h"
#include "platform/core/Log.h"

// The range test relies on the constants running from 1 to 5 without a gap.
std::optional<int64_t> OVUserRelation::entryRelation() const {
    if (user_relation >= kTeacher && user_relation <= kWhiteListStudent) return user_relation;
    return std::nullopt;
}

OVUserRelation::Step OVUserRelation::stepForReply(const platform::Json& reply) {
    if (!reply.is_object()) return std::monostate{};
    if (orvi::errorcodeOf(reply) != 0) {
        auto message = reply.find("errormsg");
        std::string text;
        if (message != reply.end() && message->is_string()) text = message->get<std::string>();
        return Notice{std::move(text)};
    }
    // An unmappable reply becomes a default record with relation 0, which entryRelation() refuses
    // just as it refuses 6.
    auto relation = orvi::modelWithJSON<OVUserRelation>(reply).value_or(OVUserRelation{}).entryRelation();
    if (!relation) {
        platform::logInfo("room", "room role reply without a known relation");
        return std::monostate{};
    }
    return *relation;
}
