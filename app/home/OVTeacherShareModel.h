// The share data a course page or a home page posts through "orviShare": the page's settings
// (whether it may be shared, the title to show) and what is shared (link, title, description,
// thumbnail address). Read from the message body, a JSON object whose nested objects are keyed
// "config" and "showShare".
#pragma once

#include "platform/json/RecordMapper.h"

#include <optional>
#include <string>

struct OVTeacherTempConfig {
    bool isShare = false;
    std::optional<std::string> title;

    using Self = OVTeacherTempConfig;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(isShare), ORVI_FIELD(title)); }
};

struct OVTeacherTempShare {
    std::optional<std::string> share_url;
    std::optional<std::string> share_title;
    std::optional<std::string> share_content;
    std::optional<std::string> share_img;

    using Self = OVTeacherTempShare;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(share_url), ORVI_FIELD(share_title), ORVI_FIELD(share_content),
                                   ORVI_FIELD(share_img));
    }
};

struct OVTeacherShareModel {
    OVTeacherTempConfig config;
    OVTeacherTempShare showShare;

    // The record of a message body; nothing for a body that is not an object.
    static std::optional<OVTeacherShareModel> modelWithJSON(const platform::Json& body);

    using Self = OVTeacherShareModel;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(config), ORVI_FIELD(showShare)); }
};
