/*
 * Converts strokes between records and JSON text, in two layers: the stroke becomes a JSON string,
 * which then sits as the message inside a package.
 */
#include "live/board/OVBrashModel.h"

#include "foundation/tools/ModelMapping.h"
#include "platform/core/Log.h"

OVBrashModel OVBrashModel::fromMessage(std::string_view text) {
    return orvi::modelWithJSONText<OVBrashModel>(text).value_or(OVBrashModel{});
}

std::string OVBrashModel::toJSONString() const {
    return platform::dumpJson(orvi::modelToJSONObject(*this));
}

OVPkgBrashModel OVPkgBrashModel::wrapping(const OVBrashModel& stroke) {
    // The message holds JSON text, not a nested object, so a reader has to parse twice, as
    // strokeOfPackage does.
    return {.type = kStrokeType, .message = stroke.toJSONString()};
}

std::string OVPkgBrashModel::toJSONString() const {
    return platform::dumpJson(orvi::modelToJSONObject(*this));
}

std::optional<OVBrashModel> OVPkgBrashModel::strokeOfPackage(std::string_view body) {
    auto package = orvi::modelWithJSONText<OVPkgBrashModel>(body);
    if (!package) {
        platform::logWarn("OVPkgBrashModel", "package body is not a JSON object; ignored");
        return std::nullopt;
    }
    // Checked before the message is parsed, so other kinds are dropped without a warning.
    if (package->type != kStrokeType) return std::nullopt;  // other package kinds are not strokes
    auto stroke = orvi::modelWithJSONText<OVBrashModel>(package->message.value_or(""));
    if (!stroke) platform::logWarn("OVPkgBrashModel", "stroke package without a stroke record; ignored");
    return stroke;
}
