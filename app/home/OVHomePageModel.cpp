/*
 * Turns one JSON object into a home-page record, where a null or missing key gives an empty text
 * and numbers are taken as text.
 */
#include "app/home/OVHomePageModel.h"

#include "platform/json/RecordMapper.h"

std::optional<OVHomePageModel> OVHomePageModel::modelWithJSON(const platform::Json& value) {
    // An array, a text or null gives no record, so callers must test the result.
    if (!value.is_object()) return std::nullopt;
    return platform::readRecord<OVHomePageModel>(
        value, platform::MapPolicy{.onNull = platform::MapPolicy::Fill::Empty,
                                   .onMissing = platform::MapPolicy::Fill::Empty,
                                   .numberText = true,
                                   .boolWords = false});
}
