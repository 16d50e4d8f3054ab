#include "app/home/OVTeacherShareModel.h"

std::optional<OVTeacherShareModel> OVTeacherShareModel::modelWithJSON(const platform::Json& body) {
    if (!body.is_object()) return std::nullopt;
    // D15: a part that is there but no object is a body of the wrong shape, not empty share data
    // (which would hide the share button and forget the page's last share data).
    for (const char* part : {"config", "showShare"}) {
        const auto it = body.find(part);
        if (it != body.end() && !it->is_object() && !it->is_null()) return std::nullopt;
    }
    return platform::readRecord<OVTeacherShareModel>(body, platform::MapPolicy{});
}
