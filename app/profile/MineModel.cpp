/*
 * Copies three named strings out of a JSON object; a missing key or a value of another type leaves
 * that field empty.
 */
#include "app/profile/MineModel.h"

MineModel MineModel::mineModelWithDic(const platform::Json& dic) {
    MineModel model;
    if (!dic.is_object()) return model;
    auto take = [&](const char* key, std::string& field) {
        auto it = dic.find(key);
        if (it != dic.end() && it->is_string()) field = it->get<std::string>();
    };
    take("iconImage", model.iconImage);
    take("desc", model.desc);
    take("viewController", model.viewController);
    return model;
}
