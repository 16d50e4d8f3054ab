// A sex of the service's choices: "name" and the id (any key the record does not declare sets
// `ids`, the last one winning).
#pragma once

#include "platform/json/JsonFwd.h"

#include <cstdint>
#include <string>

class SexModel {
public:
    int64_t ids = 0;
    std::string name;

    // Nothing is set from a value that is not an object.
    static SexModel sexModelWithDic(const platform::Json& dic);
};
