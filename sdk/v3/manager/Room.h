// The room's stored snapshots as the room login delivers them: snapshot name → the description of
// the last RPC stored under that name, unchanged from the reply's "snapshot_map". Empty (no
// dictionary) when the reply has none.
#pragma once

#include "platform/json/Json.h"

#include <optional>

struct Room {
    std::optional<platform::Json> snapshot_data;
};
