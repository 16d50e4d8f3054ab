/*
 * Starts a record with the two values that do not depend on the event, and leaves both JSON
 * directions to the shared templates in orvi, so the key names stay in fields() alone.
 */
#include "foundation/log/OrviLogParameterModel.h"

#include "foundation/log/MediaEngineFacts.h"
#include "foundation/tools/ModelMapping.h"
#include "platform/storage/Bundle.h"

OrviLogParameterModel OrviLogParameterModel::create() {
    OrviLogParameterModel record;
    record.versionNum = platform::Bundle::mainBundle().shortVersionString();
    record.lognamespace = orvi::mediaEngineNamespace();
    return record;
}

platform::Json OrviLogParameterModel::toJSONObject() const {
    return orvi::modelToJSONObject(*this);
}

std::optional<OrviLogParameterModel> OrviLogParameterModel::fromJSONObject(const platform::Json& value) {
    return orvi::modelWithJSON<OrviLogParameterModel>(value);
}
