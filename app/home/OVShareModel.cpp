/*
 * Reads a share record out of a JSON object.
 */
#include "app/home/OVShareModel.h"

std::optional<OVShareModel> OVShareModel::modelWithJSON(const platform::Json& reply) {
    // An array, string or null gives nothing, so readRecord sees only objects.
    if (!reply.is_object()) return std::nullopt;
    return platform::readRecord<OVShareModel>(reply,
                                              platform::MapPolicy{.numberText = true, .boolWords = false});
}
