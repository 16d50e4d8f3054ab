// One entry of the first column of a two-column choice picker: its title `name`, the entries of the
// second column `cities` (each a dictionary whose "name" is its title) and its id. Other keys are
// ignored.
#pragma once

#include "platform/json/Json.h"

#include <cstdint>
#include <string>

class CityModel {
public:
    std::string name;
    platform::Json cities = platform::Json::array();
    int64_t ids = 0;

    // Nothing is set from a value that is not an object; a "cities" that is not a list is ignored.
    static CityModel cityModelWithDic(const platform::Json& dic);
};
