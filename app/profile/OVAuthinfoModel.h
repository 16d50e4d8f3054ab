// The certification the signed-in user submitted, as "api/usercenterauth/authinfo.do" returns it:
// its fields at the top level of the reply, each under its own name. Kept in memory by the screen
// that fetched it; a new submission is built from the form's rows, never from this record.
#pragma once

#include "foundation/net/OVBasePost.h"
#include "platform/json/RecordMapper.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct OVAuthinfoModel {
    int64_t authId = 0;
    int64_t userId = 0;
    std::string organizationName;
    std::string contactName;
    int32_t categoryId = 0;
    std::string area;
    std::string email;
    int32_t authType = 0;  // 1 person, 2 institution, 0 none given
    std::string authStateId;
    std::string categoryName;
    std::string contactPhoneNum;

    static constexpr int32_t kPerson = 1;
    static constexpr int32_t kInstitution = 2;

    // The record of a reply: the object's top-level keys (numbers and numeric texts converted);
    // an empty record for a reply that is not an object.
    static OVAuthinfoModel fromReply(const platform::Json& reply);
    // The values of the certification rows in their order: a person's five (contact, category,
    // region, phone, e-mail) or an institution's six (name, category, region, contact, phone,
    // e-mail).
    std::vector<std::string> rowValues(bool person) const;

    using Self = OVAuthinfoModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(authId), ORVI_FIELD(userId), ORVI_FIELD(organizationName),
                                   ORVI_FIELD(contactName), ORVI_FIELD(categoryId), ORVI_FIELD(area),
                                   ORVI_FIELD(email), ORVI_FIELD(authType), ORVI_FIELD(authStateId),
                                   ORVI_FIELD(categoryName), ORVI_FIELD(contactPhoneNum));
    }
};

// The record fetch every reader runs: a progress HUD over `hudView` while the request runs, the
// body {user_device, user_token}; with a reply, `done` gets the record; without one the error is
// logged and `done` is not called. For -100, -1 and 40 the HUD stays (the request layer does not
// call back).
void fetchAuthinfo(const std::shared_ptr<platform::View>& hudView, std::function<void(OVAuthinfoModel)> done);
