/*
 * Turns JSON dictionaries into the area and picker records, and writes areas to a keyed archive
 * and back. Areas and SexModel walk over all keys and put unnamed ones into the id, whereas
 * CityModel looks up its three keys and ignores the rest.
 */
#include "app/profile/LocationModel.h"

#include "app/profile/CityModel.h"
#include "app/profile/SexModel.h"
#include "foundation/tools/ModelMapping.h"

namespace {

// A value that yields no text becomes "", so `name` needs no check for absence.
std::string choiceText(const platform::Json& value) {
    return orvi::textValue(value).value_or("");
}

}  // namespace

LocationModel LocationModel::locationModelWithDic(const platform::Json& dic) {
    LocationModel model;
    if (!dic.is_object()) return model;
    for (const auto& [key, value] : dic.items()) {
        if (key == "name")
            model.name = choiceText(value);
        else if (key == "parent_id")
            model.parent_id = orvi::integerValue(value);
        else
            model.ids = orvi::integerValue(value);
    }
    return model;
}

void LocationModel::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeString(name, "name");
    coder.encodeInteger(ids, "ids");
    coder.encodeInteger(parent_id, "parent_id");
}

void LocationModel::initWithCoder(const platform::KeyedUnarchiver& coder) {
    // The keys must match those in encodeWithCoder, or stored areas lose their values. A missing
    // name reads as "".
    name = coder.decodeString("name").value_or("");
    ids = coder.decodeInteger("ids");
    parent_id = coder.decodeInteger("parent_id");
}

SexModel SexModel::sexModelWithDic(const platform::Json& dic) {
    SexModel model;
    if (!dic.is_object()) return model;
    for (const auto& [key, value] : dic.items()) {
        // Any key but "name" sets the id: {"name": "A", "id": 2} gives ids 2, and a further key
        // would overwrite it.
        if (key == "name")
            model.name = choiceText(value);
        else
            model.ids = orvi::integerValue(value);
    }
    return model;
}

CityModel CityModel::cityModelWithDic(const platform::Json& dic) {
    CityModel model;
    if (!dic.is_object()) return model;
    if (auto it = dic.find("name"); it != dic.end()) model.name = choiceText(*it);
    // Anything but a list leaves the default empty array, so `cities` can be walked without a type
    // check.
    if (auto it = dic.find("cities"); it != dic.end() && it->is_array()) model.cities = *it;
    if (auto it = dic.find("ids"); it != dic.end()) model.ids = orvi::integerValue(*it);
    return model;
}
