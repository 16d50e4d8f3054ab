// The member records of the signalling protocol. A member is one signalling session in a room and
// is told apart by its session id alone; its user_extend is the JSON text its client gave at room
// login (or a later update), its session_extend the text given when the session was opened.
#pragma once

#include "platform/json/RecordFields.h"

#include <cstdint>
#include <optional>
#include <string>

struct User {
    std::string session_id;
    std::string room_sdk_id;
    std::string user_extend;
    std::string session_extend;

    bool operator==(const User&) const = default;

    using Self = User;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(session_id), ORVI_FIELD(room_sdk_id), ORVI_FIELD(user_extend),
                                   ORVI_FIELD(session_extend));
    }
};

// A member as the service sends it: push 97, each element of the room login's "user_list", and
// the reply of a one-member look-up. login_time does not reach the User.
struct V3_UserInBean {
    std::string room_sdk_id;
    std::string session_id;
    std::string session_extend;
    std::string user_extend;
    int64_t login_time = 0;

    // The member of the bean: made on the first call, the same record afterwards.
    const User& toUser() {
        if (!user) user = User{session_id, room_sdk_id, user_extend, session_extend};
        return *user;
    }
    std::optional<User> user;  // not mapped

    using Self = V3_UserInBean;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(room_sdk_id), ORVI_FIELD(session_id),
                                   ORVI_FIELD(session_extend), ORVI_FIELD(user_extend),
                                   ORVI_FIELD(login_time));
    }
};

// Push 101 (user out).
struct V3_UserOutBean {
    std::string session_id;

    using Self = V3_UserOutBean;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(session_id)); }
};

// Push 103 (user disconnected).
struct V3_UserDisconnectBean {
    std::string session_id;

    using Self = V3_UserDisconnectBean;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(session_id)); }
};

// Push 100 (user changed).
struct V3_UserUpdateBean {
    std::string session_id;
    std::string user_extend;

    // Writes both fields into `target` and returns it.
    User& changeUser(User& target) const {
        target.session_id = session_id;
        target.user_extend = user_extend;
        return target;
    }

    using Self = V3_UserUpdateBean;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(session_id), ORVI_FIELD(user_extend));
    }
};

// The number of members the service counts in the room.
struct Num {
    int64_t value = 0;

    using Self = Num;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(value)); }
};

// Push 99 (member count).
struct V3_NumBean {
    int64_t value = 0;

    const Num& toNum() {
        if (!num) num = Num{value};
        return *num;
    }
    std::optional<Num> num;  // not mapped

    using Self = V3_NumBean;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(value)); }
};

// An index pair of the shape the snapshot records carry; nothing fills or reads it.
struct V3_BaseWirteBean {
    std::string last_index;
    std::string current_index;

    using Self = V3_BaseWirteBean;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(last_index), ORVI_FIELD(current_index));
    }
};
