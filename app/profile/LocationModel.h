// An area of the service's list ({"id", "parent_id", "name"}): the service's "id" lands in `ids`,
// as does any other key the record does not declare (the last one wins).
#pragma once

#include "platform/json/Json.h"
#include "platform/storage/KeyedArchive.h"

#include <cstdint>
#include <string>
#include <string_view>

class LocationModel {
public:
    int64_t ids = 0;
    std::string name;
    int64_t parent_id = 0;

    // Nothing is set from a value that is not an object.
    static LocationModel locationModelWithDic(const platform::Json& dic);

    static constexpr std::string_view archiveClassName = "LocationModel";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    void initWithCoder(const platform::KeyedUnarchiver& coder);
};
