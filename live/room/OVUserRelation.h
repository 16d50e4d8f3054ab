// The reply of the room-role lookup: the signed-in user's relation to a room.
#pragma once

#include "platform/json/Json.h"
#include "platform/json/RecordMapper.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

struct OVUserRelation {
    // Relations that lead into a room.
    static constexpr int64_t kTeacher = 1;
    static constexpr int64_t kStudent = 2;
    static constexpr int64_t kAssistant = 3;
    static constexpr int64_t kListener = 4;
    static constexpr int64_t kWhiteListStudent = 5;

    int64_t user_relation = 0;

    // The relation when it is one of 1 to 5; nothing for any other value.
    std::optional<int64_t> entryRelation() const;

    // What a reply of the lookup asks for: the reply's "errormsg" to show as a window notice when its
    // "errorcode" is not 0 (an absent message shows as ""), the relation to enter as, or nothing
    // (not an object, an unknown or missing relation).
    struct Notice {
        std::string text;
    };
    using Step = std::variant<std::monostate, Notice, int64_t>;
    static Step stepForReply(const platform::Json& reply);

    using Self = OVUserRelation;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(user_relation)); }
};
