#include "app/home/OVTeacherShareModel.h"

std::optional<OVTeacherShareModel> OVTeacherShareModel::modelWithJSON(const platform::Json& body) {
    if (!body.is_object()) return std::nullopt;
    return platform::readRecord<OVTeacherShareModel>(body, platform::MapPolicy{});
}
