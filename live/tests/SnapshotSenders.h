// Stored records for the replay's pure tests: every record's writer is a teacher in the room, so
// the tests of lists, orders and times see every record that has the type of its name.
#pragma once

#include "live/board/SnapshotReplay.h"

#include <string>

namespace orvi::test {

inline constexpr const char* kRecordWriter = "t";  // the send_session_id of the fixtures' records

inline SenderLookup teacherSenders() {
    return [](const std::string& sessionId) -> std::optional<RecordSender> {
        User teacher;
        teacher.session_id = sessionId;
        teacher.user_extend = R"({"role":1,"user_id":"t"})";
        return RecordSender{teacher, true};
    };
}

}  // namespace orvi::test
