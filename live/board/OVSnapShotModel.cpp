/*
 * Converts a snapshot record from and to JSON, leaving both directions to the shared model
 * mapping.
 */
#include "live/board/OVSnapShotModel.h"

#include "foundation/tools/ModelMapping.h"

std::optional<OVSnapShotModel> OVSnapShotModel::modelWithJSON(const platform::Json& value) {
    return orvi::modelWithJSON<OVSnapShotModel>(value);
}

platform::Json OVSnapShotModel::toJSONObject() const {
    return orvi::modelToJSONObject(*this);
}
