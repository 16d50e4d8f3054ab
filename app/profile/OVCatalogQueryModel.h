// One main business category as the service lists it ("api/usercenterauth/allcategory.do" answers
// an array of them); its JSON keys are its field names.
#pragma once

#include "platform/json/Json.h"
#include "platform/json/RecordMapper.h"

#include <cstdint>
#include <string>
#include <vector>

struct OVCatalogQueryModel {
    int32_t categoryId = 0;
    std::string categoryInfo;

    // The categories of a reply in order; none for a reply that is not an array (elements that
    // are not objects are skipped).
    static std::vector<OVCatalogQueryModel> listFromReply(const platform::Json& reply);

    using Self = OVCatalogQueryModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(categoryId), ORVI_FIELD(categoryInfo));
    }
};
