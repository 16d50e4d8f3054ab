/*
 * Turns page-state records into JSON and back by handing the record type to the shared mapper, and
 * copies the window part of one record onto another.
 */
#include "live/board/OVHtmlPptModel.h"

#include "foundation/tools/ModelMapping.h"

std::optional<OVHtmlPptModel> OVHtmlPptModel::modelWithJSON(const platform::Json& value) {
    return orvi::modelWithJSON<OVHtmlPptModel>(value);
}

OVHtmlPptModel OVHtmlPptModel::fromMessage(std::string_view text) {
    return orvi::modelWithJSONText<OVHtmlPptModel>(text).value_or(OVHtmlPptModel{});
}

platform::Json OVHtmlPptModel::toJSONObject() const {
    return orvi::modelToJSONObject(*this);
}

std::string OVHtmlPptModel::toJSONString() const {
    return platform::dumpJson(toJSONObject());
}

// Assigns member by member because a whole-struct assignment would also overwrite media, moveWhite
// and rpcNums, which keep this record's values.
void OVHtmlPptModel::updateInfo(const OVHtmlPptModel& other) {
    mode = other.mode;
    page = other.page;
    step = other.step;
    count = other.count;
    url = other.url;
    ppt = other.ppt;
    view = other.view;
    ID = other.ID;
    docName = other.docName;
}
