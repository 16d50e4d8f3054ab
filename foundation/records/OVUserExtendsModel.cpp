/*
 * Reads and writes the JSON text of a profile extension; the flag reader goes through
 * fromUserExtends, so an absent or unreadable text gives a flag of 0.
 */
#include "foundation/records/OVUserExtendsModel.h"

#include "foundation/tools/ModelMapping.h"

std::optional<OVUserExtendsModel> OVUserExtendsModel::fromUserExtends(
    const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return orvi::modelWithJSONText<OVUserExtendsModel>(*text);
}

int32_t OVUserExtendsModel::windowFlagOf(const std::optional<std::string>& text) {
    auto model = fromUserExtends(text);
    return model ? model->window_flag : 0;
}

std::string OVUserExtendsModel::toJSONString() const {
    return platform::dumpJson(orvi::modelToJSONObject(*this));
}
