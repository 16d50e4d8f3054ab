/*
 * Turns a JSON reply into a user record, or nothing for a non-object.
 */
#include "app/rooms/OVUserModel.h"

std::optional<OVUserModel> OVUserModel::modelWithJSON(const platform::Json& reply) {
    if (!reply.is_object()) return std::nullopt;
    return platform::readRecord<OVUserModel>(reply, platform::MapPolicy{.boolWords = false});
}
