// A teacher's or an institution's home page as the service lists it. Every field is a text whose
// JSON key is its name; a missing key leaves it empty.
#pragma once

#include "platform/json/JsonFwd.h"
#include "platform/json/RecordFields.h"

#include <optional>
#include <string>

struct OVHomePageModel {
    std::string auth_type;     // the certification kind (the row's category tag)
    std::string count_course;  // number of the page's courses
    std::string count_user;    // number of followers
    std::string home_page_name;
    std::string user_avatar_url;
    std::string user_id;
    std::string user_info;  // the introduction
    std::string type;       // the page's kind, handed on to the home page

    // The record of a reply object or a script-message body; nothing for anything else.
    static std::optional<OVHomePageModel> modelWithJSON(const platform::Json& value);

    using Self = OVHomePageModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(auth_type), ORVI_FIELD(count_course), ORVI_FIELD(count_user),
                                   ORVI_FIELD(home_page_name), ORVI_FIELD(user_avatar_url),
                                   ORVI_FIELD(user_id), ORVI_FIELD(user_info), ORVI_FIELD(type));
    }
};
