// A class's state for those who come later (D3). A stored record counts for a member only when it
// knows who wrote it, and a member who comes into the room after a reconnection of the class never
// saw the sessions that stored its state. So after every room login and reconnection a member who
// commands the room (teacher, assistant, creator) stores again, under its own session, the records
// of the class's state that count and whose writer is no longer in the room, replacing them by name;
// and it stores its own record again wherever one who may not command it wrote over it. Records no
// commanding member stores again are not replayed to those who come later.
//
// The records are stored again one after another, oldest first, so their order in time (which
// decides the opening order of documents, the page-sequence seed and stale take-downs) stays; each
// is a unicast to the own session with the snapshot name, so no other member receives its message
// again. A record this client stored itself after the renewal began is not overwritten by it.
#pragma once

#include "live/board/SnapshotReplay.h"
#include "platform/json/Json.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Room;

namespace orvi {

struct RenewedRecord {
    std::string name;
    int64_t type = 0;
    std::string message;
    double addTime = 0;
    bool operator==(const RenewedRecord&) const = default;
};

// The records to store again, oldest first: every stored record that counts (SnapshotReplay's
// judgement) whose writer is not in the room, and each of `own` (this client's records) whose name
// holds a record that does not count; a take-down only beside a stored invitation of the member it
// names, and never from `own`.
std::vector<RenewedRecord> recordsToRenew(const platform::Json& snapshotData, const SenderLookup& senders,
                                          const std::map<std::string, OrviRpcIOManager::OwnRecord>& own);

// After a room login or reconnection (`room`, its result): when the own member commands the room,
// stores recordsToRenew again through the SDK, one after another; the first failure ends it. Main
// thread.
void renewStateRecords(const Room& room);

}  // namespace orvi
