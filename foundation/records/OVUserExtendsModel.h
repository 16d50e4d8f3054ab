// The signed-in user's profile extension, kept as JSON text in the user's `user_extends`:
// {"user_intro": text, "window_flag": 0 or 1}.
#pragma once

#include "platform/json/RecordFields.h"

#include <cstdint>
#include <optional>
#include <string>

struct OVUserExtendsModel {
    std::optional<std::string> user_intro;  // the user's personal introduction
    int32_t window_flag = 0;                // 0: the certification notice may still be shown; 1: acknowledged

    // The record in a `user_extends` text; nothing for a nil or empty text or one that holds no
    // JSON object (which reads as window flag 0 and no introduction).
    static std::optional<OVUserExtendsModel> fromUserExtends(const std::optional<std::string>& text);
    // The window flag of a `user_extends` text (0 when it holds no record).
    static int32_t windowFlagOf(const std::optional<std::string>& text);
    // Compact JSON text with "user_intro" first.
    std::string toJSONString() const;

    using Self = OVUserExtendsModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(user_intro), ORVI_FIELD(window_flag));
    }
};
