/*
 * Reads a RoomInfoModel from a JSON object through the record mapper, with boolWords off.
 */
#include "app/rooms/RoomInfoModel.h"

std::optional<RoomInfoModel> RoomInfoModel::modelWithJSON(const platform::Json& value) {
    if (!value.is_object()) return std::nullopt;
    return platform::readRecord<RoomInfoModel>(value, platform::MapPolicy{.boolWords = false});
}
