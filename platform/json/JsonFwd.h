// platform::Json named without the JSON library's definitions, for headers that only declare
// functions taking or giving it; sources that use a value include platform/json/Json.h.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace platform {

using Json = nlohmann::ordered_json;

}  // namespace platform
