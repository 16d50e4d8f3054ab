// The message of the random-pick RPCs (1035 show, 1036 show and roll, 1037 close): the names to
// roll through, the picked name shown when the roll stops, and the text shown when the panel opens.
// Read by the client's model mapping: list entries that are not texts or numbers are skipped.
#pragma once

#include "platform/json/RecordFields.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct OVLotterModel {
    std::optional<std::vector<std::string>> nameList;
    std::optional<std::string> selectName;
    std::optional<std::string> name;

    // Nothing when the text is not a JSON object.
    static std::optional<OVLotterModel> fromMessage(std::string_view message);

    using Self = OVLotterModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(nameList), ORVI_FIELD(selectName), ORVI_FIELD(name));
    }
};
