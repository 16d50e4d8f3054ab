/*
 * Maps a privilege record to and from JSON through the field list declared in its struct; input
 * that is neither object nor string yields the all-zero record.
 */
#include "live/tools/OVPrivilege.h"

#include "foundation/tools/ModelMapping.h"

OVPrivilege OVPrivilege::fromValue(const platform::Json& value) {
    if (value.is_object()) return orvi::modelWithJSON<OVPrivilege>(value).value_or(OVPrivilege{});
    if (value.is_string()) {
        return orvi::modelWithJSONText<OVPrivilege>(value.get_ref<const std::string&>())
            .value_or(OVPrivilege{});
    }
    return {};
}

platform::Json OVPrivilege::toJSONObject() const {
    return orvi::modelToJSONObject(*this);
}
