// A row of the about list: the icon's image name, the row's text and a text kept with the row
// that nothing reads. Made from a dictionary whose keys name the fields; other keys and values
// that are not texts are ignored.
#pragma once

#include "platform/json/Json.h"

#include <string>

class MineModel {
public:
    std::string iconImage;
    std::string desc;
    std::string viewController;

    static MineModel mineModelWithDic(const platform::Json& dic);
};
